// The merge's journal: what each session of appending a part to a shared output file set out to
// write, where, and what it did write, kept durably so that a merge run again knows its own bytes
// by their place in the file and never by their content.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

// One attempt at appending part N: under the target's lock, its bytes from `from` on (`count` of
// them) are about to go in at byte `offset` of the target, the file (dev, ino). `wrote` is how many
// did go in, once the session's end is known (-1 while it is not: the session and its guard were
// both ended before they could say). `count` is -1 for an entry of an earlier journal format.
struct Session {
  long long offset = 0, from = 0, count = -1;
  unsigned long long dev = 0, ino = 0;
  long long wrote = -1;
};

// What the journal says of one part: its sessions in order, and whether it is all in.
struct PartEntry {
  std::vector<Session> sessions;
  bool done = false;
};

struct Journal {
  std::map<int, PartEntry> parts;
};

// The journal of `text`. A line that is not one whole entry (cut by a kill while it was written,
// or of no known form) is skipped; a "wrote" line belongs to its part's latest session at that
// offset and is skipped when there is none.
Journal parse_journal(std::string_view text);

// Read the journal at `path` (a missing one is empty). False with *why naming the file on failure.
bool read_journal(const std::string& path, Journal* j, std::string* why);

// The entry lines, each with its line end: a session's start, what it wrote, a part all in.
std::string start_line(int part, const Session& s);
std::string wrote_line(int part, long long offset, long long wrote);
std::string done_line(int part, long long end);

// Append `line` to the journal at `path` (created when missing), after ending a cut last line so
// that it reads as no entry, and flush it to the disk before returning. False with *why.
bool note_journal(const std::string& path, const std::string& line, std::string* why);

// The part's bytes the journal vouches for, in the target: the target's bytes [offset, offset +
// length) are the part's [from, from + length), written by the part's latest run of sessions that
// followed on one another. `known` is false when the latest session's end is not known.
struct Vouched {
  long long offset = 0, from = 0, length = 0;
  bool known = true;
};
Vouched vouched_bytes(const PartEntry& e);
