// NYX18 in-line delays: the padding texts, the watchdog form, the limits
// (1274, 1387), the errata NOP in the loop body, and the cycles the emitted
// code takes, counted by running it through a small model of the
// instructions it uses (decfsz 1 or 2, bra 2, nop 1, nop2 2, movlw, movwf,
// movlb, clrwdt and the errata word 1).  The target's delay answers are this
// file's; its print is the line-buffer one of tests/support/cg18print.cpp.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "alert.h"
#include "banking.h"
#include "cgen.h"
#include "cg18test.h"
#include "cgtest.h"
#include "chipinfo.h"
#include "code.h"
#include "codedelay.h"
#include "lex.h"
#include "main.h"
#include "outfile.h"
#include "reg.h"
#include "regmodel.h"
#include "target.h"
#include "tracker.h"
#include "trees.h"
#include "types.h"

/* The target's delay hooks as each case sets them. */
static int gErrata;
static uint32_t gBankCost;
int mach_delayNeedsErrataNop(void) { return gErrata; }
int mach_emitDelayErrataNop(void) {
  if (!gErrata) return 0;
  for (const char *p = "\tdw\t0FFFFh; errata NOP\n"; *p; p++) asmPutc(*p);
  return 1;
}
uint32_t mach_bankSelectCost(void) { return gBankCost; }

