// Putting a report's files in place all or nothing: each file moves in by one rename, the earlier
// file it replaces is kept aside until the report is whole, and when a step fails part way every
// step before it is undone, so that the report folder is as it was before this report.
#pragma once

#include <functional>
#include <string>
#include <vector>

// One file of a report on its way into the report folder.
struct FileMove {
  std::string from;      // the file, in a staging folder on the same file system as `to`
  std::string to;        // its place in the report folder
  bool replace = false;  // `to` holds an earlier report's file, unchanged, that this one replaces
  std::string earlier;   // where that earlier file is kept (the same file, by a second name)
};

// For each of `paths` (files that are to be replaced), keep the file by a second name in a staging
// folder on its own file system and mount (made in its folder at first need, listed in *made) and
// put that name in (*earlier)[k]: a hard link, or a copy where the file system has none. False
// with *error; the caller removes *made either way once the report is placed or given up.
bool keep_earlier(const std::vector<std::string>& paths, std::vector<std::string>* earlier,
                  std::vector<std::string>* made, std::string* error);

// The steps that put a report in place, and what undoes them.
struct Placement {
  std::string out;                           // the report folder
  std::vector<std::string> folders;          // folders of the report below `out`, parents first
  std::vector<FileMove> moves;               // in order
  std::string manifest;                      // the manifest's path in `out`
  std::string earlier_manifest;              // the manifest as it was, kept aside; empty when there was none
  std::function<bool(std::string*)> finish;  // the last step, with every file in place (the manifest
                                             // written anew); false with its error undoes the rest
};

// Make each folder of `p` that is missing, then move each file into place (a replacing rename
// where `replace`, else one that never replaces a file), then call `finish`. The manifest must list both contents
// of every name before this is called. When a step fails, the steps before it are undone: a file
// moved in goes back to `from` (its earlier file, when it replaced one, back to `to`), the folders
// made are removed and the manifest is put back as it was; a file at `to` that is no longer the
// one moved there is left alone. False with *error naming the step that failed and saying whether
// the folder is as it was; *refused when a file appeared at a free name meanwhile.
bool move_into_place(const Placement& p, bool* refused, std::string* error);
