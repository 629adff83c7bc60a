// The answers every program of the project gives to --help, -h and --version.
#pragma once

#include <span>
#include <string>
#include <string_view>

// The one line --version prints for `program`, without its line end, e.g.
// "rwytoll-check 0.1.0 (git 6ef2248)".
std::string version_line(std::string_view program);

// The line --version prints after the version line, without its line end: the copyright and the
// licence.
std::string licence_line();

// What the arguments ask of the program's habits: nothing, its usage (--help or -h) or its
// version (--version).
enum class Habit { none, help, version };

// The first of the arguments (those after the program name, up to a "--") that is --help, -h or
// --version; none when there is none.
Habit habit_asked(std::span<const std::string> args);

// Answer `habit` on standard output (the usage text as it stands, or the version and licence lines) and
// return the exit status: 0, or 1 when standard output cannot be written (said on standard error).
int answer_habit(Habit habit, std::string_view program, std::string_view usage);

// The usage lines at the head of a help text: its lines up to the first empty one, each with its
// line end.
std::string usage_lines(std::string_view help);

// Answer a usage error on standard error: "PROGRAM: WHY" (left out when `why` is empty), the usage
// lines of `help` and where to read more; returns 2, the exit status of a usage error.
int usage_error(std::string_view program, std::string_view why, std::string_view help);

// For the mains of the tools: when argv asks for --help, -h or --version, answer it and return
// its exit status; otherwise return -1 and the program goes on. Touches no file.
int answer_habits(int argc, char** argv, std::string_view program, std::string_view usage);
