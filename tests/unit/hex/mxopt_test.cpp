// The hex tool's two number syntaxes: what each accepts, where it stops,
// what makes a number bad, and values past 32 bits ending the run (2032).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include "mxopt.h"
#include "testutil.h"

namespace {

// One input and its expected outcome: rest is the text left where parsing stops, and it is null
// for a bad number, where value and rest are not checked.
struct NumCase {
  const char *text;
  int syntax;
  int ok;
  uint32_t value;
  const char *rest;
};

// In the hex syntax the first character that is no hex digit ends the number. The decimal syntax
// reads prefixes as C does, so 010 is 8 and 0xFF is 255, and a wrong digit or a letter straight
// after the digits, as in 08 or 12a, makes it bad.
TEST(MxOpt, NumberSyntaxes) {
  const NumCase cases[] = {
      {"1F@", MXNUM_HEX, 1, 0x1F, "@"},
      {"0x1fw2", MXNUM_HEX, 1, 0x1F, "w2"},
      {"FFFFFFFF", MXNUM_HEX, 1, 0xFFFFFFFF, ""},
      {"0000000012", MXNUM_HEX, 1, 0x12, ""},
      {"@1", MXNUM_HEX, 0, 0, nullptr},
      {"0x", MXNUM_HEX, 0, 0, nullptr},
      {"12:3", MXNUM_DEC, 1, 12, ":3"},
      {"010,", MXNUM_DEC, 1, 8, ","},
      {"0", MXNUM_DEC, 1, 0, ""},
      {"0xFF@0", MXNUM_DEC, 1, 255, "@0"},
      {"4294967295", MXNUM_DEC, 1, 0xFFFFFFFF, ""},
      {"100000000", MXNUM_DEC, 1, 100000000, ""},
      {"08", MXNUM_DEC, 0, 0, nullptr},
      {"0b101", MXNUM_DEC, 0, 0, nullptr},
      {"12a", MXNUM_DEC, 0, 0, nullptr},
      {"", MXNUM_DEC, 0, 0, nullptr},
  };
  for (const NumCase &c : cases) {
    uint32_t v = 0;
    const char *end = nullptr;
    EXPECT_EQ(c.ok, mxopt_number(c.text, c.syntax, &v, &end)) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(c.value, v) << c.text;
    EXPECT_STREQ(c.rest, end) << c.text;
  }
  uint32_t v;
  const char *end;
  // The value is negated modulo 2^32, so -1 gives 0xFFFFFFFF.
  ASSERT_EQ(1, mxopt_signedNumber("-1@", MXNUM_HEX, &v, &end));
  EXPECT_EQ(0xFFFFFFFFu, v);
  // As hex, 100000000 is 2^32 and needs 33 bits, though the same text passes above as decimal.
  for (const char *big : {"100000000", "0x100000000"}) {
    testutil::ChildRun r = testutil::runInChild([&] { mxopt_number(big, MXNUM_HEX, &v, &end); });
    EXPECT_EQ(1, WEXITSTATUS(r.status)) << big;
    EXPECT_NE(std::string::npos, r.err.find("(2032) mergix option value limited to 32 bits in size")) << r.err;
  }
}

}  // namespace
