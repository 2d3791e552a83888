// The layout and encoder together under the settings the driver passes
// them (-O, -no_trans, -no_bra, -InfiniStack): each case assembles a source
// and compares the words of its TEXT records and the messages.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "astarget.h"
#include "astest.h"
#include "code.h"
#include "emobj.h"
#include "objout.h"
#include "optim.h"
#include "vector.h"

namespace {

struct Assembled {
  std::string words;            /* the TEXT data of text0 as words "1803 3201" */
  std::vector<int> messages;
  std::vector<std::vector<uint8_t>> records;
};

std::vector<std::vector<uint8_t>> readRecords(FILE *f) {
  fflush(f);
  rewind(f);
  std::vector<std::vector<uint8_t>> out;
  int lo, hi;
  while ((lo = fgetc(f)) != EOF && (hi = fgetc(f)) != EOF) {
    uint32_t len = (uint32_t)lo | (uint32_t)hi << 8;
    std::vector<uint8_t> r = {(uint8_t)lo, (uint8_t)hi};
    for (uint32_t i = 0; i < len + 1; i++) r.push_back((uint8_t)fgetc(f));
    out.push_back(r);
  }
  return out;
}

void layoutAll(void) {
  for (uint32_t k = 0; k < vec_size(gSym.psects); k++) {
    PsectList *l = (PsectList *)vec_elementAt(gSym.psects, k);
    if (l->pl_psect != nullptr) size_psect(l->pl_psect);
  }
}

// Lays out every psect as the driver does (edit, when given, changes the
// nodes in between) and writes the object.
Assembled assemble(const char *device, const CodeState &settings, const std::string &source,
                   void (*edit)(std::vector<OpNode *> &) = nullptr) {
  std::vector<OpNode *> nodes = astest::parseText("psect text0,class=CODE,delta=2\n" + source + "\n", device);
  gCode = settings;
  obj_reset();
  if (edit != nullptr) edit(nodes);
  layoutAll();
  // The driver's table of temporary labels, filled in output order.
  tlab_reset();
  for (uint32_t k = 0; k < vec_size(gSym.psects); k++) {
    PsectList *l = (PsectList *)vec_elementAt(gSym.psects, k);
    if (l->pl_psect == nullptr) continue;
    for (OpNode *op = list_first(l); op != nullptr; op = op_nextReal(op))
      if (op->op_type == OPT_TLABEL) tlab_define(op->op_tlabel, op);
  }
  FILE *f = tmpfile();
  obj_write(f, dev_name());
  Assembled a;
  a.records = readRecords(f);
  fclose(f);
  for (const auto &r : a.records) {
    if (r[2] != OBJ_TEXT) continue;
    size_t at = 3 + 4;
    std::string name;
    while (r[at] != 0) name += (char)r[at++];
    if (name != "text0") continue;
    for (at++; at + 1 < r.size(); at += 2) {
      char w[8];
      snprintf(w, sizeof w, "%s%02x%02x", a.words.empty() ? "" : " ", r[at + 1], r[at]);
      a.words += w;
    }
  }
  a.messages = astest::numbers();
  return a;
}

CodeState with(int optimize, int noTrans, int noBra, int infiniStack) {
  CodeState s{};
  s.optimize = optimize;
  s.noTrans = noTrans;
  s.noBra = noBra;
  s.infiniStack = infiniStack;
  return s;
}

struct Case {
  const char *device;
  CodeState settings;
  const char *source, *words;
  std::vector<int> messages;
};

}  // namespace

