// Procedural abstraction on NYX18: the node hash, which nodes may be taken,
// and the outlining of a block repeated in three function psects with the
// settings and sequences that leave the code alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "as18test.h"
#include "code.h"
#include "main.h"
#include "nodes.h"
#include "pa.h"
#include "pa18.h"
#include "sfr.h"
#include "vector.h"

namespace {

// Fresh state with -O; the text parsed into psects.
void parse18(const std::string &text) {
  as18test::start(as18test::Options{});
  code_reset();
  pa_reset();
  asnyx18_reset();
  gCode18.optimize = 1;
  sfr_reset();
  sfr_init(util_findChip("NYX18ZQT1"));
  as18test::parseMore(text);
}

OpNode *firstOf(const char *psect, uint32_t type) {
  for (OpNode *n : as18test::nodesOf(sym_lookup(psect, SYM_PSECT)))
    if (n->op_type == type) return n;
  return nullptr;
}

const char *const kBlock5 = "movlw 1\nmovwf 0x21,c\nmovlw 2\nmovwf 0x22,c\nincf 0x23,f,c\n";

// Three function psects text1..text3: a label, their own first instruction,
// the block, then their own last instruction and a return (or only the
// return).
std::string program(const std::string &block, int ownTail = 1) {
  std::string s;
  for (int f = 1; f <= 3; f++) {
    std::string n = std::to_string(f);
    s += "psect text" + n + ",class=CODE\n_f" + n + ":\nmovwf 0x7" + n + ",c\n" + block;
    s += ownTail ? "movwf 0x5" + n + ",c\nreturn\n" : "return\n";
  }
  return s;
}

struct Outcome {
  uint64_t before = 0, after = 0;
  int procedures = 0, ends = 0, calls = 0, gotos = 0, returns = 0;
  std::string procedure;   // the last "PL" label's name
};

// The psects text1..3 through the driver's abstraction step.
Outcome abstract() {
  Outcome o;
  Vector *common = vec_new(), *code = vec_new();
  for (int f = 1; f <= 3; f++) {
    AsmSymbol *p = sym_lookup(("text" + std::to_string(f)).c_str(), SYM_PSECT);
    size_psect(p);
    o.before += p->s_psect.p_top;
    vec_add(common, p);
    vec_add(code, p);
  }
  pa18_run(common, nullptr, code);
  for (uint32_t k = 0; k < vec_size(code); k++) {
    AsmSymbol *p = (AsmSymbol *)vec_elementAt(code, k);
    if (!list_isEmpty(p->s_psect.p_node)) size_psect(p);
    o.after += p->s_psect.p_top;
    for (OpNode *n : as18test::nodesOf(p)) {
      std::string label = n->op_type == OPT_LABEL ? n->op_label->s_name : "";
      if (label.rfind("PL", 0) == 0) {
        o.procedures++;
        o.procedure = label;
      }
      o.ends += label.rfind("__end_ofPL", 0) == 0;
      int viaPa = n->op_trailing != nullptr && std::string(n->op_trailing) == ";call to abstracted procedure";
      o.calls += n->op_type == TK_CALL && n->op_subop == 0xEC00 && viaPa;
      o.gotos += n->op_type == TK_GOTO && n->op_subop == 0xEF00 && viaPa;
      o.returns += n->op_type == TK_RETURN;
    }
  }
  vec_destroy(common);
  vec_destroy(code);
  return o;
}

}  // namespace

TEST(As18Pa, TextHashOmitsTheFinalInversion) {
  EXPECT_EQ(pa_crc32(0xFFFFFFFFu, "123456789", 9), 0x340BC6D9u);
}

// Skips and in-psect gotos hash by family, opcode and byte distance; a bra
// by its text.
TEST(As18Pa, NodeHash) {
  struct Case {
    const char *source;
    uint32_t type;
    uint32_t distance;   // 0: hashed by text; ~0: the laid-out distance to L
  } cases[] = {
      {"btfsc 0x20,3,c\nmovff 0x30,0x31\nmovwf 0x22,c\n", TK_BITSKIP, 6},
      {"decfsz 0x20,f,c\nmovwf 0x22,c\nmovwf 0x23,c\n", TK_DECSKIP, 4},
      {"goto L\nmovff 0x30,0x31\nL: movwf 0x23,c\n", TK_GOTO, ~0u},
      {"bra L\nmovwf 0x22,c\nL: movwf 0x23,c\n", TK_BRA, 0},
  };
  for (const Case &c : cases) {
    parse18(std::string("psect text1,class=CODE\n") + c.source);
    AsmSymbol *p = sym_lookup("text1", SYM_PSECT);
    size_psect(p);
    OpNode *n = firstOf("text1", c.type);
    ASSERT_NE(n, nullptr) << c.source;
    uint32_t distance = c.distance != ~0u ? c.distance : sym_find("L")->s_label->op_address - n->op_address;
    const char *text = pa_targetParams.text(n);
    uint32_t want = c.distance != 0 ? (c.type << 8) | ((uint32_t)n->op_subop << 16) | distance
                                    : pa_crc32(0xFFFFFFFFu, text, strlen(text));
    EXPECT_EQ(pa_hashNode(n, text), want) << c.source;
  }
  // btfsc: family 281, opcode 0xB000, 6 bytes.
  parse18(std::string("psect text1,class=CODE\n") + cases[0].source);
  size_psect(sym_lookup("text1", SYM_PSECT));
  OpNode *b = firstOf("text1", TK_BITSKIP);
  EXPECT_EQ(pa_hashNode(b, pa_targetParams.text(b)), 0xB0011906u);
}

