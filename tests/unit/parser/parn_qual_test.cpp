// The qualifier table: -Q registration, synonyms, flags, lookups under the
// underscore and strict rules, once-per-position messages and the row limit.
#include <gtest/gtest.h>

#include "parntest.h"

using parntest::numbers;
using parntest::start;

namespace {

// Rows fill from the front, so the first one without a name ends the count. The index is tested
// before the row is read, which keeps a full table within bounds.
int usedRows() {
  int n = 0;
  while (n < QUAL_ROWS && gQualTab[n].qr_name) n++;
  return n;
}

TEST(ParnQual, RegistrationAndReuse) {
  start("", {"-QNxi,near"});
  // Rows 0 and 1 are const and volatile, so near becomes row 2 with mask 1 << 2 = 0x4. Registering
  // it again below adds no row.
  ASSERT_EQ(usedRows(), 3);
  EXPECT_STREQ(gQualTab[2].qr_name, "near");
  EXPECT_EQ(gQualTab[2].qr_letter, 'N');
  EXPECT_EQ(gQualTab[2].qr_flags, QF_NODESCR | QF_INCOMPAT);
  EXPECT_EQ(gQualTab[2].qr_mask, 0x4u);
  EXPECT_EQ(gQualRole.qr_near, 0x4u);
  parn_option("-QNxi,near");
  EXPECT_EQ(usedRows(), 3);

  // Both names use the letter R. They get rows of their own but share one mask, so either spelling
  // sets the same qualifier.
  parn_option("-QR_,rom");
  parn_option("-QR,__rom");
  ASSERT_EQ(usedRows(), 5);
  EXPECT_EQ(gQualTab[3].qr_mask, gQualTab[4].qr_mask);
  EXPECT_EQ(gQualRole.qr_rom, gQualTab[3].qr_mask);

  // The digits after the letter are the qualifier's number, 24. The letters behind them set the
  // read-only flag and enter the mask in gQualStaticMask.
  parn_option("-QF24ms,far");
  const QualRow *far = &gQualTab[5];
  EXPECT_EQ(far->qr_number, 24);
  EXPECT_EQ(far->qr_flags, QF_READONLY);
  EXPECT_EQ(gQualStaticMask, far->qr_mask);
  EXPECT_EQ(gQualRole.qr_farRow, 5);
  parn_option("-QP0a,2,persistent");  // a message number needs the name after it
  EXPECT_EQ(gQualTab[6].qr_msg, 2u);
  EXPECT_EQ(gQualTab[6].qr_flags, QF_NOCODE);
  EXPECT_EQ(gQualAutoMask, gQualTab[6].qr_mask);
  EXPECT_TRUE(numbers().empty());
}

// The driver announces __invariant, __stable and restrict with the letter "0":
// registered, reported when used, never encoded.
TEST(ParnQual, NoCodeLetter) {
  start("", {"-Q00,1512,__invariant", "-Q00,0,restrict"});
  EXPECT_TRUE(numbers().empty());
  EXPECT_EQ(usedRows(), 4);
  EXPECT_EQ(gQualTab[2].qr_msg, 1512u);
  EXPECT_EQ(gQualTab[2].qr_flags, QF_NOCODE);
}

TEST(ParnQual, BadOptions) {
  // Each malformed option gives one 233 and leaves just the two built-in rows.
  for (const char *bad : {"-Q", "-QN", "-QNxi", "-Qn,near", "-QN,", "-Q1,one"}) {
    start("", {bad});
    EXPECT_EQ(numbers(), std::vector<int>{233}) << bad;
    EXPECT_EQ(usedRows(), 2) << bad;
  }
}

TEST(ParnQual, LookupRules) {
  start("", {"-QNx_,near", "-QF,far", "-QPm,persistent"});
  EXPECT_EQ(qualifier_lookup("const"), 0x1u);
  EXPECT_EQ(qualifier_lookup("volatile"), 0x2u);
  EXPECT_EQ(qualifier_lookup("near"), 0x4u);
  EXPECT_EQ(qualifier_lookup("__near"), 0x4u);  // flag '_'
  EXPECT_EQ(qualifier_lookup("__far"), 0u);
  EXPECT_EQ(qualifier_lookup("far"), 0x8u);
  EXPECT_EQ(qualifier_lookup("persistent"), 0x10u);
  EXPECT_EQ(qualifier_lookup("__"), 0u);
  EXPECT_EQ(qualifier_row(0x8)->qr_letter, 'F');
  EXPECT_EQ(qualifier_row(0x1), nullptr);  // rows from 1 on; const is row 0

  // With -F, persistent also brings in far: 0x10 | 0x8 = 0x18.
  start("", {"-QNx_,near", "-QF,far", "-QPm,persistent", "-F"});
  EXPECT_EQ(qualifier_lookup("persistent"), 0x18u);

  // Under -strict a registered name matches with its two underscores and not without them,
  // whichever way it was written in the option.
  start("", {"-strict", "-QN,near", "-QS,__sfr"});
  EXPECT_STREQ(gQualTab[2].qr_name, "near");  // rows hold the bare word
  EXPECT_STREQ(gQualTab[3].qr_name, "sfr");
  EXPECT_EQ(qualifier_lookup("near"), 0u);
  EXPECT_EQ(qualifier_lookup("__near"), 0x4u);
  EXPECT_EQ(qualifier_lookup("__sfr"), 0x8u);
}

TEST(ParnQual, MessageOncePerPosition) {
  // Two uses on the first line give one message, and the use on the second line gives another.
  start("persistent persistent\npersistent\n", {"-QPx,1324,persistent", "-W-9"});
  while (next_token() != TOK_EOF) {
  }
  EXPECT_EQ(numbers(), (std::vector<int>{1324, 1324}));
  EXPECT_NE(parntest::gLines[0].find("qualifier \"persistent\" ignored"), std::string::npos) << parntest::gLines[0];
}

TEST(ParnQualDeathTest, ThirtyTwoRows) {
  start("");
  // 30 new names and the two built-in rows make 32, the full table. The names must differ, since a
  // repeated one would reuse its row.
  for (int i = 0; i < 30; i++) parn_option(("-QA,q" + std::to_string(i)).c_str());
  EXPECT_EQ(usedRows(), 32);
  parn_option("-QA,q7");  // an existing name is no new row
  EXPECT_TRUE(numbers().empty());
  // EXPECT_EXIT matches its pattern against the child's standard error, so messages must go there
  // and not into gLines.
  parntest::toStderr();
  EXPECT_EXIT(parn_option("-QA,another"), testing::ExitedWithCode(1), "\\(307\\) too many qualifier names");
}

}  // namespace
