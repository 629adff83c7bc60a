/*
 * Checks the loading of the three airport tables and the completion of aircraft groups: the
 * derived time of group 3, and the filling of groups 13, 19 and 24. The fixture tests write record
 * files, load them and compare entries or diagnostics. The plain tests call group3_time and
 * complete_groups directly, without files. TearDown closes whatever a failed load left open.
 */
#include "input/reference.h"

#include <gtest/gtest.h>

#include <memory>

#include "../support/fixture.h"
#include "../support/inputs.h"
#include "records/channels.h"

namespace {

class Reference : public ::testing::Test {
 protected:
  void TearDown() override { close_all_channels(); }
  TempDir dir;
  std::unique_ptr<ReferenceTables> t = std::make_unique<ReferenceTables>();
};

TEST_F(Reference, LoadsThe74AirportsByRecordPosition) {
  write_tables();
  ASSERT_TRUE(load_reference(*t).ok());
  EXPECT_FALSE(channel_is_open(INPUT_UNIT));
  EXPECT_EQ(t->APTCODE[1], "QAA");
  EXPECT_EQ(t->APTCODE[74], "QCV");
  EXPECT_EQ(t->ALPHA[1], 0.53);
  EXPECT_EQ(t->ALPHA[74], 2.72);
  EXPECT_EQ(t->PCTBUS[1], 0.155);
  EXPECT_EQ(t->PCTBUS[74], 0.52);
  // Groups as written: ACINF1 = 100 g + k, ACINF2 = 9 + 10 g, ACINF3 = 5 + 8 g, ACINF4 = 30 + 10 g.
  EXPECT_EQ(t->ACINF1[5][2], 205);
  EXPECT_EQ(t->ACINF2[5][25], 259);
  EXPECT_EQ(t->ACINF3[74][1], 13);
  EXPECT_EQ(t->ACINF4[74][25], 280);
  // Group 3's time is derived from its first two values; what the file holds there is not used.
  EXPECT_EQ(t->ACINF4[7][3], group3_time(307, 39));
  // ACINF1(k,19) > 0: groups 13 and 24 are copies of group 19, which stays.
  for (AirportGroups* a : {&t->ACINF1, &t->ACINF2, &t->ACINF3, &t->ACINF4}) {
    EXPECT_EQ((*a)[9][13], (*a)[9][19]);
    EXPECT_EQ((*a)[9][24], (*a)[9][19]);
  }
  EXPECT_EQ(t->ACINF1[9][19], 1909);
  // Group 14, next to a copied group, keeps its written 9 + 140.
  EXPECT_EQ(t->ACINF2[9][14], 149);
}

TEST(Group3Time, UsesTheWidenedSinglePrecisionCoefficientsInItsOrder) {
  EXPECT_EQ(group3_time(0, 0), 33.10020065307617);
  // Hexadecimal literals fix every bit, so a change in the order of evaluation that alters only
  // the last bit still fails.
  EXPECT_EQ(group3_time(1500, 150), 0x1.be9850fca6d80p+7);
  EXPECT_EQ(group3_time(303, 39), 0x1.27fa062ecfcb0p+6);
  EXPECT_EQ(group3_time(2750.5, 412.25), 0x1.56001afd3bcc3p+8);
}

TEST(CompleteGroups, CopiesFromGroup19WhenItsStageLengthIsPositiveElseFromGroup1) {
  auto t = std::make_unique<ReferenceTables>();
  // Each table has its own hundred, so a copied value shows its source: 319 can only be group 19
  // of ACINF4.
  auto fill = [&](double a19, double b19) {
    for (int g = 1; g <= NGROUP; ++g) {
      t->ACINF1[3][g] = g;
      t->ACINF2[3][g] = 100 + g;
      t->ACINF3[3][g] = 200 + g;
      t->ACINF4[3][g] = 300 + g;
    }
    t->ACINF1[3][19] = a19;
    t->ACINF2[3][19] = b19;
  };
  fill(1e-300, 0);  // however small; a size of 0 is copied all the same
  complete_groups(*t, 3);
  EXPECT_EQ(t->ACINF1[3][13], 1e-300);
  EXPECT_EQ(t->ACINF2[3][24], 0);
  EXPECT_EQ(t->ACINF4[3][13], 319);
  EXPECT_EQ(t->ACINF4[3][19], 319);
  EXPECT_EQ(t->ACINF1[3][3], 3);
  // None of these is greater than 0, negative zero included, so group 1 is the source and group 19
  // itself is overwritten too.
  for (double a19 : {0.0, -0.0, -5.0}) {
    fill(a19, 50);
    complete_groups(*t, 3);
    for (int g : {13, 19, 24}) {
      EXPECT_EQ(t->ACINF1[3][g], 1);
      EXPECT_EQ(t->ACINF2[3][g], 101);
      EXPECT_EQ(t->ACINF3[3][g], 201);
      EXPECT_EQ(t->ACINF4[3][g], 301);
    }
    // A group outside the three keeps its own value.
    EXPECT_EQ(t->ACINF2[3][12], 112);
  }
}

TEST_F(Reference, ShortRecordsReadBlanksAndRecordsAfterThe74thAreNotRead) {
  write_tables();
  std::vector<std::string> ac = acinfo_records();
  ac[1].resize(3 + 18 * 26);  // cut after group 18: ACINF1(2,19) reads 0
  // As record 75 this would fail conversion if it were read.
  ac.push_back("not a record at all");
  write_records("acinfobyaptp05.dat", ac);
  std::vector<std::string> pb = pctbus_records();
  pb[0] = "QAA        0.9                ";  // the number sits in the ignored columns 1-29
  write_records("odpctbus.dat", pb);
  ASSERT_TRUE(load_reference(*t).ok());
  EXPECT_EQ(t->PCTBUS[1], 0);
  // The blank group 19 reads as 0, so the copy comes from group 1: 100 + 2 here and 30 + 10 below.
  // Group 25 is also cut off but is not a copied group, so it stays 0.
  EXPECT_EQ(t->ACINF1[2][19], 102);  // group 1's values
  EXPECT_EQ(t->ACINF4[2][24], 40);
  EXPECT_EQ(t->ACINF4[2][25], 0);
}

TEST_F(Reference, FailuresNameTheFileBeingRead) {
  EXPECT_EQ(diagnostic(load_reference(*t)), "file not found, unit 1, file alphabyapt.dat");
  const char* files[] = {"alphabyapt.dat", "odpctbus.dat", "acinfobyaptp05.dat"};
  for (const char* f : files) {
    // Rewriting all tables on each pass repairs the file spoiled by the previous one, so only f
    // can cause the failure.
    write_tables();
    std::vector<std::string> recs = f == files[0]   ? alpha_records(airport_codes())
                                    : f == files[1] ? pctbus_records()
                                                    : acinfo_records();
    // With 73 records left, the read for the last airport meets the end of the file.
    recs.pop_back();
    write_records(f, recs);
    EXPECT_EQ(diagnostic(load_reference(*t)), std::string("end-of-file during read, unit 1, file ") + f);
    close_channel(INPUT_UNIT);  // a failed load leaves unit 1 where it failed (the run stops there)
    // Back to 74 records, so the x placed in a numeric field of record 41 is the only cause of
    // failure.
    recs.push_back(recs.back());
    recs[40][f == files[2] ? 30 : 35] = 'x';
    write_records(f, recs);
    EXPECT_EQ(diagnostic(load_reference(*t)), std::string("input conversion error, unit 1, file ") + f);
    close_channel(INPUT_UNIT);
  }
}

}  // namespace
