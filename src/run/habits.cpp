/*
 * Looks for the first help or version request among a program's arguments and turns it into text
 * on standard output and an exit status. Usage errors go to standard error instead, with only the
 * head of the same help text. No state is kept between calls.
 */
#include "run/habits.h"

#include <cstdio>
#include <vector>

#include "run/build_info.h"

std::string version_line(std::string_view program) { return std::string(program) + " " + project_version(); }

std::string licence_line() {
  return "Copyright (c) the rwytoll authors. Free software under the MIT License (the file LICENSE); no warranty.";
}

std::string usage_lines(std::string_view help) {
  const std::size_t end = help.find("\n\n");
  // For "a\nb\n\nc" the search gives 3, and end + 1 keeps "a\nb\n" with its last line end.
  return std::string(help.substr(0, end == std::string_view::npos ? help.size() : end + 1));
}

int usage_error(std::string_view program, std::string_view why, std::string_view help) {
  const std::string name(program);
  std::string text;
  if (!why.empty()) text = name + ": " + std::string(why) + "\n";
  text += usage_lines(help) + "(" + name + " --help tells more)\n";
  std::fputs(text.c_str(), stderr);
  return 2;
}

Habit habit_asked(std::span<const std::string> args) {
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") return Habit::help;
    if (a == "--version") return Habit::version;
  }
  return Habit::none;
}

int answer_habit(Habit habit, std::string_view program, std::string_view usage) {
  std::string text = habit == Habit::help ? std::string(usage) : version_line(program) + "\n" + licence_line() + "\n";
  // Buffered text can fail as late as the flush, so both results count.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    // A string_view need not end in a null, hence the explicit length.
    std::fprintf(stderr, "%.*s: cannot write to standard output\n", static_cast<int>(program.size()), program.data());
    return 1;
  }
  return 0;
}

int answer_habits(int argc, char** argv, std::string_view program, std::string_view usage) {
  std::vector<std::string> args(argv + 1, argv + argc);
  Habit h = habit_asked(args);
  return h == Habit::none ? -1 : answer_habit(h, program, usage);
}