namespace {

using cg18test::gMsgs;
const char *autoBlock(void) { return "??_f"; }
uint32_t special(uint32_t n, Node *node, uint32_t match, uint32_t offset) { return emitSpecial(node, n, offset, match); }
const ExpandHooks kHooks = {nullptr, nullptr, nullptr, autoBlock, special, nullptr, nullptr, nullptr, nullptr};

/* Cycles of the emitted code from its first line to its end; -1 when it
** holds an instruction outside the model or does not end.  The lines are
** decoded once, then run. */
int64_t runCycles(const std::string &code) {
  enum Kind { SKIP, ONE, TWO, MOVLW, MOVWF, BRA, DECFSZ };
  struct Insn {
    Kind kind;
    int value;            /* movlw's literal, bra's line, the counter of movwf and decfsz */
    std::string target;   /* bra's label until resolved */
  };
  std::vector<Insn> prog;
  std::map<std::string, int> labels, counters;  /* counter 0 is W */
  counters["wreg,f"] = 0;
  std::istringstream in(code);
  for (std::string l; std::getline(in, l);) {
    if (!l.empty() && l.back() == ':') {
      labels[l.substr(0, l.size() - 1)] = (int)prog.size();
      continue;
    }
    size_t cut = l.find(';');
    if (cut != std::string::npos) l = l.substr(0, cut);
    std::istringstream words(l);
    std::string op, arg;
    words >> op >> arg;
    size_t close = arg.find(')');
    std::string reg = close == std::string::npos ? arg : arg.substr(0, close + 1);
    if (!counters.count(reg)) counters[reg] = (int)counters.size();
    if (op.empty() || op == "asmopt") prog.push_back({SKIP, 0, ""});
    else if (op == "nop" || op == "clrwdt" || op == "movlb" || (op == "dw" && arg == "0FFFFh")) prog.push_back({ONE, 0, ""});
    else if (op == "nop2") prog.push_back({TWO, 0, ""});
    else if (op == "movlw") prog.push_back({MOVLW, atoi(arg.c_str()) & 0xFF, ""});
    else if (op == "movwf") prog.push_back({MOVWF, counters[reg], ""});
    else if (op == "bra") prog.push_back({BRA, 0, arg});
    else if (op == "decfsz") prog.push_back({DECFSZ, counters[reg], ""});
    else return -1;
  }
  for (Insn &i : prog)
    if (i.kind == BRA) {
      if (!labels.count(i.target)) return -1;
      i.value = labels[i.target];
    }
  std::vector<int> file(counters.size() + 1, 0);
  int64_t cycles = 0;
  for (size_t pc = 0; pc < prog.size();) {
    const Insn &i = prog[pc++];
    switch (i.kind) {
    case SKIP: break;
    case ONE: cycles += 1; break;
    case TWO: cycles += 2; break;
    case MOVLW: file[0] = i.value, cycles += 1; break;
    case MOVWF: file[i.value] = file[0], cycles += 1; break;
    case BRA: pc = (size_t)i.value, cycles += 2; break;
    case DECFSZ:
      file[i.value] = (file[i.value] - 1) & 0xFF;
      if (file[i.value] == 0) pc++, cycles += 2;
      else cycles += 1;
      break;
    }
    if (cycles > 60000000) return -1;
  }
  return cycles;
}

class Nyx18Delay : public cg18test::CodeTest {
 protected:
  void SetUp() override {
    cgtest::freshModules();
    cg18test::freshSelection();
    special_reset();
    madeUpDevice(false, true);
    openOutput();
    gOut.write = cg18test::writeToOutput;
    gExpand.hooks = &kHooks;
    gErrata = 0;
    gBankCost = 0;
    gLocalBank = BANK_ACCESS;
    cg18test::captureMessages();
  }
  void TearDown() override {
    cgen_outReset();
    cgen_expandReset();
    closeOutput();
  }
  /* The call's argument: an assignment of the count to the parameter, with
  ** a temporary for the outer counters. */
  Node *arg(int64_t c) {
    Node *n = newNode();
    n->t_op = O_ASSIGN;
    n->t_type = gTypes.tUlong;
    n->t_left = newNode();
    n->t_left->t_op = O_REG;
    n->t_right = newTypedConst(c, gTypes.tUlong);
    n->t_nmatch = 1;
    n->t_alloc[0] = nyx18_regModel.tempreg;
    return n;
  }
  std::string delay(int64_t c, int wdt = 0) {
    /* The selection the bank cost stands for is the one the code makes. */
    bank_reset();
    tracker::gKnown = tracker::gOnes = 0;
    gLocalBank = gBankCost ? 2 : BANK_ACCESS;
    cgen_expandReset();  /* the loop label is u17 */
    gExpand.hooks = &kHooks;
    emitDelay(arg(c), 0, wdt);
    fflush(out.fp);
    std::string s(buf + mark, len - mark);
    mark = len;
    return s;
  }
};

TEST_F(Nyx18Delay, ShortDelaysArePadding) {
  const std::string open = "\tasmopt push\n\tasmopt off\n", close = "\tasmopt pop\n";
  const std::string two = "\tnop2\t;2 cycle nop\n";
  struct {
    int64_t c;
    int wdt;
    std::string body;
  } rows[] = {
      {0, 0, ""},
      {1, 0, "\tnop\n"},
      {2, 0, two},
      {7, 0, two + two + two + "\tnop\n"},
      {3, 1, "\tclrwdt\n\tnop\t;2 cycle nop\n\tclrwdt\n"},
  };
  for (auto &r : rows) EXPECT_EQ(open + r.body + close, delay(r.c, r.wdt)) << r.c;
  EXPECT_EQ("", gMsgs);
}

TEST_F(Nyx18Delay, Limits) {
  EXPECT_NE("", delay(50463240));
  EXPECT_EQ("", gMsgs);
  EXPECT_EQ("", delay(50463241));
  EXPECT_NE(std::string::npos, gMsgs.find("(1274)")) << gMsgs;
  EXPECT_NE(std::string::npos, gMsgs.find("50463240")) << gMsgs;
  /* Not a constant: one report, the empty asmopt block each time. */
  gMsgs.clear();
  for (int i = 0; i < 2; i++) {
    Node *a = arg(0);
    a->t_right = newNode();
    a->t_right->t_op = O_REG;
    emitDelay(a, 0, 0);
  }
  fflush(out.fp);
  EXPECT_EQ("\tasmopt push\n\tasmopt off\n\tasmopt pop\n\tasmopt push\n\tasmopt off\n\tasmopt pop\n",
            std::string(buf + mark, len - mark));
  mark = len;
  EXPECT_NE(std::string::npos, gMsgs.find("(1387)")) << gMsgs;
  EXPECT_EQ(gMsgs.find("(1387)"), gMsgs.rfind("(1387)")) << gMsgs;
  /* Suppressed output: nothing at all. */
  gMsgs.clear();
  suppress_output = 1;
  EXPECT_EQ("", delay(50463241));
  EXPECT_EQ("", gMsgs);
}

TEST_F(Nyx18Delay, LoopForms) {
  /* One loop in W, no counter stored; two loops store the middle count. */
  std::string one = delay(9);
  EXPECT_EQ(std::string::npos, one.find("movwf")) << one;
  EXPECT_NE(std::string::npos, one.find("\tmovlw\t3\nu17:\n\tdecfsz\twreg,f\n\tbra\tu17\n")) << one;
  std::string two = delay(1793);
  EXPECT_NE(std::string::npos, two.find("\tmovwf\t(??_f+0+0)")) << two;
  EXPECT_NE(std::string::npos, two.find("\tdecfsz\t(??_f+0+0)")) << two;
  gErrata = 1;
  std::string body = delay(100);
  EXPECT_NE(std::string::npos, body.find("u17:\n\tdw\t0FFFFh; errata NOP\n\tdecfsz")) << body;
}

/* E70 and E71 expand the delay of their node, the plain and the watchdog one. */
TEST_F(Nyx18Delay, ExtraspecialsCallTheDelay) {
  std::string plain = delay(300), wdt = delay(300, 1);
  for (auto [n, want] : {std::pair<uint32_t, std::string>{70, plain}, {71, wdt}}) {
    cgen_expandReset();
    gExpand.hooks = &kHooks;
    EXPECT_EQ(5u, emitSpecial(arg(300), n, 5, 0));
    fflush(out.fp);
    EXPECT_EQ(want, std::string(buf + mark, len - mark)) << n;
    mark = len;
  }
  EXPECT_NE(plain, wdt);
}

/* Every depth and its boundaries, with each filler and hook setting: the
** code takes exactly the cycles asked for. */
TEST_F(Nyx18Delay, CyclesAreExact) {
  const int64_t counts[] = {0, 1, 2, 7, 8, 9, 10, 11, 769, 770, 771, 772, 1279, 1280, 1281, 1792, 1793, 1794,
                            2048, 197122, 197123, 197124, 197125, 197126, 197127, 197128, 262658, 1000000};
  for (int errata : {0, 1})
    for (int wdt : {0, 1})
      for (uint32_t cost : {0u, 1u})
        for (int64_t c : counts) {
          gErrata = errata;
          gBankCost = cost;
          EXPECT_EQ(c, runCycles(delay(c, wdt))) << "c " << c << " errata " << errata << " wdt " << wdt << " bank " << cost;
        }
  gBankCost = 1;
  EXPECT_EQ(50463240, runCycles(delay(50463240)));
}

}  // namespace
