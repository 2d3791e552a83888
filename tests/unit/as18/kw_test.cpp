// The keyword tables: every main row found through its probe in any letter
// case with its class and opcode bits, the first of two rows of one name,
// the words that only some scanner modes or no mode look up, and the
// reverse lookup of instruction nodes.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "as18test.h"
#include "keywords.h"

namespace {

std::string recase(const char *name, int mode) {
  std::string s = name;
  for (size_t i = 0; i < s.size(); i++) {
    unsigned char c = (unsigned char)s[i];
    if (mode == 1 || (mode == 2 && i % 2 == 0)) s[i] = (char)toupper(c);
  }
  return s;
}

}  // namespace

TEST(As18Keywords, EveryMainRowInEveryCase) {
  as18test::start({});
  ASSERT_EQ(kKw18Main.count, 202u);
  int firstInclude = -1;
  for (uint32_t r = 0; r < kKw18Main.count; r++) {
    const KeywordEntry &e = kKw18Main.rows[r];
    if (std::string(e.kw_name) == "include" && firstInclude < 0) firstInclude = (int)r;
    for (int mode = 0; mode < 3; mode++) {
      std::string w = recase(e.kw_name, mode);
      if (w.empty()) continue;  // the row that marks an access operand not written
      int t = kw_main(w.c_str());
      const KeywordEntry *found = kw_find(std::string(e.kw_name).c_str());
      ASSERT_NE(found, nullptr) << w;
      EXPECT_EQ(t, (int)found->kw_token) << w;
      EXPECT_EQ((uint16_t)gLex.yylval.num, (uint16_t)found->kw_sub) << w;
      // Only the first of two rows of one name is ever found.
      if (found != &e) {
        EXPECT_LT(found, &e) << w;
        EXPECT_STREQ(found->kw_name, e.kw_name);
      }
    }
  }
  EXPECT_EQ(kw_find("include"), &kKw18Main.rows[firstInclude]);
  // Spot checks of class and opcode bits, and the families instructions record.
  EXPECT_EQ(kw_main("MOVWF"), (int)TK_MOVWF);
  EXPECT_EQ((uint16_t)gLex.yylval.num, 0x6E00);
  EXPECT_EQ(gLex.family, KWF_ALL);
  EXPECT_EQ(kw_main("Bra"), (int)TK_BRA);
  EXPECT_EQ(kw_main("movffl"), (int)TK_MOVFFL);
  EXPECT_EQ(gLex.family, KWF_X);
  EXPECT_EQ(kw_find("bmi")->kw_sub, kw_find("bn")->kw_sub);
  EXPECT_EQ(kw_find("goto")->kw_sub, kw_find("ljmp")->kw_sub);
  EXPECT_EQ(kw_rowFlagsWritten(kw_find("addwfc")), SF18_ALL);
  EXPECT_EQ(kw_rowFlagsRead(kw_find("addwfc")), (uint32_t)SF18_C);
  EXPECT_EQ(kw_rowFlagsRead(kw_find("daw")), (uint32_t)(SF18_C | SF18_DC));
  // A word longer than 8 characters is filtered on its first 8 only.
  EXPECT_EQ(kw_find("tblrdpostinc")->kw_token, TK_TBLMODE);
  EXPECT_EQ(kw_find("tblrdposti"), nullptr);
}

TEST(As18Keywords, WordsOfTheScannerModes) {
  // _movwf is a C name, __badram a keyword; config names a class on a PSECT line.
  auto n = as18test::parse("_movwf: __badram 1-2,5\npsect p,class=config\nnop\n");
  ASSERT_EQ(n.size(), 1u);
  EXPECT_EQ(n[0]->op_type, (uint32_t)TK_INHERENT);
  AsmSymbol *label = sym_lookup("_movwf", SYM_ORDINARY);
  ASSERT_NE(label->s_label, nullptr);
  EXPECT_EQ(label->s_label->op_type, (uint32_t)OPT_LABEL);
  EXPECT_EQ(gSym.current->s_psect.p_class, sym_lookup("config", SYM_CLASS));
  EXPECT_TRUE(as18test::numbers().empty());
  EXPECT_EQ(kw_find_psect_flag("common")->kw_sub, 0x200);
  EXPECT_EQ(kw_find_control("asmopt_pop")->kw_token, TK_ASMOPT_PUSHPOP);
  EXPECT_EQ(kw_find_asmopt("push")->kw_token, TK_AO_PUSH);
  EXPECT_EQ(list_opt_find("r")->lo_token, (uint32_t)TK_LO_R);
}

TEST(As18Keywords, ReverseLookup) {
  as18test::start({});
  OpNode n{};
  n.op_type = TK_LFSR;
  n.op_subop = 0xEE20;  // FSR 2
  EXPECT_STREQ(ops_find(&n)->kw_name, "lfsr");
  n.op_type = TK_RETURN;
  n.op_subop = 0x0011;  // retfie with the fast bit
  EXPECT_STREQ(ops_find(&n)->kw_name, "retfie");
  n.op_type = TK_BCOND;
  n.op_subop = 0xE600;
  EXPECT_STREQ(ops_find(&n)->kw_name, "bmi");
  EXPECT_EQ(ops_flagsRead(&n), (uint32_t)SF18_N);
  // A tblrdpostinc statement is a TBL node, found as tblrd.
  auto nodes = as18test::parse("tblrdpostinc\ntblwt*-\n");
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[0]->op_type, (uint32_t)TK_TBL);
  EXPECT_STREQ(ops_find(nodes[0])->kw_name, "tblrd");
  EXPECT_EQ(nodes[1]->op_subop, 0x000E);
  EXPECT_STREQ(ops_find(nodes[1])->kw_name, "tblwt");
  // No row: the failure text, and flag queries that answer 0.
  n.op_type = 999;
  n.op_subop = 0x1234;
  testing::internal::CaptureStdout();
  EXPECT_EQ(ops_find(&n), nullptr);
  EXPECT_EQ(ops_flagsWritten(&n), 0u);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.substr(0, out.find('\n') + 1), "Can't find op (op = 999, subop == 1234)\n");
}
