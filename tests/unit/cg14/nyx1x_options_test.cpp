// The options of cgnyx's build of the shared main: -M names and numbers,
// the -O letters with their mode bits and the option signature, -q, and
// the --runtime keywords, over this build's parameter record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alert.h"
#include "main.h"
#include "target.h"

namespace {

// The hook takes a plain function with no context argument, so captured lines go through this
// global; options() empties it before each run.
std::vector<std::string> gLines;
void collect(const char *line) { gLines.push_back(line); }

struct Outcome {
  uint32_t mode, runtime;
  std::string signature, messages;
};

// Runs one command line from a reset state. The hook goes in after cg_reset and before the first
// word, so messages from parsing and from cg_normaliseOpt are both caught, and it comes out before
// the signature is built. Normalising waits until the last word has been taken, because a later
// word can change what an earlier one set.
Outcome options(std::vector<const char *> words) {
  cg_reset();
  gLines.clear();
  alert_setOutputHook(collect);
  for (const char *w : words) cg_option(w);
  cg_normaliseOpt();
  alert_setOutputHook(nullptr);
  Outcome r{gCg.mode, gCg.runtime, buildOptionString(), ""};
  for (auto &l : gLines) r.messages += l + "\n";
  return r;
}

// A mode number is a bit position: -M10 gives 1 << 10 = 0x400, the same as the name NYX14E. -OFS
// gives 0x6004, bits 2, 13 and 14, and a following -q leaves just bit 2. The value 4294967306 is
// 2^32 + 10, so a parser that cut it to 32 bits would take it for 10 instead of reporting 716.
TEST(CgnyxOptions, ModeWordRuntimeAndSignature) {
  struct {
    std::vector<const char *> words;
    uint32_t mode, runtime;
    const char *signature;
    const char *message;  // a text the messages hold, or ""
  } cases[] = {
      {{"-MNYX14E"}, 0x400, 0, "O1", ""},
      {{"-Mnyx14e"}, 0x400, 0, "O1", ""},
      {{"-M10"}, 0x400, 0, "O1", ""},
      {{"-M0", "-M17"}, 0x20001, 0, "O1", ""},
      {{"-MGLOBOPT", "-MNyx12Com"}, 0x20008, 0, "Og1", ""},
      {{"-M18"}, 0, 0, "O1", "(716) bad argument to -M option \"18\""},
      {{"-MFOO"}, 0, 0, "O1", "(716) bad argument to -M option \"FOO\""},
      {{"-M1x"}, 0, 0, "O1", "(716) bad argument to -M option \"1x\""},
      {{"-M4294967306"}, 0, 0, "O1", "(716)"},
      {{"-M99999999999999999999999"}, 0, 0, "O1", "(716)"},
      {{"-M-1"}, 0, 0, "O1", "(716)"},
      {{"-OFS"}, 0x6004, 0, "O9sf", ""},
      {{"-Ofs", "-q"}, 0x4, 0, "O1", ""},
      {{"-OA"}, 0x10, 0, "O1", ""},
      {{"-OK"}, 0, 0, "O1k", ""},
      {{"-Og2"}, 0x8, 0, "Og9", ""},
      {{"-Zu"}, 0x8, 0, "Og1", ""},
      {{"-OLV"}, 0, 0, "O1", ""},
      {{"-OX"}, 0, 0, "O1", "(747) unrecognized option \"X\" to -Z"},
      {{"--runtime=stackcall"}, 0, 0x20, "O1", ""},
      {{"--runtime=keep", "--runtime=init", "--runtime=clear", "--runtime=flp", "--runtime=config"}, 0, 0x1F, "O1", ""},
      {{"--runtime=foo"}, 0, 0, "O1", "Unknown runtime option \"foo\""},
  };
  for (auto &c : cases) {
    std::string what = c.words[0];
    Outcome r = options(c.words);
    EXPECT_EQ(r.mode, c.mode) << what;
    EXPECT_EQ(r.runtime, c.runtime) << what;
    EXPECT_EQ(r.signature, c.signature) << what;
    // An empty message demands silence, so an unexpected warning fails the row; otherwise a
    // substring is enough.
    if (*c.message) EXPECT_NE(r.messages.find(c.message), std::string::npos) << what << ": " << r.messages;
    else EXPECT_EQ(r.messages, "") << what;
  }
}

TEST(CgnyxOptions, BuildParameters) {
  EXPECT_STREQ(target.prompt, "CGNYX");
  // Fatal on a mismatch, since the loop below reads 18 names by index. A null entry in the list
  // matches nothing but a null pointer.
  ASSERT_EQ(target.modeCount, 18u);
  const char *names[] = {nullptr, nullptr, "FULLOPT", "GLOBOPT", "AUTOSTATIC", "IEEE_DBL", "IEEE_FLT", "FORCEBANK", "NYX12",
                         "NYX14", "NYX14E", "NYXREGULAR", "NYXMID", "SPEEDOPT", "SPACEOPT", "NYX12E", "NYX12IE", "NYX12COM"};
  for (uint32_t i = 0; i < 18; i++) EXPECT_STREQ(target.modeNames[i], names[i]) << i;
  EXPECT_EQ(target.regAll, 87u);
  EXPECT_EQ(target.firstTemp, 100u);
  EXPECT_EQ(target.startState, 97u);
  EXPECT_EQ(target.basicCount, 21u);
  // The rows carry no count and end at the first null keyword.
  uint32_t quals = 0;
  while (target.qualRows[quals].keyword) quals++;
  EXPECT_EQ(quals, 34u);
  EXPECT_EQ(target.qualConst, 0x400000u);
  EXPECT_EQ(target.qualEeprom, 0x200002u);
  ASSERT_EQ(target.ptrFlagCount, 15u);
  EXPECT_STREQ(target.ptrFlagNames[11], "COMMON");
  EXPECT_STREQ(target.ptrFlagNames[12], "LINEAR");
  EXPECT_EQ(target.ptrBankGroup, 2u);
}

}  // namespace
