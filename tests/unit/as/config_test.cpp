// Configuration words: CONFIG by value name and by number, the
// pseudo-settings, and the "config" and "idloc" psects with the comment
// lines of every word, on the NYX14ZQ01's configuration data.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "astarget.h"
#include "astest.h"
#include "config.h"
#include "vector.h"

using astest::gLines;
using astest::numbers;

namespace {

// Parses text with the device's configuration data and makes the psects.
void assembleWithData(const std::string &text) {
  // Naming the data file matters on each call, because a start without one disables the
  // configuration data for the rest of the process. parseText rebuilds all tables and empties
  // gLines first, so a test may call this several times and see only the last source's messages
  // and psects. The parse result is not kept; the tests judge by messages and nodes.
  astest::parseText(text, "NYX14ZQ01", nullptr, ORVIK_SOURCE_DIR "/data/dat/cfgdata/nyx14zq01.cfgdata");
  // Runs after the parse, since the words depend on all the config items of the source. Only then
  // do the tests look at configPsect and idlocPsect.
  cfg_make_psects();
}

// One emitted word, gathered from two nodes: the ORG gives the address and comments, the data node
// after it the value.
struct Word {
  std::vector<std::string> comments;  // of the ORG node
  uint64_t address, value;
};

// The ORG and DW pairs of a psect.
std::vector<Word> words(AsmSymbol *psect) {
  std::vector<Word> out;
  if (psect == nullptr) return out;
  // Nodes that are neither ORG nor TK_DB, such as a nop, are passed over.
  for (OpNode *n = list_first(psect->s_psect.p_node); n != nullptr; n = op_nextReal(n)) {
    if (n->op_type == TK_ORG) {
      Word w{};
      w.address = (uint64_t)n->op_value;
      // Comment lines are kept with their newline, after an empty line.
      for (uint32_t i = 0; i < vec_size(n->op_comment); i++) {
        std::string line = (const char *)vec_elementAt(n->op_comment, i);
        // Dropping the newline, and then the empty line, makes comments[0] the ";Config register"
        // line the tests expect.
        if (!line.empty() && line.back() == '\n') line.pop_back();
        if (!line.empty()) w.comments.push_back(line);
      }
      // Stored before its value is known; the data node that follows fills in out.back(). With no
      // such node the value stays 0 from w{}.
      out.push_back(w);
    } else if (n->op_type == TK_DB && !out.empty()) {
      // A DW is a TK_DB node with subop 2. Data ahead of the first ORG has no word to belong to
      // and is ignored.
      EXPECT_EQ(n->op_subop, 2);
      out.back().value = (uint64_t)n->op_data->value.v_offs;
    }
  }
  return out;
}

}  // namespace

TEST(AsConfig, SettingByValueNameWithItsComments) {
  // The source itself already uses the name config for a psect and puts a nop there; one
  // configuration word is still expected.
  assembleWithData("psect config\nnop\nconfig FOSC = HS\n");
  AsmSymbol *p = gConfig.configPsect;
  ASSERT_NE(p, nullptr);
  // Masking first means that all three flags must be set while other flags are left open.
  EXPECT_EQ(p->s_flags & (PF_ABS | PF_OVRLD | PF_GLOBAL), (uint64_t)(PF_ABS | PF_OVRLD | PF_GLOBAL));
  EXPECT_EQ(p->s_psect.p_delta, 2);
  EXPECT_EQ(p->s_psect.p_space, 4);
  EXPECT_EQ(p->s_psect.p_noexec, 1);
  EXPECT_STREQ(p->s_psect.p_class->s_name, "CONFIG");
  auto w = words(p);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].address, 0x2007u);
  // The all-default word is 0x2FFF, as PseudoSettings shows. 0x2FFA differs from it in bits 0 and
  // 2 only, so setting FOSC leaves the rest at the defaults.
  EXPECT_EQ(w[0].value, 0x2FFAu);
  // Further settings may follow, so only a minimum is asked for; it also guards the indexing
  // below.
  ASSERT_GE(w[0].comments.size(), 5u);
  EXPECT_EQ(w[0].comments[0], ";Config register CONFIG @ 0x2007");
  EXPECT_EQ(w[0].comments[1], ";\tOscillator selection");
  EXPECT_EQ(w[0].comments[2], ";\tFOSC = HS, high-speed crystal");
  EXPECT_EQ(w[0].comments[3], ";\tWatchdog timer");
  EXPECT_EQ(w[0].comments[4], ";\tWDTE = 0x1, unprogrammed default");
  EXPECT_EQ(gConfig.idlocPsect, nullptr);
  EXPECT_TRUE(numbers().empty());
}

