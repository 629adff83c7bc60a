// rwytoll-check's reading of each input the run reads, in the run's order, with what it learns.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "check/problems.h"
#include "input/capacity.h"
#include "input/reference.h"
#include "input/sizes.h"

// What the check learns of the inputs on its way.
struct CheckedInputs {
  CapacityTable cap, scratch;
  // The record of "runways.sum" that set each entry: 0 for none, -1 for one the run stops at.
  std::vector<long> cap_record = std::vector<long>(CapacityTable::SPAN * CapacityTable::SPAN * CapacityTable::SPAN, 0);
  bool cap_read = false;  // "runways.sum" exists
  ReferenceTables ref;
  std::array<bool, NAPT + 1> code_read{};    // record k of "alphabyapt.dat" was there
  std::array<bool, NAPT + 1> groups_read{};  // record k of "acinfobyaptp05.dat" read without error
  std::string RUNSTR;
  double ELAST = 0;
  int IAPT1 = 0, IAPT2 = 0;
  bool range_ok = false;  // the run string read and its airport range is neither refused nor empty
  bool opens = false;     // the run string read and is not refused: the run opens its output files
  long airports = 0, periods = 0;
};

// "runways.sum" on the input unit, read as the run loads it: its problems into *log, its
// capacities and the record that set each into *in.
void check_capacity(ProblemLog& log, CheckedInputs& in);

// The three reference files on the input unit, in the run's order: their problems into *log,
// their tables into in->ref, with the records there and read into code_read and groups_read.
void check_reference(ProblemLog& log, CheckedInputs& in);

// The run string of `args` (the arguments of the run), read and refused as the run does: its
// problems into *log, the string and its numbers into *in.
void check_run_string(ProblemLog& log, CheckedInputs& in, std::span<const std::string> args);

// Airport k's code and capacity, its traffic file read on the input unit as the run reads it, and
// its group data for the categories with traffic. An airport whose code repeats the one just
// before it finds the file still open and reads on after the previous airport's records;
// *records is the number of records already read from the file open on the input unit. Adds its
// periods with traffic to in->periods.
void check_airport(ProblemLog& log, CheckedInputs& in, int k, long* records);

// The run's three output files and its run log as the run opens them (for appending, created
// when missing), the disk space its period lines, summary lines and trace will take against the
// free space of the folder's file system, and the summary lines its summary file already holds
// for the airports of the run. Called after the airports, whose periods with traffic it counts.
void check_outputs(ProblemLog& log, const CheckedInputs& in);