TEST(AsEncode, SettingsAndPageDecisions) {
  const CodeState plain = with(0, 0, 0, 0), opt = with(1, 0, 0, 0), trans = with(0, 1, 0, 0),
                  noBra = with(0, 0, 1, 0), infini = with(0, 0, 0, 1);
  CodeState noGotoBits = plain;
  noGotoBits.noGotoBits = 1;
  const Case cases[] = {
      // -InfiniStack: steps of 31, the rest, the restore of MOVIW/MOVWI,
      // and the two branches that lead a taken skip over the expansion.
      {"NYX16ZQ01", infini, "addfsr 0,40", "311f 3109", {}},
      {"NYX16ZQ01", infini, "addfsr 1,-62", "3161 3161", {}},
      {"NYX16ZQ01", infini, "moviw 40[fsr0]", "311f 3f09 3121", {}},
      {"NYX16ZQ01", infini, "movwi -40[fsr1]", "3161 3ff7 315f", {}},
      {"NYX16ZQ01", infini, "btfsc 3,0\naddfsr 0,40", "1803 3201 3202 311f 3109", {}},
      {"NYX16ZQ01", infini, "btfss 3,0\nmoviw 100[fsr1]\nL: nop", "1c03 3201 3207 315f 315f 315f 3f47 3161 3161 3161 0000", {}},
      {"NYX16ZQ01", infini, "addfsr 0,-32", "3120", {}},
      {"NYX16ZQ01", plain, "addfsr 0,40", "3128", {1339}},
      // BRA only on the enhanced cores without -no_bra and without -O;
      // otherwise a GOTO with its page selection.
      {"NYX16ZQ01", noBra, "bra 1", "3180 2801", {}},
      {"NYX16ZQ01", opt, "bra 1", "3180 2801", {}},
      {"NYX16ZQ01", plain, "L: bra L\nbra L", "33ff 33fe", {}},
      {"NYX16ZQ01", noBra, "L: nop2\ngoto L", "2800 2800", {}},
      // -no_trans: a GOTO into its own psect keeps both selections.
      {"NYX14ZQ01", trans, "L: goto L\nnop", "120a 118a 2800 120a 118a 0000", {}},
      {"NYX14ZQ01", plain, "L: goto L\nnop", "2800 0000", {}},
      {"NYX14ZQ01", noGotoBits, "extrn e\ngoto e\nljmp e", "2800 120a 118a 2800", {}},
      // Temporary labels of the jump's own psect are local too.
      {"NYX14ZQ01", plain, "1: goto 1b\ngoto 2f\n2: nop", "2800 2800 0000", {}},
      // LCALL: both selections without -O; with -O a call into its own
      // psect followed by a return keeps none, an external call both.
      {"NYX14ZQ01", plain, "L: nop\nlcall L\nreturn", "0000 120a 118a 2000 120a 118a 0008", {}},
      {"NYX14ZQ01", opt, "L: nop\nlcall L\nreturn", "0000 2000 0008", {}},
      {"NYX14ZQ01", opt, "extrn e\nlcall e\nreturn", "120a 118a 2000 120a 118a 0008", {}},
      {"NYX14ZQ01", trans, "L: lcall L", "120a 118a 2000 120a 118a", {}},
      // The 12-bit cores restore the page after every call.
      {"NYX12ZQ03", opt, "L: nop\nlcall L\nreturn", "0000 0900 04c3 04a3 001e", {}},
      // PAGESEL with -O: dropped when nothing reads the page register
      // before the return, kept when a call follows.
      {"NYX14ZQ01", opt, "pagesel 0x800\nreturn", "0008", {}},
      {"NYX14ZQ01", opt, "pagesel 0x800\ncall 0x10\nreturn", "120a 158a 2010 0008", {}},
      {"NYX16ZQ01", opt, "pagesel 0x800\nreturn", "3188 0008", {}},
      // A skip guarding a far jump selects the target's page before the
      // skip; the jump itself is one word.
      {"NYX14ZQ01", plain, "extrn e\nbtfsc 3,0\ngoto e\nreturn", "120a 118a 1803 2800 0008", {}},
      {"NYX14ZQ01", plain, "L: btfsc 3,0\ngoto L\nreturn", "1803 2800 0008", {}},
  };
  for (const Case &c : cases) {
    Assembled a = assemble(c.device, c.settings, c.source);
    EXPECT_EQ(a.words, c.words) << c.device << ": " << c.source;
    EXPECT_EQ(a.messages, c.messages) << c.device << ": " << c.source;
  }
}

TEST(AsEncode, BrwUnderTheBranchErrataOptionIsFatal) {
  EXPECT_EXIT(
      assemble("NYX16ZQ01", with(0, 0, 1, 0), "brw"),
      [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }, "");
}

TEST(AsEncode, OperatorsNeitherSideKnowsKeepOneWord) {
  // A kind the layout does not know is 813 and one word; the encoder then
  // reports 812 and writes a zero word, so the addresses after it hold.
  Assembled a = assemble("NYX14ZQ01", with(0, 0, 0, 0), "nop\nmovlw 1",
                         [](std::vector<OpNode *> &n) { n[0]->op_type = TK_PUBLIC; });
  EXPECT_EQ(a.words, "0000 3001");
  EXPECT_EQ(a.messages, (std::vector<int>{813, 812}));
  // An addressing mode MOVIW does not have.
  a = assemble("NYX16ZQ01", with(0, 0, 0, 0), "moviw ++fsr0\nnop",
               [](std::vector<OpNode *> &n) { n[0]->op_1.kind = OK_LITERAL; });
  EXPECT_EQ(a.words, "0000 0000");
  EXPECT_EQ(a.messages, (std::vector<int>{809}));
}

TEST(AsEncode, PhaseErrorWhenTheLayoutDisagrees) {
  astest::parseText("psect text0,class=CODE,delta=2\nnop\nL: nop\nnop\n", "NYX14ZQ01");
  code_reset();
  obj_reset();
  layoutAll();
  sym_lookup("L", SYM_ORDINARY)->s_label->op_address += 2;
  FILE *f = tmpfile();
  obj_write(f, dev_name());
  fclose(f);
  EXPECT_EQ(astest::numbers(), (std::vector<int>{840}));
}
