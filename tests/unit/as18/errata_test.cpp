// The errata NOPs: after jump targets, returns and entry labels, the skip
// repairs, the count with a NOP already written, and the symbol holding it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "as18test.h"
#include "errata.h"
#include "nodewords.h"
#include "nodes.h"
#include "vector.h"

namespace {

std::string run(const std::string &source, uint32_t *count = nullptr) {
  as18test::parse("psect text,class=CODE\n" + source);
  errata_reset();
  Vector *code = vec_new();
  AsmSymbol *text = sym_lookup("text", SYM_PSECT);
  vec_add(code, text);
  errata_run(code, "t.obj");
  vec_destroy(code);
  if (count != nullptr) *count = gErrata.count;
  return nodewords::words(text);
}

}  // namespace

TEST(As18Errata, NopsAndSkipRepairs) {
  struct Case {
    const char *source, *want;
  } cases[] = {
      // A jump target: one NOP, whatever the number of jumps.
      {"goto L\nmovwf 0x20,c\nL: movf 0x21,w,c\ngoto L\n",
       "goto L / movwf / L: / NOP / movf / goto L"},
      // The skipped instruction moved behind the NOP: inverted over a bra.
      {"btfsc 0x22,3,c\nL: incf 0x21,f,c\nmovwf 0x23,c\nbra $\ngoto L\n",
       "btfss / bra G1 / L: / NOP / incf / G1: / movwf / bra / goto L"},
      {"decfsz 0x22,f,c\nL: incf 0x21,f,c\nmovwf 0x23,c\nbra $\ngoto L\n",
       "dcfsnz / bra G1 / L: / NOP / incf / G1: / movwf / bra / goto L"},
      {"infsnz 0x22,f,c\nL: incf 0x21,f,c\nmovwf 0x23,c\nbra $\ngoto L\n",
       "incfsz / bra G1 / L: / NOP / incf / G1: / movwf / bra / goto L"},
      // No inverse: two bras.
      {"cpfseq 0x22,c\nL: incf 0x24,f,c\nmovwf 0x25,c\nbra $\ngoto L\n",
       "cpfseq / bra G1 / bra G2 / L: / NOP / G1: / incf / G2: / movwf / bra / goto L"},
      // After a return (at the list's end too); a NOP written counts.
      {"movwf 0x20,c\nreturn\nmovwf 0x21,c\nretlw 3\n", "movwf / return / NOP / movwf / retlw / NOP"},
      {"return\ndw 0xFFFF\nmovwf 0x21,c\n", "return / NOP / movwf"},
      // An entry label nothing here jumps to; at the end of the list nothing.
      {"global _f\n_f: movwf 0x20,c\n", "_f: / NOP / movwf"},
      {"movwf 0x20,c\nglobal _g\n_g:\n", "movwf / _g:"},
  };
  for (const Case &c : cases) EXPECT_EQ(run(c.source), c.want) << c.source;
}

TEST(As18Errata, CountAndSymbol) {
  // Three jump targets (JA, JB and the function _f), one return, one entry.
  uint32_t count = 0;
  std::string w = run("global _main, _f\n_main: movlw 1\ngoto JA\nmovwf 0x20,c\nJA: movwf 0x21,c\ngoto JB\n"
                      "movwf 0x22,c\nJB: call _f\nbra $\n_f: movwf 0x23,c\nreturn\n",
                      &count);
  EXPECT_EQ(count, 5u) << w;
  AsmSymbol *s = sym_find("__cntErrataNOP_t.obj");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->s_value.v_rtype, AV_CONST);
  EXPECT_EQ(s->s_value.v_offs, 5);
  EXPECT_TRUE(s->s_flags & SF_GLOBAL);
  // A backward jump's NOP counts as well as a forward one's.
  run("L: movwf 0x20,c\nbra $\ngoto L\n", &count);
  EXPECT_EQ(count, 1u);
}
