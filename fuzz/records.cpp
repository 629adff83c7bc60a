// Fuzz target: the record reader with the layouts of the program's input files. The first byte
// of an input picks the layout; the rest is a file that is read record by record through unit 1,
// the way the program reads it, and each record again from memory. Every record must read or give
// the input-conversion diagnostic, the two reads must agree, and nothing may crash or read past
// the record.
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "records/channels.h"

namespace {

// What one record read fills: up to four integers, a text and 100 numbers, like the program's
// reads of its traffic, reference and capacity files.
struct Fields {
  std::array<int, 4> i{};
  std::string text;
  std::array<double, 100> d{};

  bool operator==(const Fields& o) const {
    return i == o.i && text == o.text && std::memcmp(d.data(), o.d.data(), sizeof d) == 0;
  }
};

struct Read {
  const char* layout;
  // Reads one record with the targets the program uses; from unit 1 when record is null.
  IoStatus (*read)(const Layout& l, const std::string_view* record, Fields& f);
};

IoStatus read_with(const Layout& l, const std::string_view* record, std::initializer_list<Target> targets) {
  if (record == nullptr) return read_record(INPUT_UNIT, l, targets);
  return read_fields(*record, l, targets) ? IoStatus{} : IoStatus::failure(IoCode::conversion_error, INPUT_UNIT, "");
}

const Read kReads[] = {
    // The quarter-hour traffic record: four stamps and the first 24 of 48 counts.
    {"(I2,1X,I2,1X,I2,1X,I1,1X,24(2F2.0))",
     [](const Layout& l, const std::string_view* r, Fields& f) {
       std::span<double> traf(f.d.data(), 24);
       return read_with(l, r, {f.i[0], f.i[1], f.i[2], f.i[3], traf});
     }},
    // The three reference files.
    {"(A3,F7.0)",
     [](const Layout& l, const std::string_view* r, Fields& f) {
       return read_with(l, r, {f.text, f.d[0]});
     }},
    {"(3X,26X,F10.0)", [](const Layout& l, const std::string_view* r, Fields& f) { return read_with(l, r, {f.d[0]}); }},
    {"(3X,25(4F6.0,2X))", [](const Layout& l, const std::string_view* r, Fields& f) { return read_with(l, r, {f.d}); }},
    // The capacity record.
    {"(A3,5X,I5)",
     [](const Layout& l, const std::string_view* r, Fields& f) {
       return read_with(l, r, {f.text, f.i[0]});
     }},
};
constexpr std::size_t kLayouts = sizeof kReads / sizeof kReads[0];

// The file each input is written to: an in-memory file, opened by its name under /proc, so
// that nothing is left behind however the fuzzer ends.
int scratch_fd() {
  static const int fd = memfd_create("rwytoll-fuzz-input", 0);
  return fd;
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_records: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static Layout layouts[kLayouts];
  static bool parsed = false;
  if (!parsed) {
    for (std::size_t k = 0; k < kLayouts; ++k) layouts[k] = make_layout(kReads[k].layout);
    parsed = true;
  }
  const std::size_t pick = data[0] % kLayouts;
  const Layout& layout = layouts[pick];
  const char* text = reinterpret_cast<const char*>(data + 1);
  const std::size_t len = size - 1;

  const int fd = scratch_fd();
  const std::string file = "/proc/self/fd/" + std::to_string(fd);
  check(fd >= 0 && ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text, len, 0) == static_cast<ssize_t>(len),
        "cannot write the scratch file");
  check(open_channel(INPUT_UNIT, file, FileStatus::old, Access::read).ok(), "cannot open the scratch file");

  std::size_t at = 0;  // start of the next record in the input
  for (;;) {
    Fields from_file;
    IoStatus st = kReads[pick].read(layout, nullptr, from_file);
    if (st.code == IoCode::end_of_file) {
      check(at == len, "end of file before the end of the input");
      break;
    }
    check(st.ok() || st.code == IoCode::conversion_error, "a read failed other than by a conversion error");
    if (!st.ok()) check(diagnostic(st) == "input conversion error, unit 1, file " + file, "wrong diagnostic");
    // The same record from memory, in a buffer of exactly its length.
    check(at < len, "a record after the end of the input");
    const char* nl = static_cast<const char*>(std::memchr(text + at, '\n', len - at));
    std::size_t rec_len = nl ? static_cast<std::size_t>(nl - (text + at)) : len - at;
    std::size_t next = nl ? at + rec_len + 1 : len;
    if (nl && rec_len > 0 && text[at + rec_len - 1] == '\r') --rec_len;
    std::unique_ptr<char[]> copy(new char[rec_len]);
    std::memcpy(copy.get(), text + at, rec_len);
    const std::string_view rec(copy.get(), rec_len);
    Fields from_memory;
    IoStatus mem = kReads[pick].read(layout, &rec, from_memory);
    check(mem.ok() == st.ok(), "the file and memory reads disagree on success");
    if (st.ok()) check(from_file == from_memory, "the file and memory reads disagree on the values");
    at = next;
    if (!st.ok()) break;  // the program stops at the first failure
  }
  check(close_channel(INPUT_UNIT).ok(), "cannot close the scratch file");
  return 0;
}
