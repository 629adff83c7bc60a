/*
 * Runs programs as child processes with their output in files of a scratch folder, and checks the
 * record files that runs leave behind. Each start_program needs one wait_program after it: the
 * first makes the folder and the process, the second reaps the process, reads the two files and
 * deletes the folder. The list from fault_env has the form that start_program takes as its
 * environment changes.
 */
#include "runs.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char** environ;

void make_sample(const std::string& dir, const std::string& airports, int periods, int seed) {
  std::filesystem::create_directories(dir);
  ProgramResult r = run_program(std::string(RWYTOLL_BIN_DIR) + "/rwytoll-sample",
                                {"--out", dir, "--seed", std::to_string(seed), "--airports", airports,
                                 "--traffic-periods", std::to_string(periods)},
                                dir);
  if (r.status != 0) throw std::runtime_error("rwytoll-sample failed: " + r.err);
}

// Files in `to` with the same name are overwritten and others stay. Subfolders are not entered.
void copy_files(const std::string& from, const std::string& to) {
  std::filesystem::create_directories(to);
  for (const auto& e : std::filesystem::directory_iterator(from))
    if (e.is_regular_file())
      std::filesystem::copy_file(e.path(), std::filesystem::path(to) / e.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
}

Started start_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                      const std::vector<std::string>& env) {
  Started p;
  p.scratch = (std::filesystem::temp_directory_path() / "rwytoll-run-XXXXXX").string();
  // mkdtemp writes the real name over the six X's, so it needs the string's own buffer.
  if (!mkdtemp(p.scratch.data())) throw std::runtime_error("mkdtemp failed");
  std::string out_path = p.scratch + "/out", err_path = p.scratch + "/err";
  // Everything the child needs is made before the fork.
  std::vector<std::string> vars;
  // The "=" keeps a change to "PATH" from also hitting "PATHEXT=...". For a bare name, find gives
  // npos and substr keeps it whole.
  auto name_of = [](const std::string& change) { return change.substr(0, change.find('=')) + "="; };
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const std::string& change : env) replaced |= std::string_view(*e).starts_with(name_of(change));
    if (!replaced) vars.emplace_back(*e);
  }
  // A bare name was filtered out above and is not put back, which is what removes it.
  for (const std::string& change : env)
    if (change.find('=') != std::string::npos) vars.push_back(change);
  // These arrays only point into `vars`, `args` and `program`, so those must stay unchanged until
  // execve.
  std::vector<char*> envp, argv;
  for (std::string& v : vars) envp.push_back(v.data());
  envp.push_back(nullptr);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  p.pid = fork();
  if (p.pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The output files are opened before chdir, so a relative temporary path still means the
    // caller's folder. _exit skips the exit handlers and stream buffers copied from the parent.
    if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  if (p.pid < 0) throw std::runtime_error("fork failed");
  return p;
}

ProgramResult wait_program(Started& p) {
  int wstatus = 0;
  // A signal can interrupt the wait while the child still runs, so EINTR means wait again.
  while (waitpid(p.pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  ProgramResult r;
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  r.out = read_file(p.scratch + "/out");
  r.err = read_file(p.scratch + "/err");
  // With an error code, a failed cleanup does not throw away the result.
  std::error_code ec;
  std::filesystem::remove_all(p.scratch, ec);
  p.pid = -1;
  return r;
}

std::vector<std::string> fault_env(const std::string& fault, const std::string& file) {
  // A sanitizer runtime wants to come first among the libraries; the preloaded one is harmless.
  const char* asan = std::getenv("ASAN_OPTIONS");
  // Options already set are kept: "a=1" becomes "a=1:verify_asan_link_order=0".
  std::string asan_options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "verify_asan_link_order=0";
  return {std::string("LD_PRELOAD=") + RWYTOLL_FAULTS_LIB, "RWYTOLL_FAULT=" + fault, "RWYTOLL_FAULT_FILE=" + file,
          "ASAN_OPTIONS=" + asan_options};
}

std::string output_file(Output kind, const std::string& elast) {
  switch (kind) {
    case Output::period: return "opt" + elast + "c.tmp";
    case Output::summary: return "opt" + elast + "c.tmpp";
    case Output::trace: break;
  }
  return "fcvc.tmp";
}

namespace {

// Whether a record of `kind` may have `columns` columns: a period line 552, a summary line 520, a
// trace line 20 to 300 in steps of 20 (pairs of F10.0 fields, at most 30 fields to a line).
bool fits(Output kind, std::size_t columns) {
  switch (kind) {
    case Output::period: return columns == 552;
    case Output::summary: return columns == 520;
    case Output::trace: break;
  }
  return columns >= 20 && columns <= 300 && columns % 20 == 0;
}

}  // namespace

std::string record_problem(Output kind, const std::string& content) {
  std::size_t at = 0, n = 0;
  while (at < content.size()) {
    std::size_t lf = content.find('\n', at);
    if (lf == std::string::npos)
      return "after record " + std::to_string(n) + ": " + std::to_string(content.size() - at) +
             " characters without a line end";
    // The test for an empty line comes first: at the start of the content, lf - 1 would lie before
    // the string.
    if (lf == at || content[lf - 1] != '\r') return "record " + std::to_string(n + 1) + " does not end in CR LF";
    std::size_t columns = lf - 1 - at;
    // The first CR must be the one before the LF, so a stray CR inside a record fails even when
    // the length fits.
    if (content.find('\r', at) != lf - 1 || !fits(kind, columns))
      return "record " + std::to_string(n + 1) + " has " + std::to_string(columns) + " columns";
    at = lf + 1;
    ++n;
  }
  return {};
}

std::vector<std::string> records_of(const std::string& content) {
  std::vector<std::string> recs;
  for (std::size_t at = 0; at < content.size();) {
    std::size_t lf = content.find('\n', at);
    // A last piece without a line end runs to the final character, which also ends the loop.
    if (lf == std::string::npos) lf = content.size() - 1;
    recs.push_back(content.substr(at, lf + 1 - at));
    at = lf + 1;
  }
  return recs;
}
