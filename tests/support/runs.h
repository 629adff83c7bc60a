// Test support: runs of the built program on sample data, in the background or with injected
// faults, and the record checks of the output files they leave.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "fixture.h"

// Make the sample data set of `seed` for the airport positions `airports` ("1-2") with `periods`
// periods of traffic each, in folder `dir` (created if missing).
void make_sample(const std::string& dir, const std::string& airports, int periods, int seed = 1);

// Copy the regular files of folder `from` into folder `to` (created if missing).
void copy_files(const std::string& from, const std::string& to);

// A program started in the background.
struct Started {
  pid_t pid = -1;
  std::string scratch;  // holds its standard output and error until it is waited for
};
// Start `program` with `args` in folder `cwd`, with the environment changed by `env`: "NAME=value"
// sets a variable, "NAME" alone removes it.
Started start_program(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                      const std::vector<std::string>& env = {});
// Wait for a started program to end and collect what it left (status -1 when it was killed).
ProgramResult wait_program(Started& p);

// The variables that preload the fault-injection library into the program with `fault` on the
// file `file` (see tests/faults/inject.c).
std::vector<std::string> fault_env(const std::string& fault, const std::string& file);

// The three output files of a run whose elasticity columns are `elast` ("15"), with what a record
// of each may look like.
enum class Output { period, summary, trace };
std::string output_file(Output kind, const std::string& elast);

// Why `content` is not a sequence of whole records of `kind` (each of its layout's length and
// ending in CR LF); empty when it is.
std::string record_problem(Output kind, const std::string& content);

// The records of `content` with their line ends, for content that record_problem accepts.
std::vector<std::string> records_of(const std::string& content);
