// The keyword tables: every row is found through hash, probe and filter;
// case folding; per-table sub-codes; psect-flag context; families.
#include <gtest/gtest.h>

#include <cstring>

#include "astarget.h"
#include "astest.h"
#include "keywords.h"

using astest::numbers;

TEST(AsKeywords, EveryRowIsFoundAndNothingElse) {
  for (const KwTable *t : {&kKwMain, &kKwPsectFlags, &kKwControls, &kKwAsmopt}) {
    for (uint32_t i = 0; i < t->count; i++) {
      const KeywordEntry *e = kw_probe(t, t->rows[i].kw_name);
      ASSERT_NE(e, nullptr) << t->rows[i].kw_name;
      EXPECT_STREQ(e->kw_name, t->rows[i].kw_name);
    }
    EXPECT_EQ(kw_probe(t, "nosuchword"), nullptr);
    EXPECT_EQ(kw_probe(t, ""), nullptr);
  }
  for (const char *w : {"c", "t", "r", "n", "x", "p", "on", "off"}) EXPECT_NE(list_opt_find(w), nullptr) << w;
  EXPECT_EQ(list_opt_find("q"), nullptr);
  // The filter follows from the names: 'z' starts no keyword, 'm' does.
  EXPECT_TRUE(kKwMain.filter['z'] & 1);
  EXPECT_FALSE(kKwMain.filter['m'] & 1);
  EXPECT_FALSE(kKwMain.filter['2'] & (1 << 5));  // normalize32, float24
}

TEST(AsKeywords, LookupsFoldCaseAndSetValueAndFamily) {
  astest::start();
  for (const char *w : {"MOVWF", "MovWF", "movwf"}) {
    gLex.yylval.num = -1;
    EXPECT_EQ(kw_main(w), TK_MOVWF) << w;
    EXPECT_EQ(gLex.yylval.num, 1);
  }
  // Only the first eight characters are filtered: a ninth that no keyword
  // has there still reaches the probe and finds nothing.
  EXPECT_EQ(kw_main("pagelengtz"), -1);
  EXPECT_EQ(kw_main("pagelength"), TK_PAGELENGTH);

  EXPECT_EQ(kw_main("include"), TK_INCLUDE);
  EXPECT_EQ(gLex.yylval.num, 0);
  EXPECT_EQ(kw_control("include"), TK_INCLUDE);
  EXPECT_EQ(gLex.yylval.num, 1);

  EXPECT_EQ(kw_main("config"), TK_CONFIG);
  gLex.psectFlags = SYM_PSECT;
  EXPECT_EQ(kw_main("config"), -1);
  EXPECT_EQ(kw_psectFlag("Inpage"), TK_PSECTFLAG);
  EXPECT_EQ(gLex.yylval.num, 2048);
  gLex.psectFlags = 0;

  EXPECT_EQ(kw_asmopt("push"), TK_AO_PUSH);
  EXPECT_EQ(gLex.yylval.num, 2);
  EXPECT_EQ(list_opt_parse("ON"), TK_LO_ON);
  gLex.scanState = 5;
  EXPECT_EQ(list_opt_parse("anything"), T_LISTVAL);
  gLex.scanState = 0;

  // Operator words leave the family of the instruction being read.
  EXPECT_EQ(kw_main("addlw"), TK_LITOP);
  EXPECT_EQ(gLex.family, KWF_M);
  EXPECT_EQ(kw_main("and"), T_AND);
  EXPECT_EQ(kw_main("mod"), T_DIV);
  EXPECT_EQ(gLex.yylval.num, 10);
  EXPECT_EQ(gLex.family, KWF_M);
}

TEST(AsKeywords, FamilyCheckAgainstTheDevice) {
  astest::start("NYX12ZQ01");
  kw_main("addlw");
  kw_check_family();
  kw_main("movlw");
  kw_check_family();
  EXPECT_EQ(numbers(), std::vector<int>({849}));

  astest::start();
  kw_main("movlw");
  kw_check_family();
  EXPECT_EQ(numbers(), std::vector<int>({814, 849}));
}

TEST(AsKeywords, NamesOfNodes) {
  astest::start();
  OpNode n{};
  n.op_type = TK_RRF;
  n.op_subop = 26;
  EXPECT_STREQ(op_keywordName(&n), "rlf");  // first row of the pair in table order
  n.op_type = TK_MOVLW;
  n.op_subop = 11;
  EXPECT_STREQ(op_keywordName(&n), "movlw");
  EXPECT_TRUE(numbers().empty());
  n.op_subop = 12;
  op_keywordName(&n);
  EXPECT_EQ(numbers(), std::vector<int>({992}));
}