TEST(As18Pa, WhichNodesMayBeTaken) {
  struct Case {
    const char *psect, *insn;
    uint32_t type;
    int may;
  } cases[] = {
      {"text1,class=CODE", "movwf 0x21,c", TK_MOVWF, 1},
      {"text1,class=CODE", "push", TK_PUSHPOP, 0},
      {"text1,class=CODE", "rcall L\nL:", TK_RCALL, 0},
      {"text1,class=CODE", "call L\nL:", TK_CALL, 0},
      {"text1,class=CODE", "nop", TK_INHERENT, 0},
      {"text1,class=CODE", "movwf 0x21,c ;volsfr", TK_MOVWF, 0},
      {"swtext1,class=CODE", "movwf 0x21,c", TK_MOVWF, 0},
      {"text1,class=DATA", "movwf 0x21,c", TK_MOVWF, 0},
      {"code1,class=CODE", "movwf 0x21,c", TK_MOVWF, 0},
  };
  for (const Case &c : cases) {
    parse18(std::string("psect ") + c.psect + "\n" + c.insn + "\n");
    std::string name(c.psect, strcspn(c.psect, ","));
    OpNode *n = firstOf(name.c_str(), c.type);
    ASSERT_NE(n, nullptr) << c.insn;
    EXPECT_EQ(pa18_mayAbstract(n), c.may) << c.psect << " " << c.insn;
  }
  // A return-address register is never named in a procedure, nor is
  // anything taken without -O.
  parse18("psect text1,class=CODE\nmovwf " + std::to_string(sfr_address(3)) + ",c\nmovwf 0x21,c\n");
  std::vector<OpNode *> n = as18test::nodesOf(sym_lookup("text1", SYM_PSECT));
  EXPECT_EQ(pa18_mayAbstract(n[0]), 0);
  EXPECT_EQ(pa18_mayAbstract(n[1]), 1);
  gCode18.optimize = 0;
  EXPECT_EQ(pa18_mayAbstract(n[1]), 0);
}

TEST(As18Pa, RepeatedBlockBecomesOneProcedure) {
  parse18(program(kBlock5));
  gAsnyx18.goalSpace = 1;
  Outcome o = abstract();
  EXPECT_EQ(o.procedures, 1);
  EXPECT_EQ(o.ends, 1);
  EXPECT_EQ(o.calls, 3);
  // The three returns of the functions and the one appended.
  EXPECT_EQ(o.returns, 4);
  EXPECT_LT(o.after, o.before);
  // The procedure: its label, the body, the return, its end label.
  AsmSymbol *pl = sym_find(o.procedure.c_str());
  ASSERT_NE(pl, nullptr);
  ASSERT_NE(pl->s_label, nullptr);
  std::vector<uint32_t> body;
  for (OpNode *n = pl->s_label->op_next; n != nullptr && n->op_type != OPT_LABEL; n = op_nextReal(n))
    body.push_back(n->op_type);
  EXPECT_EQ(body, (std::vector<uint32_t>{TK_MOVLW, TK_MOVWF, TK_MOVLW, TK_MOVWF, TK_INCDEC, TK_RETURN}));
  EXPECT_NE(sym_find(("__end_of" + o.procedure).c_str()), nullptr);
}

TEST(As18Pa, SequenceEndingInReturnIsReachedByGoto) {
  parse18(program(kBlock5, 0));
  gAsnyx18.goalSpace = 1;
  Outcome o = abstract();
  // The block and the return are one sequence: entered by goto, no return added.
  EXPECT_EQ(o.gotos, 3);
  EXPECT_EQ(o.calls, 0);
  EXPECT_EQ(o.returns, 1);
}

TEST(As18Pa, SettingsAndShortSequencesLeaveTheCode) {
  struct Case {
    const char *what;
    int debug, noPa;
    uint32_t errata;
    const char *block;
  } cases[] = {
      {"space,debug", 1, 0, 0, kBlock5},
      {"errata 1", 0, 0, 1, kBlock5},
      {"errata 16", 0, 0, 16, kBlock5},
      {"-no_pa", 0, 1, 0, kBlock5},
      {"three 2-byte instructions", 0, 0, 0, "movlw 1\nmovwf 0x21,c\nincf 0x23,f,c\n"},
  };
  for (const Case &c : cases) {
    parse18(program(c.block));
    gAsnyx18.goalSpace = 1;
    gAsnyx18.goalDebug = c.debug;
    gAsnyx18.noPa = c.noPa;
    gCode18.errata = c.errata;
    Outcome o = abstract();
    EXPECT_EQ(o.procedures, 0) << c.what;
    EXPECT_EQ(o.after, o.before) << c.what;
  }
}

TEST(As18Pa, CoveragePsectsByName) {
  struct Case {
    const char *psect;
    int coverage;
  } cases[] = {
      {"codecov_info,class=CODE", 1},
      {"codecov_info_hdr,class=CODE", 1},
      {"codecov_info,local,class=CODE", 0},
      {"codecov_infox,class=CODE", 0},
  };
  for (const Case &c : cases) {
    parse18(std::string("psect ") + c.psect + "\nmovwf 0x21,c\n");
    std::string name(c.psect, strcspn(c.psect, ","));
    EXPECT_EQ(ccov_checkPsect(sym_lookup(name.c_str(), SYM_PSECT)), c.coverage) << c.psect;
    EXPECT_EQ(ccov_infoSeen(), c.coverage) << c.psect;
  }
  // Once seen, the flag stays.
  parse18("psect codecov_info,class=CODE\nmovwf 0x21,c\npsect text1,class=CODE\nmovwf 0x21,c\n");
  ccov_checkPsect(sym_lookup("codecov_info", SYM_PSECT));
  EXPECT_EQ(ccov_checkPsect(sym_lookup("text1", SYM_PSECT)), 0);
  EXPECT_EQ(ccov_infoSeen(), 1);
}
