// The folders a report is built in before it is moved into place: stamped, so that the next report
// of the same folder knows and removes those a killed report left, and nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "report/manifest.h"

// Create a staging folder in the folder `in`: in/.rwytoll-report-new.XXXXXX holding the stamp file
// and an empty folder for the report's files, whose path goes to *files (the folder itself to
// *folder). False with *error.
bool make_staging_folder(const std::string& in, std::string* folder, std::string* files, std::string* error);

// Remove the staging folder `folder` with all it holds, its stamp last. False when it stays.
bool remove_staging(const std::string& folder);

// Remove every staging folder below the report folder `out` (not through links) that holds the
// stamp, or that a report killed while making it left (empty, or holding only the start of the
// stamp): called with the lock on `out` held, when no other report can be using one. Returns how
// many were removed.
int remove_stale_staging(const std::string& out);

// A file system and a mount of it: two names can be joined by a rename or a hard link only when
// both are the same (a folder bound in from elsewhere of the same file system is another mount).
using MountId = std::pair<std::uint64_t, std::uint64_t>;

// The mount of `path` (a link followed). False with *error.
bool mount_of(const std::string& path, MountId* id, std::string* error);

// Copy the regular file `from` to the new file `to` (never replacing one), synced to disk. False
// with *error; a copy that fails part way is removed.
bool copy_new_file(const std::string& from, const std::string& to, std::string* error);

// For each of `files` (paths below `staged`) whose place below `out` lies on another file system
// or mount than `staged`: copy it into a staging folder on that file system (made in the nearest folder
// of its place that exists, listed in *foreign) and set (*from)[k] to the copy, so that every
// move into place is a rename within one file system. False with *error; the caller removes
// *foreign either way once the files are moved.
bool copy_across_file_systems(const std::string& staged, const std::string& out,
                              const std::vector<ManifestEntry>& files, std::vector<std::string>* from,
                              std::vector<std::string>* foreign, std::string* error);
