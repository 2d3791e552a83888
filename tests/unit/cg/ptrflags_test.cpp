// Pointer-target flags: the master list of a 16-bank device and the set
// operations on a points-to node's flags.
#include <gtest/gtest.h>

#include <cstring>

#include "ptrflags.h"
#include "ptrset.h"
#include "sym.h"

namespace {

// Flag ids index one master list that the fixture rebuilds for each test; the tests put ids on
// fresh points-to nodes and query them. They go from the list and its printed form, through a
// table of yes/no tests, to id lists and detached flag sets. Calls that take several ids read them
// up to a closing 0, which is no flag's id.
enum { ANYBANK = 1, CODEM = 2, NULLF = 5, FUNC = 10, ROMTARGET = 13, BANK0 = 15, BANK1 = 16 };

class PtrFlags : public ::testing::Test {
 protected:
  void SetUp() override {
    sym_reset();
    // Must come before ptrflags_initBanks, which leaves an existing list as it is.
    ptrflags_reset();
    ptrflags_initBanks(4);  /* NYX18ZQ01: BSRBITS 4, 16 banks */
  }
  void TearDown() override { ptrflags_reset(); }
};

TEST_F(PtrFlags, MasterListOfSixteenBanks) {
  EXPECT_STREQ(get_flagName(1), "ANYBANK");
  EXPECT_STREQ(get_flagName(14), "RAMTARGET");
  EXPECT_STREQ(get_flagName(15), "BANK0");
  ASSERT_NE(get_flag(30), nullptr);
  EXPECT_EQ(get_flag(30)->pf_id, 30u);
  // Bank n has id 15 + n, so sixteen banks end at id 30.
  EXPECT_STREQ(get_flagName(30), "BANK15");
  EXPECT_EQ(get_flag(31), nullptr);
  EXPECT_EQ(get_flag(0), nullptr);
  /* A second start-up keeps the list. */
  PtrFlag *bank15 = get_flag(30);
  ptrflags_initBanks(1);
  EXPECT_EQ(get_flag(30), bank15);

  PointNode *n = pointNodeNew();
  ptr_addAllBanks(n);
  EXPECT_EQ(ptr_flagCount(n), 16u);
  EXPECT_EQ(ptr_bankCount(n), 16u);
  EXPECT_TRUE(ptr_hasAllBanks(n));
  ptr_addFlag(n, NULLF);
  EXPECT_STREQ(ptr_flagsString(n), "ALLBANKS,NULL");
  ptr_removeFlag(n, 30);
  EXPECT_FALSE(ptr_hasAllBanks(n));
  // Without BANK15 the banks no longer collapse to ALLBANKS, so names come singly in id order: 5,
  // 15, 16. The 17 characters compared cover just those three.
  EXPECT_EQ(strncmp(ptr_flagsString(n), "NULL,BANK0,BANK1,", 17), 0) << ptr_flagsString(n);
  ptr_clearFlags(n);
  EXPECT_STREQ(ptr_flagsString(n), "");
  ptr_clearFlags(nullptr);
}

/* Each row: the flags of the node, then the answers of the id-list tests. */
TEST_F(PtrFlags, SetTestsTable) {
  // The "and more" test does not need NULL itself: {ANYBANK} passes because it holds something
  // besides id 5. ANYBANK does not count as a bank in the last column.
  struct Row {
    std::initializer_list<unsigned> flags;
    bool andMoreNull;     /* ptr_hasFlagAndMore(5) */
    bool exactlyBank0;    /* ptr_flagsExactly(5, 0, 15, 0) */
    bool onlyNull;        /* ptr_hasOnlyFlag(5) */
    bool othersThanNull;  /* ptr_hasOtherFlags(5, 0) */
    bool anyBank;
  } rows[] = {
      {{NULLF}, false, false, true, false, false},
      {{NULLF, ANYBANK}, true, false, false, true, false},
      {{ANYBANK}, true, false, false, true, false},
      {{NULLF, BANK0}, true, true, false, true, true},
      {{BANK0}, true, true, false, true, true},
      {{BANK0, BANK1}, true, false, false, true, true},
      {{}, false, false, false, false, false},
  };
  for (const Row &r : rows) {
    PointNode *n = pointNodeNew();
    for (unsigned id : r.flags) ptr_addFlag(n, id);
    SCOPED_TRACE(ptr_flagsString(n));
    EXPECT_EQ(!!ptr_hasFlagAndMore(n, NULLF), r.andMoreNull);
    // The first list is tolerated, the second required: {BANK0} passes with or without NULL,
    // {NULL} lacks id 15, and {BANK0, BANK1} has 16 too many.
    EXPECT_EQ(!!ptr_flagsExactly(n, NULLF, 0, BANK0, 0), r.exactlyBank0);
    EXPECT_EQ(!!ptr_hasOnlyFlag(n, NULLF), r.onlyNull);
    EXPECT_EQ(!!ptr_hasOtherFlags(n, NULLF, 0), r.othersThanNull);
    EXPECT_EQ(!!ptr_hasAnyBank(n), r.anyBank);
  }
}

TEST_F(PtrFlags, ListsSetsAndUnknownIds) {
  PointNode *a = pointNodeNew(), *b = pointNodeNew();
  /* An unknown id is skipped when adding and never matches. */
  ptr_addFlags(a, NULLF, 99, FUNC, 0);
  // Three ids were passed; 99 is dropped and the one after it is still added.
  EXPECT_EQ(ptr_flagCount(a), 2u);
  EXPECT_FALSE(ptr_hasFlag(a, 99));
  EXPECT_FALSE(ptr_hasAllFlags(a, NULLF, 99, 0));
  EXPECT_TRUE(ptr_hasAllFlags(a, NULLF, FUNC, 0));
  EXPECT_TRUE(ptr_hasAnyFlag(a, CODEM, FUNC, 0));
  EXPECT_FALSE(ptr_hasAnyFlag(a, CODEM, 99, 0));

  FlagSet *among = ptr_flagsAmong(a, FUNC, CODEM, 0);
  EXPECT_TRUE(flags_isOnly(among, FUNC));
  EXPECT_TRUE(flags_equalList(among, FUNC, 0));
  EXPECT_FALSE(flags_equalList(among, FUNC, CODEM, 0));
  flags_free(among);

  // The copy must be independent: ptr_setFlags next replaces the node's flags with CODEM alone,
  // while the copy keeps NULL and FUNC until freed.
  FlagSet *copy = ptr_copyFlags(a);
  ptr_setFlags(a, CODEM, 0);
  EXPECT_EQ(flags_count(copy), 2u);
  EXPECT_TRUE(flags_hasAny(copy, FUNC, 0));
  EXPECT_TRUE(flags_hasOthers(copy, FUNC, 0));
  EXPECT_FALSE(flags_hasOthers(copy, FUNC, NULLF, 0));
  flags_free(copy);
  EXPECT_TRUE(ptr_hasOnlyFlag(a, CODEM));

  /* Target kinds are a separate set. */
  ptr_addTargetFlags(a, ROMTARGET, 0);
  EXPECT_TRUE(ptr_hasTargetFlag(a, ROMTARGET));
  EXPECT_FALSE(ptr_hasFlag(a, ROMTARGET));

  ptr_setFlag(b, CODEM);
  EXPECT_TRUE(ptr_sameFlags(a, b));
  EXPECT_TRUE(flags_equal(a->p_flags, b->p_flags));
  // Takes a bank number, not a flag id: 3 here is the flag printed as BANK3.
  ptr_addBankFlag(a, 3);
  EXPECT_FALSE(ptr_sameBanks(a, b));
  EXPECT_TRUE(ptr_hasBankFlag(a, 3));
  ptr_addBankFlag(b, 3);
  EXPECT_TRUE(ptr_sameBanks(a, b));
  ptr_removeFlags(b, CODEM, 0);
  EXPECT_FALSE(ptr_sameFlags(a, b));
  EXPECT_STREQ(ptr_flagsString(b), "BANK3");
}

}  // namespace
