// The report folder's manifest: which files the reports wrote there, so that a later report
// replaces only those, and only while they are as it left them; the report is built aside and
// put in place only when nothing else is in its way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The manifest's name in the report folder.
inline constexpr const char* REPORT_MANIFEST = ".rwytoll-report";

// One file a report wrote: its path below the report folder ("run-15/gains.png"), size and SHA-256.
struct ManifestEntry {
  std::string name;
  std::uint64_t size = 0;
  std::string sha256;
};

// The manifest's text: a heading line, then one line per entry ("SHA256 SIZE NAME", the name
// percent-encoded where it holds a control byte, a '%' or a byte above 126).
std::string manifest_text(const std::vector<ManifestEntry>& entries);

// Read the manifest of the folder `out` into *entries (none when there is no manifest). False
// with *error when the file is there but is not a manifest of the report, or cannot be read.
bool read_manifest(const std::string& out, std::vector<ManifestEntry>* entries, std::string* error);

// Put the report built in the folder `staged` into `out`, whose manifest is `old`. First every
// file of `staged` is matched against `out`: a free name is fine, and so is a file that `old`
// lists with its present size and digest; anything else (a file the reports did not write, one
// changed since, a folder or link in the way) refuses the whole report with *refused true and
// *error naming each, before anything is written. Then the files are moved in and the manifest
// rewritten: the files of this report, and those of earlier reports that are still unchanged
// (left in place). The manifest lists both contents of each name while the files move, so a
// report killed part way is still known. A step that fails part way undoes those before it: the
// folder is then as it was before this report, the earlier files and the manifest included.
// `staged` is removed at the end. False with *error.
bool place_report(const std::string& staged, const std::string& out, const std::vector<ManifestEntry>& old,
                  bool* refused, std::string* error);
