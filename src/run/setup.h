// Run set-up: the command line joined into the run string, its three numbers, the output channels.
#pragma once

#include <span>
#include <string>

#include "output/run_files.h"
#include "records/fields.h"
#include "records/status.h"

// Fill S with the 8-character run string: `args` (the arguments after the program name) each cut
// to 8 characters and joined by single blanks, the result cut to 8 and padded with blanks.
void GETCL(std::string& S, std::span<const std::string> args);

// Read RUNSTR with the layout (F2.1,2I3) into ELAST, IAPT1, IAPT2 and negate ELAST. A field that is
// not a number gives the conversion error of the in-memory read, with the field's columns in *bad
// when given.
IoStatus read_run_string(const std::string& RUNSTR, double& ELAST, int& IAPT1, int& IAPT2, Columns* bad = nullptr);

// The first line of rwytoll's usage, ending in '\n'; and the whole text --help prints.
std::string usage_line();
std::string usage_text();

// A run string beginning with '-' and then a letter or a second '-' can never be read as an
// elasticity, so such a command line asks for an option: --help or -h (the usage on standard
// output), --version (the version line), anything else is refused on standard error. Returns the
// exit status when the command line was such an option (0 for help and version, 2 for a refused
// one); -1 for every other command line, which is read as a run string as always. Touches no file.
int answer_options(std::span<const std::string> args);

// Why the run must not start, as the lines to print on standard error (each ending in '\n');
// empty when it may. Refused: a non-empty airport range (IAPT1 <= IAPT2) with an end outside
// 1..74, then an elasticity of 0. An empty range is accepted and processes no airport.
std::string run_refusal(double ELAST, int IAPT1, int IAPT2);
// The two refusals one by one: a non-empty range with an end outside 1..74; an elasticity of 0.
bool range_refused(int IAPT1, int IAPT2);
bool elasticity_refused(double ELAST);

// The period and summary file names of a run string (see run_files; the trace file is TRACE_FILE).
std::string period_file_name(const std::string& RUNSTR);
std::string summary_file_name(const std::string& RUNSTR);

// Open channels 2, 3 and 7 in this order, status "unknown", access "append". Stops at the first
// failure, leaving the channels opened before it as they are.
IoStatus open_output_channels(const std::string& RUNSTR);
