// The one-line texts of NYX18 nodes (writer mode 2): what procedural
// abstraction compares, so two nodes that do the same thing give the same
// text whatever their comments, and nodes that differ give different texts.
#include <gtest/gtest.h>

#include "as18test.h"
#include "emasm.h"
#include "sfr.h"

namespace {

std::vector<std::string> compareTexts(const std::string &source, const as18test::Options &o = {}) {
  std::vector<OpNode *> nodes = as18test::parse("psect text,class=CODE,reloc=2\n" + source + "\n", o);
  asmtext_reset();
  sfr_reset();
  sfr_init(gUtil.chip);
  std::vector<std::string> out;
  for (OpNode *n : nodes) out.push_back(emasm(n, EMASM_COMPARE));
  return out;
}

TEST(Emasm18, CompareTextIsOneLineWithoutComment) {
  const struct {
    const char *source, *text;
  } kCases[] = {
      {"movlw 0x12 ; load", "\tmovlw\t18"},
      {"movwf 0xFE8", "\tmovwf\tfsr0l,c"},
      {"addwf 0x22,0,1", "\taddwf\t34,w,b"},
      {"bsf 0x20,3,c", "\tbsf\t32,3,c"},
      {"lfsr 2,0x123", "\tlfsr\t2,291"},
      {"call 0x1234,1", "\tcall\t4660,f"},
      {"call 0x1234", "\tcall\t4660"},
      {"retfie 1", "\tretfie\tf"},
      {"return", "\treturn"},
      {"tblrd*-", "\ttblrd\t*-"},
      {"trap", "\ttrap"},
      {"goto 0x24", "\tgoto\t36"},
      {"movff 0x10,0x20", "\tmovff\t16,32"},
      {"dw 1,2", "\tdw\t1,2"},
      {"lab: ; a label", "lab:"},
  };
  for (const auto &c : kCases) {
    std::vector<std::string> t = compareTexts(c.source);
    ASSERT_EQ(t.size(), 1u) << c.source;
    EXPECT_EQ(t[0], c.text) << c.source;
    EXPECT_TRUE(as18test::numbers().empty()) << c.source;
  }
}

TEST(Emasm18, CompareTextOfTheExtendedForms) {
  as18test::Options x;
  x.device = "NYX18J02";
  x.xinst = 1;
  std::vector<std::string> t = compareTexts("movsf [5],0x123\nmovss [3],[4]\naddwf [5],w\naddfsr 2,5\n", x);
  std::vector<std::string> want = {"\tmovsf\t[5],291", "\tmovss\t[3],[4]", "\taddwf\t[5],w", "\taddfsr\t2,5"};
  EXPECT_EQ(t, want);
}

}  // namespace
