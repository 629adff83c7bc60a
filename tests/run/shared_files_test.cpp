// The built programs in a hostile folder: inputs that are FIFOs, devices, folders or far too
// large are refused at once with the unit and file; closed standard streams never let a console
// line into a file; output files lose nothing that was in them (characters after their last line
// end are moved to NAME.cut, and only when a run writes), and one whose end cannot be read is
// never appended to.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "../support/fixture.h"
#include "../support/inputs.h"
#include "../support/runs.h"
#include "input/sizes.h"
#include "output/run_log.h"

namespace fs = std::filesystem;

namespace {

const std::string kCheck = std::string(RWYTOLL_BIN_DIR) + "/rwytoll-check";
const std::string kExport = std::string(RWYTOLL_BIN_DIR) + "/rwytoll-export";
const std::string kSample = std::string(RWYTOLL_BIN_DIR) + "/rwytoll-sample";

// The inputs of a run of airports 1 and 2 (codes QAA, QAB) with traffic in a few periods.
void write_inputs() {
  write_tables();
  const std::string counts = " 3 1" + std::string(44, ' ');
  write_traffic("QAA", NPERIOD, {{2, counts}, {50, " 2" + std::string(46, ' ')}});
  write_traffic("QAB", NPERIOD, {{7, counts}});
}

// Run `program` and wait for it, at most `seconds`: a program still running then is killed and
// the test fails (a hang on a FIFO, say).
ProgramResult run_within(const std::string& program, const std::vector<std::string>& args,
                         const std::vector<std::string>& env = {}, double seconds = 30) {
  Started p = start_program(program, args, ".", env);
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    std::string stat = read_file("/proc/" + std::to_string(p.pid) + "/stat");
    const std::size_t paren = stat.rfind(')');
    if (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z') break;
    if (std::chrono::steady_clock::now() > until) {
      ::kill(p.pid, SIGKILL);
      ADD_FAILURE() << program << " did not end within " << seconds << " s";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return wait_program(p);
}

std::string sorted(const std::string& lines) {
  std::vector<std::string> v;
  for (std::size_t at = 0, lf; (lf = lines.find('\n', at)) != std::string::npos; at = lf + 1)
    v.push_back(lines.substr(at, lf + 1 - at));
  std::sort(v.begin(), v.end());
  std::string out;
  for (const std::string& l : v) out += l;
  return out;
}

// The three output files of elasticity 15 as they are (absent ones as "").
std::vector<std::string> outputs() {
  std::vector<std::string> v;
  for (Output k : {Output::period, Output::summary, Output::trace}) {
    const std::string f = output_file(k, "15");
    v.push_back(file_exists(f) ? read_file(f) : "");
  }
  return v;
}

// What `rwytoll 15 1 2` writes into a folder of its own.
std::vector<std::string> alone_outputs(const std::string& dir) {
  fs::create_directory(dir);
  const std::string here = fs::current_path().string();
  fs::current_path(dir);
  write_inputs();
  ProgramResult r = run_program(rwytoll_path(), {"15", "1", "2"}, ".");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> v = outputs();
  fs::current_path(here);
  return v;
}

TEST(SharedFiles, SpecialFilesAndOversizedFilesAsInputsAreRefusedAtOnceNamingUnitAndFile) {
  const std::string not_regular = "not a regular file";
  const std::string too_large = "larger than 1 GiB, far more than any input of the program: not read";
  struct Kind {
    const char* name;
    std::string why;
  };
  const Kind kinds[] = {{"fifo", not_regular},
                        {"/dev/zero behind a link", not_regular},
                        {"directory", not_regular},
                        {"1 GiB and a byte", too_large}};
  for (const std::string file :
       {"runways.sum", "alphabyapt.dat", "odpctbus.dat", "acinfobyaptp05.dat", "QAB2005.dat"}) {
    for (const Kind& k : kinds) {
      SCOPED_TRACE(file + " as " + k.name);
      TempDir dir;
      write_inputs();
      fs::remove(file);
      const std::string kind = k.name;
      if (kind == "fifo") {
        ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
      }
      if (kind == "directory") fs::create_directory(file);
      if (kind.starts_with("/dev/zero")) {
        ASSERT_EQ(::symlink("/dev/zero", file.c_str()), 0);
      }
      if (kind.starts_with("1 GiB")) {
        write_file(file, "");
        fs::resize_file(file, (std::uintmax_t{1} << 30) + 1);  // sparse: no disk is used
      }
      ProgramResult run = run_within(rwytoll_path(), {"15", "1", "2"});
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.err, "open failure, unit 1, file " + file + ": " + k.why + "\n");
      // The traffic file comes after the outputs are open: the run's log line records it refused,
      // for the same reason, without reading it for its digest either.
      if (file == "QAB2005.dat") {
        std::vector<RunLogEntry> log;
        std::string error;
        ASSERT_TRUE(read_run_log(".", "15", &log, &error)) << error;
        ASSERT_EQ(log.size(), 1u);
        ASSERT_FALSE(log[0].inputs.empty());
        EXPECT_EQ(log[0].inputs.back().file, file);
        EXPECT_EQ(log[0].inputs.back().error, k.why);
      }
      ProgramResult check = run_within(kCheck, {"15", "1", "2"});
      EXPECT_EQ(check.status, 1);
      EXPECT_NE(check.out.find(file + ":0: error: the file cannot be read: " + k.why + "\n"), std::string::npos)
          << check.out;
      // The export reads its inputs by the same rules (and streams them, so needs no bound).
      if (file == "QAB2005.dat" && !kind.starts_with("1 GiB")) {
        ProgramResult ex = run_within(kExport, {"--period", file});
        EXPECT_EQ(ex.status, 1);
        EXPECT_EQ(ex.err, "rwytoll-export: cannot open " + file + ": " + not_regular + "\n");
      }
    }
  }
}

#if !defined(__SANITIZE_ADDRESS__)
// (AddressSanitizer reserves far more address space than the limit this test sets.)
TEST(SharedFiles, AnInputTooLargeForTheMemoryLeftEndsWithADiagnosticNotAnAbort) {
  TempDir dir;
  write_inputs();
  write_file("QAA2005.dat", "");
  fs::resize_file("QAA2005.dat", std::uintmax_t{600} << 20);
  ProgramResult r = run_within("/usr/bin/prlimit",
                               {"--as=" + std::to_string(std::uintmax_t{400} << 20), rwytoll_path(), "15", "1", "1"},
                               {"RWYTOLL_THREADS=1"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "open failure, unit 1, file QAA2005.dat: not enough memory to read the file (629145600 bytes)\n");
}
#endif

TEST(SharedFiles, ClosedStandardStreamsNeverLetALineIntoAFile) {
  TempDir dir;
  // Airport 2's traffic file is missing: the run writes airport 1, then stops with a diagnostic.
  const std::vector<std::string> want = alone_outputs(dir.path + "/alone");
  write_inputs();
  fs::remove("QAB2005.dat");
  ASSERT_EQ(run_program(kSample, {"--out", "sample-ref", "--airports", "1", "--traffic-periods", "20"}, ".").status, 0);
  const std::vector<std::string> stopped = [&] {
    ProgramResult r = run_program(rwytoll_path(), {"15", "1", "2"}, ".");
    EXPECT_EQ(r.status, 1);
    return outputs();
  }();
  for (const std::string close : {"<&-", ">&-", "2>&-", "<&- >&- 2>&-"}) {
    SCOPED_TRACE(close);
    for (Output k : {Output::period, Output::summary, Output::trace}) fs::remove(output_file(k, "15"));
    ProgramResult r = run_program("/bin/sh", {"-c", "exec \"$0\" 15 1 2 " + close, rwytoll_path()}, ".");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(outputs() == stopped);
    // The sample generator, which writes many files and a line on standard output, too.
    fs::remove_all("sample");
    ProgramResult s = run_program(
        "/bin/sh", {"-c", "exec \"$0\" --out sample --airports 1 --traffic-periods 20 " + close, kSample}, ".");
    EXPECT_EQ(s.status, 0);
    for (const std::string& f : list_dir("sample-ref"))
      EXPECT_TRUE(read_file("sample/" + f) == read_file("sample-ref/" + f)) << f;
  }
  EXPECT_EQ(record_problem(Output::period, stopped[0]), "");
  EXPECT_FALSE(stopped[0].empty());
  EXPECT_TRUE(want[0].starts_with(stopped[0]));
}

TEST(SharedFiles, OutputFilesKeepEveryCharacterTheyHeld) {
  TempDir dir;
  const std::vector<std::string> alone = alone_outputs(dir.path + "/alone");
  write_inputs();
  struct Case {
    const char* name;
    std::string before;  // in each of the three files
    std::string whole;   // the part of it that stays in the file
  };
  const Case cases[] = {
      {"a note without a line end", "earlier\r\na note", "earlier\r\n"},
      {"lines ended by CR alone", "one\rtwo\r", ""},
      {"a record cut by a killed run", "earlier\r\n" + std::string(300, '7'), "earlier\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> names;
    for (Output k : {Output::period, Output::summary, Output::trace}) names.push_back(output_file(k, "15"));
    for (const std::string& n : names) {
      write_file(n, c.before);
      fs::remove(n + ".cut");
    }
    // An empty range opens the files and writes nothing: every byte stays, nothing is moved.
    ProgramResult empty = run_program(rwytoll_path(), {"15", "2", "1"}, ".");
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(without_notices(empty.err), "");  // the empty range has its notice
    for (const std::string& n : names) {
      EXPECT_EQ(read_file(n), c.before);
      EXPECT_FALSE(file_exists(n + ".cut"));
    }
    // A run that writes moves the characters after the last line end to the side file first.
    ProgramResult r = run_program(rwytoll_path(), {"15", "1", "2"}, ".");
    EXPECT_EQ(r.status, 0);
    std::string notes;
    const char* units[] = {"2", "3", "7"};
    const std::size_t tail = c.before.size() - c.whole.size();
    for (std::size_t f = 0; f < 3; ++f) {
      EXPECT_TRUE(read_file(names[f]) == c.whole + alone[f]) << names[f];
      EXPECT_EQ(read_file(names[f] + ".cut"), c.before.substr(c.whole.size()) + "\r\n");
      notes += "cut record moved, unit " + std::string(units[f]) + ", file " + names[f] + ": " + std::to_string(tail) +
               " characters after the last line end appended to " + names[f] + ".cut\n";
    }
    EXPECT_EQ(sorted(r.err), sorted(notes));  // each file's note comes at its first write
  }
}

TEST(SharedFiles, AnOutputFileWhoseEndCannotBeReadIsNeverAppendedTo) {
  TempDir dir;
  write_inputs();
  // The run must not be able to read the file: as root, it runs as nobody.
  ASSERT_EQ(::chmod(dir.path.c_str(), 0777), 0);
  const std::string before = "earlier\r\n" + std::string(300, '7');  // ends in a record it cannot see
  write_file("opt15c.tmp", before);
  ASSERT_EQ(::chmod("opt15c.tmp", 0222), 0);
  std::vector<std::string> args = {rwytoll_path(), "15", "1", "2"};
  if (::geteuid() == 0) args.insert(args.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups"});
  ProgramResult r = run_within(::geteuid() == 0 ? "/usr/bin/setpriv" : rwytoll_path(),
                               ::geteuid() == 0 ? args : std::vector<std::string>(args.begin() + 1, args.end()));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "open failure, unit 2, file opt15c.tmp: the file can be written but not read, and records are appended "
            "only to a file whose end can be checked\n");
  EXPECT_EQ(r.out, "");  // stopped before any airport
  ASSERT_EQ(::chmod("opt15c.tmp", 0644), 0);
  EXPECT_EQ(read_file("opt15c.tmp"), before);
  EXPECT_FALSE(file_exists("opt15c.tmpp"));
  EXPECT_FALSE(file_exists("fcvc.tmp"));
}

TEST(SharedFiles, ACodeWithANulByteNeverOpensTheFileNamedByTheBytesBeforeIt) {
  TempDir dir;
  std::vector<std::string> codes = airport_codes();
  codes[0] = std::string("Q\0A", 3);
  write_tables(codes);
  write_traffic("Q", NPERIOD, {{2, " 3 1" + std::string(44, ' ')}});  // "Q2005.dat": the trap
  write_file("Q", read_file("Q2005.dat"));
  ProgramResult r = run_within(rwytoll_path(), {"15", "1", "1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "open failure, unit 1, file Q\\0A2005.dat: a file name cannot hold a NUL byte\n");
  EXPECT_EQ(read_file("opt15c.tmp"), "");
}

}  // namespace
