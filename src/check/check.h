// rwytoll-check's work: every input a run of rwytoll would read, read as the run reads it, and
// every problem reported at once.
//
// The check reads "runways.sum", the three reference files, the run string and the traffic file of
// every airport of the range, in the program's order and with the program's own readers and rules,
// and writes one line per problem as `file:record: error: message` or
// `file:record: warning: message`. The record is counted from 1; 0 stands for the file as a whole;
// the run string is the one record of "run string". An error is a problem that stops the run; a
// warning one that the run goes through with figures that will surprise.
//
// Errors: a missing file, a short reference or traffic file, a field that is not a number, an
// airport range outside 1..74, an elasticity of 0, a thread count the run refuses, an airport whose
// code repeats the one just before it and whose reads then run past the end of the shared file, and
// a period whose counts are negative with none positive (the solver gets no equation and stops the
// run). Warnings: an empty airport range, codes outside '0'..'Z', an airport without capacity,
// negative counts, and per airport the categories with traffic that fall back on group 19, the
// sizes of categories with traffic outside the size classes, and the periods whose total is above
// 5 times the capacity.
//
// A kind of problem that repeats within one file (fields that are not numbers, records with
// negative counts, ...) is shown for its first 10 lines; one more line counts the rest, which
// `all` shows too.
#pragma once

#include <cstdio>
#include <span>
#include <string>

// What a check found and how much work the run has.
struct CheckTotals {
  long errors = 0, warnings = 0;
  long airports = 0;  // airports of the range whose code was read
  long periods = 0;   // their periods with traffic
};

// Check the inputs of the run of `args` (the arguments after the program name) in the working
// directory, as the run with RWYTOLL_THREADS as set now would read them, writing the problem lines
// to `out`; with `all` every line of a repeating kind. Leaves the input unit closed.
CheckTotals check_run(std::span<const std::string> args, bool all, std::FILE* out);

// The closing line, ending in '\n': errors, warnings, airports checked, periods with traffic and
// the estimated run time at `rate` periods with traffic per second.
std::string closing_line(const CheckTotals& t, double rate);
