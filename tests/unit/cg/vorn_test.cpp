// The Vorn section records: current sections per kind, interned sets
// recorded per position, absolute data sections and their spaces, the
// redefinition error and the records outside the Vorn modes.
#include <gtest/gtest.h>

#include <string>

#include "cgtest.h"
#include "alert.h"
#include "cmode.h"
#include "hash.h"
#include "lex.h"
#include "space.h"
#include "vorn.h"

namespace {

std::string gLines;
void capture(const char *line) { gLines += line; }

class Vorn : public ::testing::Test {
 protected:
  void SetUp() override {
    cgtest::freshModules();
    vorn_reset();
    spacesInit();
    gLines.clear();
    alert_setOutputHook(capture);
    alert_setErrorLimit(100);
    cmode_set("vorn");
  }
  void TearDown() override {
    cmode_set("mrb");
    alert_setOutputHook(nullptr);
    vorn_reset();
  }
  static void read(const char *text) {
    IcodeReader r;
    lex_initText(&r, text);
    lex_begin();
    readIntermediateFile(&r);
  }
};

TEST_F(Vorn, SectionRecordsSetTheCurrentSectionsAndInternSets) {
  read("[p S u 0 0 fast ]\n[p S r 0 0 tab ]\n[p S u 0 0 ]\n[p S u 0 0 fast ]\n[p S u 1 1 near1 ]\n");
  VornSection *fast = vornSectionFind("fast");
  ASSERT_NE(fast, nullptr);
  EXPECT_EQ(fast->sec_kind, (uint32_t)'u');
  EXPECT_FALSE(fast->sec_absolute);
  EXPECT_EQ(vornSectionKind("tab"), 'r');
  EXPECT_EQ(vornSectionKind("nosuch"), 0);
  // The default udata section came back with the bare record, then fast again.
  EXPECT_EQ(gVorn.current[VORN_UDATA], vornSectionFind("near1"));
  EXPECT_TRUE(vornSectionFind("near1")->sec_access);
  EXPECT_NE(gLines.find("Section attribute \"overlay\" is not supported and will be ignored"), std::string::npos);
  // Equal sets are one record: {fast}, {fast, tab}, {tab}, {near1, tab};
  // the fourth record's set is the second's.
  EXPECT_EQ(hash_count(gVorn.sets), 4u);
}

TEST_F(Vorn, AbsoluteDataSectionGetsItsOwnSpace) {
  read("[p S u 0 0 buf @ 256 ]\n");
  VornSection *buf = vornSectionFind("buf");
  ASSERT_NE(buf, nullptr);
  EXPECT_TRUE(buf->sec_absolute);
  EXPECT_EQ(buf->sec_address, 256u);
  ASSERT_NE(buf->sec_varspace, nullptr);
  EXPECT_STREQ(buf->sec_varspace->v_name, "BUF_ABS");
  EXPECT_EQ(buf->sec_varspace->v_low, 256u);
  EXPECT_TRUE(vornHashHasValue("BUF_ABS"));
  Vector *v = vec_new();
  vornGetVarSections(v);
  vornGetVarSections(v);
  EXPECT_EQ(vec_size(v), 1u);
  vec_destroy(v);
}

TEST_F(Vorn, MalformedRecordsAndOtherModes) {
  // A missing address and a record that does not close are 714 and are not used.
  read("[p S u 0 0 bad @ ]\n[p S u 0 0 bad2 @ 5 x ]\n[p I 1 isr ( ) ( ) ( ) ( ) ( ) ]\n");
  EXPECT_EQ(vornSectionFind("bad"), nullptr);
  EXPECT_EQ(vornSectionFind("bad2"), nullptr);
  EXPECT_EQ(gLines.find("715"), std::string::npos);
  cmode_set("mrb");
  gLines.clear();
  read("[p S u 0 0 fast ]\n");
  EXPECT_NE(gLines.find("bad pragma \"S\""), std::string::npos);
  EXPECT_EQ(vornSectionFind("fast"), nullptr);
}

TEST_F(Vorn, RedefinedSectionEndsTheRun) {
  auto run = [] {
    alert_setOutputHook(nullptr);
    read("[p S u 0 0 fast ]\n[p S i 0 0 fast ]\n");
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1),
              "Section \"fast\" has been redefined");
}

}  // namespace
