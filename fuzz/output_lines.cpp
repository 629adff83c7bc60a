// Fuzz target: the writers of the output records on any values the model can hand them (not-a-
// numbers, infinities, huge, tiny and negative numbers, any stamps). Every period line must have
// 552 columns, every summary line 520, and a trace record lines of 20 to 300 columns holding two
// fields per active category, each line ending in CR LF; nothing may crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "model/period.h"
#include "output/lines.h"

namespace {

// Takes numbers of every bit pattern from the input, then zeros when it runs out.
struct Source {
  const std::uint8_t* p;
  std::size_t left;
  void fill(void* to, std::size_t size) {
    std::size_t n = left < size ? left : size;
    std::memset(to, 0, size);
    std::memcpy(to, p, n);
    p += n;
    left -= n;
  }
  template <class T>
  T next() {
    T v;
    fill(&v, sizeof v);
    return v;
  }
};

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz_output_lines: %s\n", what);
    std::abort();
  }
}

// Whether `out` is one record of `columns` columns and its CR LF.
bool one_record(const std::string& out, std::size_t columns) {
  return out.size() == columns + 2 && out.find_first_of("\r\n") == columns && out.compare(columns, 2, "\r\n") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Source in{data, size};
  const std::array<char, 3> code = {'A', 'B', 'C'};
  PeriodRecord rec;
  rec.STAMP1 = in.next<int>();
  rec.STAMP2 = in.next<int>();
  rec.STAMP3 = in.next<int>();
  rec.STAMP4 = in.next<int>();
  PeriodResult r;
  for (double* v : {&r.TRAFSUM, &r.QOPT1, &r.UTOLL, &r.FOBS0, &r.FOPT1, &r.FATOM, &r.QOPT2, &r.XREV})
    *v = in.next<double>();
  for (int c = 0; c < 24; ++c) {
    r.CBASE[c] = in.next<double>();
    r.CDEL[c] = in.next<double>();
  }
  std::string out;
  format_period_line(out, code, rec, r);
  check(one_record(out, 552), "a period line is not 552 columns");

  // The sums are all doubles, so any bytes make sums.
  static_assert(std::is_trivially_copyable_v<AirportSums> && sizeof(AirportSums) % sizeof(double) == 0);
  AirportSums sums;
  in.fill(&sums, sizeof sums);
  out.clear();
  format_summary_line(out, code, sums);
  check(one_record(out, 520), "a summary line is not 520 columns");

  const std::uint32_t active = in.next<std::uint32_t>() & 0xffffff;
  for (int c = 1; c <= 24; ++c)
    if (active & (1u << (c - 1))) r.IACT[r.NACT++] = c;
  if (r.NACT == 0) return 0;  // no trace record without an active category
  out.clear();
  format_trace_record(out, r);
  std::size_t fields = 0;
  for (std::size_t at = 0; at < out.size();) {
    std::size_t end = out.find("\r\n", at);
    check(end != std::string::npos, "a trace line without CR LF");
    std::size_t columns = end - at;
    check(columns % 20 == 0 && columns >= 20 && columns <= 300, "a trace line of a wrong length");
    check(out.find_first_of("\r\n", at) == end, "a line end inside a trace line");
    fields += columns / 10;
    at = end + 2;
  }
  check(fields == 2 * static_cast<std::size_t>(r.NACT), "a trace record without two fields per active category");
  return 0;
}
