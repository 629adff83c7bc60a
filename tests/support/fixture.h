// Test support: temporary working folders, small files, and running the built programs.
#pragma once

#include <string>
#include <vector>

// A fresh folder under the system's temporary directory, removed with its content at the end.
// While it lives, the process works in it (tests of the channel layer use relative names).
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string path;
  std::string old_cwd;
};

void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
std::vector<std::string> list_dir(const std::string& path);  // sorted names

// What a finished program left behind.
struct ProgramResult {
  int status = -1;  // exit status, or -1 if it did not exit normally
  std::string out, err;
};
// Run `program` with `args` in folder `cwd`, standard input empty, and collect its output. `env`
// changes its environment: "NAME=value" sets a variable, "NAME" alone removes it.
ProgramResult run_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                          const std::vector<std::string>& env = {});
// The built rwytoll program.
std::string rwytoll_path();

// `err` without rwytoll's notices: each line that begins "rwytoll: notice: " and the indented
// lines after it. For tests of other behaviour that run in a folder with earlier results.
std::string without_notices(const std::string& err);
