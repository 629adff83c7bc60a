/*
 * Gives tests a scratch folder, whole-file helpers and a blocking way to run a program. TempDir
 * moves the current folder of the whole process, so relative names given to the file helpers
 * resolve inside it until its destructor moves back.
 */
#include "fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "runs.h"

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "rwytoll-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs this writable buffer, which then holds the real
  // name.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path = tmpl;
  old_cwd = std::filesystem::current_path().string();
  std::filesystem::current_path(path);
}

TempDir::~TempDir() {
  std::error_code ec;
  // Leave the folder before deleting it; the error code keeps a failure from throwing out of the
  // destructor.
  std::filesystem::current_path(old_cwd, ec);
  std::filesystem::remove_all(path, ec);
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << content;
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  // A file that cannot be opened reads as "", the same as an empty one.
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool file_exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

ProgramResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                          const std::vector<std::string>& env) {
  Started p = start_program(program, args, cwd, env);
  return wait_program(p);
}

std::string rwytoll_path() { return std::string(RWYTOLL_BIN_DIR) + "/rwytoll"; }

std::string without_notices(const std::string& err) {
  std::string out;
  bool in_notice = false;
  for (std::size_t at = 0; at < err.size();) {
    std::size_t end = err.find('\n', at);
    end = end == std::string::npos ? err.size() : end + 1;
    const std::string_view line(err.data() + at, end - at);
    // An indented line goes only while a notice is open: "rwytoll: notice: a\n  b\nc\n  d\n" gives
    // "c\n  d\n".
    if (line.rfind("rwytoll: notice: ", 0) == 0)
      in_notice = true;
    else if (!(in_notice && line.rfind("  ", 0) == 0))
      in_notice = false;
    if (!in_notice) out.append(line);
    at = end;
  }
  return out;
}
