/*
 * Builds a run's file names from its two run characters, and recognises a summary file by
 * rebuilding its name and comparing.
 */
#include "output/run_files.h"

RunFiles run_files(std::string_view EE) {
  RunFiles f;
  f.stem = "opt" + std::string(EE) + "c";
  f.period = f.stem + ".tmp";
  f.summary = f.stem + ".tmpp";
  f.trace = TRACE_FILE;
  return f;
}

bool run_of_summary_file(std::string_view name, std::string* EE) {
  // The length test comes first because substr throws on a name shorter than 3 characters.
  if (name.size() != 11 || run_files(name.substr(3, 2)).summary != name) return false;
  *EE = std::string(name.substr(3, 2));
  return true;
}
