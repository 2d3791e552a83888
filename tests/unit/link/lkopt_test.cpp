// linkra's command line and number syntax: where a number stops and which
// digits a radix refuses, flag letters combined in one word, options that
// take the rest of their word, and -C<base> going on after its number.
#include <gtest/gtest.h>

#include <cstring>

#include "lkopt.h"

namespace {

struct NumCase {
  const char *text;
  int ok;
  uint32_t value;
  const char *rest;
};

TEST(LkOpt, NumberSyntax) {
  const NumCase cases[] = {
      {"100h", 1, 0x100, ""},
      {"0x1Fw", 1, 0x1F, "w"},
      {"0X10", 1, 0x10, ""},
      {"FFh,", 1, 0xFF, ","},
      {"17o", 1, 15, ""},
      {"17Q/", 1, 15, "/"},
      {"18o", 0, 0, nullptr},
      {"12", 1, 12, ""},
      {"12d", 1, 12, ""},
      {"12D-", 1, 12, "-"},
      {"1A", 0, 0, nullptr},
      {"7ff0h", 1, 0x7FF0, ""},
      {"h", 0, 0, nullptr},
      {"", 0, 0, nullptr},
      {"-1", 0, 0, nullptr},
  };
  for (const NumCase &c : cases) {
    const char *p = c.text;
    uint32_t v = 0;
    EXPECT_EQ(c.ok, parse_number(&p, &v)) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(c.value, v) << c.text;
    EXPECT_STREQ(c.rest, p) << c.text;
  }
}

int parse(std::initializer_list<const char *> args) {
  lkopt_reset();
  static char *words[16];
  int n = 0;
  words[n++] = (char *)"linkra";
  for (const char *a : args) words[n++] = (char *)a;
  return lkopt_parse(n, words);
}

TEST(LkOpt, WordsAndFlags) {
  EXPECT_EQ(2, parse({"-FI", "a.obj", "-R"}));
  EXPECT_TRUE(lkopt.symOnly && lkopt.undefWarn);
  EXPECT_FALSE(lkopt.reloc);  // after the first file everything is an input

  parse({"-C100hR"});
  EXPECT_TRUE(lkopt.binary && lkopt.reloc);
  EXPECT_EQ(0x100u, lkopt.binBase);

  parse({"-Cfoo"});  // no number: base 0, the letters read as options
  EXPECT_TRUE(lkopt.binary);
  EXPECT_EQ(0u, lkopt.binBase);

  parse({"-Ctext=CODE", "-LM", "-X"});
  EXPECT_FALSE(lkopt.binary);
  ASSERT_EQ(2u, vec_size(lkopt.psectClass));
  EXPECT_STREQ("CODE", (const char *)vec_elementAt(lkopt.psectClass, 1));
  EXPECT_TRUE(lkopt.keepSeg && !lkopt.keepReloc && lkopt.noLocals && lkopt.noLabels);

  parse({"-SRI", "-Stext=10"});
  EXPECT_TRUE(lkopt.noSyms && lkopt.reloc && lkopt.undefWarn);
  EXPECT_EQ(1u, vec_size(lkopt.sspecs));

  parse({"-W12", "-Ol.bin", "-Ptext=0,data", "-Pbss", "-H+x.sym", "-VER=a^b#c"});
  EXPECT_EQ(12u, lkopt.pageWidth);
  EXPECT_STREQ("l.bin", lkopt.outName);
  EXPECT_EQ(2u, vec_size(lkopt.pspecs));
  EXPECT_TRUE(lkopt.symDetailed && lkopt.symPlus);
  EXPECT_STREQ("x.sym", lkopt.symName);
  EXPECT_STREQ("a b#c", lkopt.verText);

  parse({"--NORLF", "--udfoo", "-Debug", "-Debug"});  // long words end there
  EXPECT_TRUE(lkopt.norlf);
  EXPECT_FALSE(lkopt.noLabels || lkopt.symOnly);
  EXPECT_EQ(2, lkopt.debug);
}

}  // namespace
