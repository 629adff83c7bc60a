// The merge's journal: its entries read back as written, lines cut by a kill left out, and the
// bytes a part's sessions vouch for.
#include "merge/journal.h"

#include <gtest/gtest.h>

#include <string>

#include "../support/fixture.h"

namespace {

Session session(long long offset, long long from, long long count, long long wrote = -1) {
  Session s;
  s.offset = offset;
  s.from = from;
  s.count = count;
  s.dev = 7;
  s.ino = 9;
  s.wrote = wrote;
  return s;
}

TEST(MergeJournal, ReadsBackWhatItNotesAndLeavesOutCutLines) {
  TempDir dir;
  std::string why;
  ASSERT_TRUE(note_journal("j", start_line(1, session(5, 0, 8)), &why)) << why;
  ASSERT_TRUE(note_journal("j", done_line(1, 13), &why)) << why;
  ASSERT_TRUE(note_journal("j", start_line(2, session(13, 0, 8)), &why)) << why;
  // A kill cut the next line; the line noted after it must not complete it into an entry.
  write_file("j", read_file("j") + "wrote 2 13 8");
  ASSERT_TRUE(note_journal("j", wrote_line(2, 13, 4), &why)) << why;
  Journal j;
  ASSERT_TRUE(read_journal("j", &j, &why)) << why;
  ASSERT_EQ(j.parts.size(), 2u);
  EXPECT_TRUE(j.parts[1].done);
  ASSERT_EQ(j.parts[2].sessions.size(), 1u);
  const Session& s = j.parts[2].sessions[0];
  EXPECT_EQ(s.offset, 13);
  EXPECT_EQ(s.count, 8);
  EXPECT_EQ(s.dev, 7u);
  EXPECT_EQ(s.ino, 9u);
  EXPECT_EQ(s.wrote, 4);
  EXPECT_FALSE(j.parts[2].done);

  // Entries that are not whole, of no known form or for no session are no entries.
  const Journal k = parse_journal(
      "start 1 5 0 8 7\nstart 1 5 0 8 7 9 cut\nwrote 1 5 3\ndone 1\nstart x 5 0 8 7 9\nstart 1 5 0 8 7 9\n"
      "wrote 1 6 3\ndone 1 1");
  ASSERT_EQ(k.parts.count(1), 1u);
  ASSERT_EQ(k.parts.at(1).sessions.size(), 2u);  // the earlier form without a count, and one whole
  EXPECT_EQ(k.parts.at(1).sessions[0].count, -1);
  EXPECT_EQ(k.parts.at(1).sessions[1].wrote, -1);  // "wrote" at another offset is not its end
  EXPECT_FALSE(k.parts.at(1).done);

  EXPECT_TRUE(read_journal("missing", &j, &why));
  EXPECT_TRUE(j.parts.empty());
  EXPECT_FALSE(read_journal(".", &j, &why));
  EXPECT_EQ(why, "cannot read the journal .: not a regular file");
}

TEST(MergeJournal, VouchesForTheLatestRunOfSessionsThatFollowOnOneAnother) {
  struct Case {
    const char* name;
    std::vector<Session> sessions;
    Vouched want;
  };
  const Case cases[] = {
      {"one session", {session(10, 0, 8, 5)}, {10, 0, 5, true}},
      {"one going on where the other stopped", {session(10, 0, 8, 5), session(15, 5, 3, 2)}, {10, 0, 7, true}},
      {"one appended anew elsewhere", {session(10, 0, 8, 5), session(40, 0, 8, 1)}, {40, 0, 1, true}},
      {"the rest after another writer's", {session(10, 0, 8, 4), session(40, 4, 4, 4)}, {40, 4, 4, true}},
      {"an end not known", {session(10, 0, 8, 5), session(15, 5, 3)}, {10, 0, 5, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PartEntry e;
    e.sessions = c.sessions;
    const Vouched v = vouched_bytes(e);
    EXPECT_EQ(v.offset, c.want.offset);
    EXPECT_EQ(v.from, c.want.from);
    EXPECT_EQ(v.length, c.want.length);
    EXPECT_EQ(v.known, c.want.known);
  }
}

}  // namespace