TEST(AsConfig, RegisterByNumberAndIdLocations) {
  assembleWithData("config IDLOC0 = 0x12\n");
  EXPECT_EQ(gConfig.configPsect, nullptr);
  AsmSymbol *p = gConfig.idlocPsect;
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->s_psect.p_space, 5);
  EXPECT_STREQ(p->s_psect.p_class->s_name, "IDLOC");
  auto w = words(p);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].address, 0x2000u);
  EXPECT_EQ(w[0].value, 0x12u);
  // The whole list is compared: a register given by number gets one line for the literal and none
  // for single settings.
  EXPECT_EQ(w[0].comments, std::vector<std::string>({";Config register IDLOC0 @ 0x2000", ";\tusing specified literal value"}));
}

TEST(AsConfig, NoConfigNoPsects) {
  assembleWithData("nop\n");
  EXPECT_EQ(gConfig.configPsect, nullptr);
  EXPECT_EQ(gConfig.idlocPsect, nullptr);
}

TEST(AsConfig, PseudoSettings) {
  assembleWithData("config default_configs = always\n");
  EXPECT_EQ(numbers(), std::vector<int>({1311}));
  ASSERT_EQ(gLines.size(), 1u);
  EXPECT_NE(gLines[0].find("missing configuration setting for config word 0x2007; using default"), std::string::npos);
  auto w = words(gConfig.configPsect);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].value, 0x2FFFu);
  EXPECT_EQ(w[0].comments[1], ";\tunspecified, using default values");
  // default_configs fills in configuration words only and brings no ID locations.
  EXPECT_EQ(gConfig.idlocPsect, nullptr);

  assembleWithData("config apply_mask = off, FOSC = 7\n");
  w = words(gConfig.configPsect);
  ASSERT_EQ(w.size(), 1u);
  // Index 0 is the register line and 1 the setting's description, so the chosen value stands at 2.
  EXPECT_EQ(w[0].comments[2], ";\tFOSC = 0x7, user specified literal");

  assembleWithData("config default_idlocs = 1\n");
  EXPECT_EQ(words(gConfig.idlocPsect).size(), 4u);
  // The runs above did make a config psect, so null here also shows that a new run starts without
  // the old one.
  EXPECT_EQ(gConfig.configPsect, nullptr);
}

// Each case: the items and the messages they give.  An item that reaches a
// register marks its memory as used even when refused, so the word is then
// emitted with its defaults (1311).
TEST(AsConfig, Refusals) {
  struct {
    const char *text;
    std::vector<int> messages;
  } cases[] = {
      {"config FOSC = FOO\n", {1363, 1311}},
      {"config NOSUCH = 1\n", {1363}},
      {"config CONFIG = HS\n", {1363, 1311}},
      {"config pad_punits = maybe\n", {1361}},
      {"config default_configs = never\n", {1361}},
      {"config FOSC = HS\nconfig FOSC = XT\n", {1389}},
  };
  // Messages do not carry over between cases, because each run starts with an empty gLines.
  for (auto &c : cases) {
    assembleWithData(c.text);
    EXPECT_EQ(numbers(), c.messages) << c.text;
  }
  // The table compares numbers only; this repeats its first case to check the wording and that the
  // refused item is quoted.
  assembleWithData("config FOSC = FOO\n");
  ASSERT_EQ(gLines.size(), 2u);
  EXPECT_NE(gLines[0].find("(1363) unknown configuration setting/register (FOSC = FOO) used"), std::string::npos);
}

TEST(AsConfig, WordOutsideConfigurationAndIdMemoryIsSkipped) {
  // mkstemp writes the final name into this array, so it cannot be a string constant.
  char path[] = "/tmp/ascfgXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Two registers, one at 0x3000, outside the expected memory, and one at the usual 0x2007.
  // Writing sizeof data - 1 bytes keeps the terminating zero out of the file.
  const char data[] = "CWORD:3000:FF:FF:ODD\nCWORD:2007:2FFF:2FFF:CONFIG\n";
  ASSERT_EQ(write(fd, data, sizeof data - 1), (ssize_t)(sizeof data - 1));
  close(fd);
  astest::parseText("config ODD = 1, CONFIG = 0x2FF0\n", "NYX14ZQ01", nullptr, path);
  cfg_make_psects();
  // Removed only after both the parse and the making of the psects are over, so the file exists
  // for as long as either could read it.
  unlink(path);
  EXPECT_EQ(numbers(), std::vector<int>({1369}));
  ASSERT_EQ(gLines.size(), 1u);
  EXPECT_NE(gLines[0].find("configuration word 0x3000 is not implemented on this device"), std::string::npos);
  auto w = words(gConfig.configPsect);
  // The refused word does not hold back the one after it: CONFIG is emitted with the value given.
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].address, 0x2007u);
  EXPECT_EQ(w[0].value, 0x2FF0u);
}
