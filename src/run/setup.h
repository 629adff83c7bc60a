// Run set-up: the command line joined into the run string, its three numbers, the output channels.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "input/sizes.h"
#include "output/run_files.h"
#include "output/run_log.h"
#include "records/fields.h"
#include "records/status.h"

// Fill S with the 8-character run string: `args` (the arguments after the program name) each cut
// to 8 characters and joined by single blanks, the result cut to 8 and padded with blanks.
void GETCL(std::string& S, std::span<const std::string> args);

// Read RUNSTR with the layout (F2.1,2I3) into ELAST, IAPT1, IAPT2 and negate ELAST. A field that is
// not a number gives the conversion error of the in-memory read, with the field's columns in *bad
// when given.
IoStatus read_run_string(const std::string& RUNSTR, double& ELAST, int& IAPT1, int& IAPT2, Columns* bad = nullptr);

// The lines of rwytoll's usage (the named form, then the columns), each ending in '\n'; and the
// whole text --help prints.
std::string usage_line();
std::string usage_text();

// A run string beginning with '-' and then a letter or a second '-' can never be read as an
// elasticity, so such a command line asks for an option: --help or -h (the usage on standard
// output), --version (the version line), the named form (below; a usage error in it is said on
// standard error before the usage), anything else is refused on standard error. Returns the exit
// status when the command line was answered (0 for help and version, 2 for a refused one); -1 for
// the named form and every other command line, which is read as a run string as always. Touches
// no file.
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

// The airport list as the run loaded it: APTCODE[k] for position k = 1..74.
using AirportCodes = std::array<std::string, NAPT + 1>;

// Whether `args` are the named form: the first argument starts with "--elasticity" or "--airports".
bool is_named_form(std::span<const std::string> args);

// The named form: "--elasticity E" and "--airports A" or "A-B" (each also as "--x=value", in
// either order, each once), A and B positions 1..74 or airport codes. E is the elasticity's size
// in tenths, 0.1 to 9.9, with or without its minus sign ("1.5" and "-1.5" are the run "15"). Its
// run string is the one the arguments "EE", "A", "B" give, so that the two forms make the same run.
struct NamedRun {
  std::string elasticity, airports;  // as typed
  int tenths = 0;                    // the elasticity: 15 for 1.5
};
// Read the named form into *n; false with *why (one line, no line end) for a usage error: an
// option it does not know, a value missing or given twice, an elasticity the columns cannot hold.
bool parse_named_form(std::span<const std::string> args, NamedRun* n, std::string* why);

// The run string of the command line: the named form resolved against the airport list `codes`
// (a code names the position that holds it), or the arguments joined by GETCL. False, with *why
// the lines to print on standard error before exit status 2, for a named form that cannot be run
// (a code not in the list or in it twice, a position outside 1..74, the last airport before the
// first).
bool command_run_string(std::span<const std::string> args, const AirportCodes& codes, std::string* RUNSTR,
                        std::string* why);

// What standard error says before the run when the run string does not read as the arguments
// plainly say (not three whole numbers in their columns, or an airport range that selects no
// airport or runs outside the list): the run string with its columns, how it was read (with the
// airports' codes), why, and what to type for the likely intent; for a run string that is not
// numbers (`read` failed) which columns are not a number. Empty when there is nothing to say: the
// named form, three plain numbers that select airports (or a range set-up refuses on its own).
std::string run_string_notice(std::span<const std::string> args, const std::string& RUNSTR, bool read, double ELAST,
                              int IAPT1, int IAPT2, const AirportCodes& codes);

// The parts of that notice: shown false when there is none.
struct RunStringReading {
  bool shown = false, read = false;
  std::string given;             // "from '5' '1' '74'" or "no arguments"
  std::string not_numbers;       // "columns 1-2 ('1x')" when the run string does not read
  std::string read_as, so;       // its reading with the codes, and what the run then does
  std::vector<std::string> why;  // each way the arguments and the columns part
  bool meant = false;            // `type` is the run the arguments seem to mean, else an example
  std::string type;              // "rwytoll 05 1 74   or   rwytoll --elasticity 0.5 --airports 1-74"
};
RunStringReading run_string_reading(std::span<const std::string> args, const std::string& RUNSTR, bool read,
                                    double ELAST, int IAPT1, int IAPT2, const AirportCodes& codes);

// The fields of RUNSTR that are not numbers under its layout, in column order.
std::vector<Columns> run_string_bad_columns(const std::string& RUNSTR);

// Earlier results in the working folder: the summary lines that the run's summary file already
// holds for the airports IAPT1..IAPT2 of `codes` (none for an empty range, a missing file or one
// that is not a regular file), and the lines of the run log that name runs of the same file over
// those airports.
struct EarlierResults {
  long lines = 0;                  // summary lines for airports of the run
  std::vector<std::string> codes;  // their airports, each once, in the order of the file
  std::vector<long> log_lines;     // run log lines (from 1) of runs that may have written them
};
EarlierResults earlier_results(const std::string& RUNSTR, int IAPT1, int IAPT2, const AirportCodes& codes);

// The notice that the files will hold several runs, lines ending in '\n' after `lead` (e.g.
// "rwytoll: notice: "); empty when `e` holds no line.
std::string earlier_results_text(const EarlierResults& e, const std::string& RUNSTR, const std::string& lead);
