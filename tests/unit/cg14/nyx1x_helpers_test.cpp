// The NYX12/NYX14 sequences behind the escapes, as the expander writes
// them for hand-matched operands: pointer stores by source class and
// access forms, initialiser bytes, the FSR1 copy loop, the link-time
// constant test, and frame operands with their bank.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "alert.h"
#include "bitset.h"
#include "banking.h"
#include "cgen.h"
#include "cgrows.h"
#include "chip.h"
#include "chipinfo.h"
#include "code.h"
#include "codehelp.h"
#include "coderegs.h"
#include "interrupts.h"
#include "lex.h"
#include "main.h"
#include "optimfunc.h"
#include "pending.h"
#include "psects.h"
#include "ptrflags.h"
#include "reg.h"
#include "regmodel.h"
#include "spaces.h"
#include "escapes.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"

namespace {

std::string gText, gMsgs;
void captureText(const char *text, uint32_t length) { gText.append(text, length); }
void captureMessage(const char *line) { gMsgs += line; }

/* E<n> writes its number and operand, so the texts show where each went. */
uint32_t showSpecial(uint32_t n, Node *node, uint32_t match, uint32_t offset) {
  (void)match;
  asmPrintf("<E%u:%s>", n, node != nullptr && node->t_sym != nullptr ? node->t_sym->s_basename : "?");
  return offset;
}
const ExpandHooks kHooks = {.special = showSpecial, .regOperand = emitRegOperand, .stackOperand = emitStackOperand};

/* Pointer-target flags of the sources. */
enum : uint32_t { F_CODEM = 2, F_NULL = 5, F_COMMON = 12 };

class Nyx1xHelpers : public ::testing::Test {
 protected:
  cgrows::RowTable rows;
  int16_t symRow = 0, convRow = -1, chainRow = -1;
  Type ptr1{}, ptr2{};
  std::deque<Symbol> syms;

  void SetUp() override {
    gTypes.longlong = &gCg.longlong;
    types_init();
    reg_setModel(&nyx1x_regModel);
    cgen_outReset();
    cgen_expandReset();
    nyx1x_codeReset();
    nyx1x_bankingReset();
    nyx1x_helpReset();
    bankState_forget(~0ull);
    gOut.write = captureText;
    gExpand.hooks = &kHooks;
    gText.clear();
    gMsgs.clear();
    alert_setOutputHook(captureMessage);
    ptrflags_reset();
    ptrflags_initCount(4);
    symRow = rows.add(PatternRow{}, {"S"});
    for (Type *t : {&ptr1, &ptr2}) {
      t->t_item = T_PTR;
      t->t_base = gTypes.tUchar;
    }
    ptr1.t_size = 1;
    ptr2.t_size = 2;
  }
  void TearDown() override {
    alert_setOutputHook(nullptr);
    if (gCg.chip != nullptr) chip_free(gCg.chip);
    gCg.chip = nullptr;
    gLex.curFunc = nullptr;
    gInt.intlevel = 0;
    gNyx1xPsect.pending = nullptr;
    gStmt.table = nullptr;
    suppress_output = 0;
    ptrflags_reset();
    cgen_expandReset();
    bankState_forget(~0ull);
  }
  void device(const char *name) {
    if (gCg.chip != nullptr) chip_free(gCg.chip);
    gCg.chip = chip_find(ORVIK_SOURCE_DIR "/data/dat/nyxc.ini", name);
    ASSERT_NE(gCg.chip, nullptr) << name;
    nyx1x_setupBanks();
  }
  static Node *mk(uint32_t op, Type *t, Node *l = nullptr, Node *r = nullptr) {
    return cgrows::node(op, t, l, r);
  }
  /* A named operand matched by a row that writes its symbol; reg is the
  ** register its G names. */
  Node *operand(const char *name, Type *t, uint32_t reg = 0) {
    Symbol &s = syms.emplace_back();
    s.s_basename = s.s_lexname = name;
    s.s_type = t;
    Node *n = mk(O_ID, t);
    n->t_sym = &s;
    n->t_rows[0] = symRow;
    n->t_nmatch = 1;
    n->t_ret[0] = reg;
    return n;
  }
  /* A source pointer reaching what the flags say (0 ends the list). */
  Node *source(Type *t, const std::vector<uint32_t> &flags, uint32_t bank = ~0u) {
    Node *n = operand("_s", t, 79);
    n->t_point = pointNodeNew();
    for (uint32_t f : flags) ptr_addFlag(n->t_point, f);
    if (bank != ~0u) ptr_addBankFlag(n->t_point, bank);
    return n;
  }
  /* The text so far, its last line ended as the template's line end
  ** would end it. */
  /* The conversion of a source to two bytes, matched by a row that
  ** writes its operand, in the source's register. */
  Node *widened(Node *s) {
    if (convRow < 0) convRow = rows.add(PatternRow{}, {"L"});
    Node *n = mk(O_CONV, &ptr2, s);
    n->t_sym = s->t_sym;
    n->t_rows[0] = convRow;
    n->t_nmatch = 1;
    n->t_ret[0] = s->t_ret[0];
    return n;
  }
  Node *chained(Node *n) {
    if (chainRow < 0) chainRow = rows.add(PatternRow{}, {});
    n->t_rows[n->t_nmatch++] = chainRow;
    return n;
  }
  std::string take() {
    if (gOut.len > 0) asmEndLine();
    gExpand.tabDone = 0;
    std::string t = gText;
    gText.clear();
    return t;
  }
};

/* The source classes of a one-byte pointer widened to two bytes. */
enum SourceKind { PROGRAM, STRING, ADDRESS, DATA_NULL, DATA, COMMON_ONLY, OTHER };

TEST_F(Nyx1xHelpers, PointerStoreWidened) {
  struct {
    const char *device;
    SourceKind source;
    uint32_t type, kind;
    const char *text;
  } cases[] = {
      // Program memory: the high byte 0x80, kept 0 for a null pointer
      // unless the source is an address.
      {"NYX14ZQ01", PROGRAM, 1, 1,
       "\tmovf\t_s,w\n\tmovwf\t_d\n\tmovlw\t0\n\tbtfss\tstatus,2\n\tmovlw\t080h\n\tmovwf\t_d+1\n"},
      {"NYX14ZQ01", STRING, 1, 1, "\tmovf\t_s,w\n\tmovwf\t_d\n\tmovlw\t080h\n\tmovwf\t_d+1\n"},
      {"NYX14ZQ01", ADDRESS, 1, 1, "\tmovf\t_s,w\n\tmovwf\t_d\n\tmovlw\t080h\n\tmovwf\t_d+1\n"},
      {"NYX16ZQ01", PROGRAM, 2, 2,
       "\tmoviw\t[_s]fsr1\n\tmovwi\t[_d]fsr0\n\tmovlw\t0h\n\tbtfss\tstatus,2\n\tmovlw\t080h\n\tmovwi\t[_d+1]fsr0\n"},
      {"NYX16ZQ01", PROGRAM, 3, 3,
       "\tmoviw\t[0]fsr1\n\tmovwi\t[0]fsr0\n\tmovlw\t0h\n\tbtfss\tstatus,2\n\tmovlw\t080h\n\tmovwi\t[1]fsr0\n"},
      {"NYX14ZQ01", STRING, 4, 4,
       "\tmovf\t_s,w\n\tmovwf\t_d\n\tmovlw\t0h\n\tbtfss\tstatus,2\n\tmovlw\t080h\n\tincf\tfsr0,f\n\tmovwf\t_d\n"
       "\tdecf\tfsr0,f\n"},
      // Data memory: the bank bits of escape 52; a maybe-null source is
      // reloaded and tested first, so that null stores W = 0.
      {"NYX14ZQ01", DATA_NULL, 1, 1,
       "\tmovf\t_s,w\n\tmovwf\t_d\n\tmovf\t_s,w\n\tandlw\t0xff\n\t\tskipz\n\tmovlw\t<E52:_s>\n\tmovwf\t_d+1\n"},
      {"NYX16ZQ01", DATA_NULL, 2, 2,
       "\tmoviw\t[_s]fsr1\n\tmovwi\t[_d]fsr0\n\tmoviw\t[_s]fsr1\n\tandlw\t0xff\n\tskipz\n\tmovlw\t<E52:_s>\n"
       "\tmovwi\t[_d+1]fsr0\n"},
      {"NYX16ZQ01", DATA, 3, 1, "\tmovf\t_s,w\n\tmovwi\t[0]fsr0\n\tmovlw\t<E52:_s>\n\tmovwi\t[1]fsr0\n"},
      {"NYX14ZQ01", COMMON_ONLY, 4, 1,
       "\tmovf\t_s,w\n\tmovwf\t_d\n\tmovlw\t<E52:_s>\n\tincf\tfsr0,f\n\tmovwf\t_d\n\tdecf\tfsr0,f\n"},
      // Anything else: high byte 0.
      {"NYX14ZQ01", OTHER, 1, 1, "\tmovf\t_s,w\n\tmovwf\t_d\n\tclrf\t_d+1\n"},
      {"NYX16ZQ01", OTHER, 2, 1, "\tmovf\t_s,w\n\tmovwi\t[_d]fsr0\n\tmovlw\t0\n\tmovwi\t[_d+1]fsr0\n"},
      {"NYX16ZQ01", OTHER, 4, 1, "\tmovf\t_s,w\n\tmovwi\t[0]fsr0\n\tmovlw\t0\n\tmovwi\t[1]fsr0\n"},
      {"NYX14ZQ01", OTHER, 3, 1, "\tmovf\t_s,w\n\tmovwf\t_d\n\tmovlw\t0\n\tincf\tfsr0,f\n\tmovwf\t_d\n\tdecf\tfsr0,f\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.device << " source " << c.source << " type " << c.type << " kind " << c.kind);
    device(c.device);
    Node *s = nullptr;
    switch (c.source) {
    case PROGRAM: s = source(&ptr1, {F_CODEM}); break;
    case STRING:
      s = source(&ptr1, {F_CODEM});
      s->t_op = O_STRREF;
      break;
    case ADDRESS:
      s = source(&ptr1, {F_CODEM});
      s->t_op = O_PLUS;
      s->t_left = mk(O_ADDR, &ptr1);
      break;
    case DATA_NULL: s = source(&ptr1, {F_NULL}, 2); break;
    case DATA: s = source(&ptr1, {}, 0); break;
    case COMMON_ONLY: s = source(&ptr1, {F_COMMON}); break;
    case OTHER: s = source(&ptr1, {F_CODEM, F_NULL}, 1); break;
    }
    // The source's conversion to the wider type is looked through; its
    // row writes the source.
    Node *store = mk(O_ASSIGN, &ptr2, operand("_d", &ptr2, 78), widened(s));
    emitPtrStore(store, 0, c.type, c.kind);
    EXPECT_EQ(take(), c.text);
  }
}

TEST_F(Nyx1xHelpers, PointerStoreSameWidthAndUnknownForms) {
  struct {
    const char *device;
    Type *pointer;
    uint32_t type, kind;
    const char *text;
  } cases[] = {
      {"NYX14ZQ01", &ptr2, 1, 1, "\tmovf\t_s,w\n\tmovwf\t_d\n\tmovf\t_s+1,w\n\tmovwf\t_d+1\n"},
      {"NYX16ZQ01", &ptr2, 2, 2, "\tmoviw\t[_s]fsr1\n\tmovwi\t[_d]fsr0\n\tmoviw\t[_s+1]fsr1\n\tmovwi\t[_d+1]fsr0\n"},
      {"NYX16ZQ01", &ptr2, 4, 3, "\tmoviw\t[0]fsr1\n\tmovwi\t[0]fsr0\n\tmoviw\t[1]fsr1\n\tmovwi\t[1]fsr0\n"},
      {"NYX14ZQ01", &ptr2, 3, 4,
       "\tmovf\t_s,w\n\tmovwf\t_d\n\tincf\tfsr1,f\n\tmovf\t_s,w\n\tdecf\tfsr1,f\n\tincf\tfsr0,f\n\tmovwf\t_d\n"
       "\tdecf\tfsr0,f\n"},
      // One byte: the low byte alone, whatever the source reaches.
      {"NYX14ZQ01", &ptr1, 1, 1, "\tmovf\t_s,w\n\tmovwf\t_d\n"},
      // Forms outside 1-4 write nothing.
      {"NYX14ZQ01", &ptr2, 0, 1, ""},
      {"NYX14ZQ01", &ptr2, 1, 5, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.device << " size " << c.pointer->t_size << " type " << c.type << " kind "
                                    << c.kind);
    device(c.device);
    Node *store = mk(O_ASSIGN, c.pointer, operand("_d", c.pointer, 78), source(c.pointer, {F_CODEM}));
    emitPtrStore(store, 0, c.type, c.kind);
    EXPECT_EQ(take(), c.text);
  }
}

TEST_F(Nyx1xHelpers, PointerInitialiserBytes) {
  device("NYX14ZQ01");
  struct {
    Type *to, *from;
    std::vector<uint32_t> flags;
    uint32_t bank;
    const char *text;
  } cases[] = {
      {&ptr2, &ptr1, {F_CODEM}, ~0u, "\tretlw\t_s\n\tretlw\t080h\n"},
      {&ptr2, &ptr1, {F_NULL}, 3, "\tretlw\t_s\n\tretlw\t<E52:_s>\n"},
      {&ptr2, &ptr1, {F_CODEM, F_COMMON}, ~0u, "\tretlw\t_s\n\tretlw\t0\n"},
      {&ptr2, &ptr2, {F_CODEM}, ~0u, "\tretlw\t_s\n\tretlw\t_s+1\n"},
      {&ptr1, &ptr1, {F_CODEM}, ~0u, "\tretlw\t_s\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.to->t_size << " from " << c.from->t_size);
    Node *init = mk(O_INITOP, c.to, source(c.from, c.flags, c.bank));
    emitPtrStore(init, 0, 1, 1);
    EXPECT_EQ(take(), c.text);
  }
}

TEST_F(Nyx1xHelpers, WidenedPointerHighByte) {
  device("NYX14ZQ01");
  struct {
    std::vector<uint32_t> flags;
    uint32_t bank;
    uint32_t op;
    const char *text;
  } cases[] = {
      // Data memory: the bank pair, after a test that keeps a null
      // pointer's high byte 0.
      {{F_NULL}, 2, O_ID, "\tandlw\t0xff\n\tskipz\n\tmovlw\t<E52:_s>\n"},
      {{}, 3, O_ID, "\tmovlw\t<E52:_s>\n"},
      {{F_COMMON}, ~0u, O_ID, "\tmovlw\t<E52:_s>\n"},
      // Program memory, a string's address among it: the mark.
      {{F_CODEM}, ~0u, O_ID, "\tmovlw\t0x80\n"},
      {{}, ~0u, O_STRREF, "\tmovlw\t0x80\n"},
      // Both memories: no high byte of its own.
      {{F_CODEM}, 1, O_ID, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "bank " << c.bank << " op " << c.op);
    Node *s = source(&ptr1, c.flags, c.bank);
    s->t_op = c.op;
    emitPtrHighByte(s, 0);
    EXPECT_EQ(take(), c.text);
  }
}

TEST_F(Nyx1xHelpers, BankPairOfPointer) {
  struct {
    const char *device;
    std::vector<uint32_t> banks;
    std::vector<uint32_t> flags;
    const char *text;
  } cases[] = {
      {"NYX14ZQ01", {2}, {}, "0x1"},
      {"NYX14ZQ01", {1}, {}, "0x0"},
      // Banks 2 and 3: the pair is known though the bank is not.
      {"NYX14ZQ01", {2, 3}, {}, "0x1"},
      // No bank (common memory), or a baseline core: no pair.
      {"NYX14ZQ01", {}, {F_COMMON}, "0x00"},
      {"NYX16ZQ01", {3}, {}, "0x1"},
      {"NYX16ZQ01", {0}, {}, "0x0"},
      {"NYX12ZQ03", {1}, {}, "0x00"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.device << " " << c.text);
    device(c.device);
    Node *s = source(&ptr1, c.flags);
    for (uint32_t b : c.banks) ptr_addBankFlag(s->t_point, b);
    nyx1x_special(52, s, 0, 0);
    EXPECT_EQ(take(), std::string(c.text) + "\n");
  }
}

TEST_F(Nyx1xHelpers, InitialiserByte) {
  device("NYX14ZQ01");
  Node *k1 = mk(O_CONST, gTypes.tUchar);
  k1->t_val = -3;
  Node *k2 = mk(O_CONST, gTypes.tInt);
  k2->t_val = 0x1234;
  // The statement goal reaches an operand through a chain row above the
  // operand's own row: its L is the operand's text.
  Node *v1 = chained(operand("_c", gTypes.tUchar)), *v2 = chained(operand("_w", gTypes.tInt));
  struct {
    Node *tree;
    uint32_t byte;
    const char *text;
  } cases[] = {
      {k1, 0, "\tretlw\t-3\n"},
      {k2, 0, "\tretlw\t52\n"},
      {k2, 1, "\tretlw\t18\n"},
      {v1, 0, "\tretlw\t_c\n"},
      {v2, 1, "\tretlw\t_w+1\n"},
  };
  // With no table every tree is selectable: the operand's own text.
  for (const auto &c : cases) {
    emitInitByte(c.tree, c.byte);
    EXPECT_EQ(take(), c.text) << c.byte;
  }
  // The EEPROM data psect: "db" lines, constants too.
  PsectDesc eedata{};
  eedata.pd_number = (uint32_t)NYX1X_PD_CODESPACE | NYX1X_PK_IDATA;
  gNyx1xPsect.pending = &eedata;
  emitInitByte(v2, 1);
  EXPECT_EQ(take(), "\tdb\t_w+1\n");
  PsectDesc idata{};
  idata.pd_number = NYX1X_PK_IDATA;
  gNyx1xPsect.pending = &idata;
  emitInitByte(v1, 0);
  EXPECT_EQ(take(), "\tretlw\t_c\n");
  // A tree no row covers: 712 and no byte.
  RuleTable empty{};
  gStmt.table = &empty;
  emitInitByte(v1, 0);
  EXPECT_EQ(take(), "");
  EXPECT_NE(gMsgs.find("(712)"), std::string::npos) << gMsgs;
}

TEST_F(Nyx1xHelpers, ReturnLiteralEscape) {
  device("NYX14ZQ01");
  Type t5 = *gTypes.tLong;
  t5.t_size = 5;
  struct {
    Node *tree;
    const char *text;
  } cases[] = {
      {chained(operand("_c", gTypes.tUchar)), "\tretlw\t_c\n"},
      {chained(operand("_w", gTypes.tInt)), "\tretlw\t_w\n\tretlw\t_w+1\n"},
      {chained(operand("_l", gTypes.tLong)), "\tretlw\t_l\n\tretlw\t_l+1\n\tretlw\t_l+2\n\tretlw\t_l+3\n"},
      // Sizes with no byte list: the line end only.
      {chained(operand("_f", &t5)), "\n"},
      // A pointer's initialisation: the pointer store's bytes.
      {mk(O_INITOP, &ptr2, source(&ptr1, {F_CODEM})), "\tretlw\t_s\n\tretlw\t080h\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "size " << nodeSize(c.tree));
    nyx1x_special(72, c.tree, 0, 0);
    EXPECT_EQ(take(), c.text);
  }
}

TEST_F(Nyx1xHelpers, CopyLoopThroughFsr1) {
  device("NYX16ZQ01");
  Node *src = operand("_src", &ptr2, 78), *dst = operand("_dst", &ptr2), *cnt = operand("_n", gTypes.tInt);
  src->t_alloc[0] = 78;  // the source's FSR
  dst->t_left = operand("_p", &ptr2);
  dst->t_left->t_ret[0] = 59;  // the destination's pointer pair (wtemp1)
  cnt->t_left = operand("_k", gTypes.tInt);
  cnt->t_left->t_ret[0] = 60;
  cnt->t_alloc[0] = 12;
  Node *node = mk(O_ASSIGN, gTypes.tUchar, dst, src);
  node->t_alloc[0] = 11;
  gNyx1xHelp.copyLoops = 3;
  const std::string exchange =
      "\tmovf\tfsr1l,w\n\tmovwf\tbtemp+0\n\tmovf\tbtemp+2,w\n\tmovwf\tfsr1l\n\tmovf\tbtemp+0,w\n\tmovwf\tbtemp+2\n"
      "\tmovf\tfsr1h,w\n\tmovwf\tbtemp+0\n\tmovf\tbtemp+3,w\n\tmovwf\tfsr1h\n\tmovf\tbtemp+0,w\n\tmovwf\tbtemp+3\n";
  const std::string restore = "\tmovf\tbtemp+2,w\n\tmovwf\tfsr1l\n\tmovf\tbtemp+3,w\n\tmovwf\tfsr1h\n";
  struct {
    uint32_t countBytes;
    uint32_t level;
    const char *loop;
  } cases[] = {
      {1, 0, "\tgoto\tmcp3\nmcp3b:\nu1m0:\n\tmoviw\tfsr0++\n\tmovwi\tfsr1++\n\tdecfsz\tbtemp+1,f\n\tgoto\tu1m0\n"},
      {2, 0,
       "\tgoto\tmcp3\nmcp3b:\nu1m0:\n\tmoviw\tfsr0++\n\tmovwi\tfsr1++\n\tmovlw\t1\n\tsubwf\tbtemp+4,f\n\tmovlw\t0\n"
       "\tsubwfb\tbtemp+5,f\n\tmovf\tbtemp+5,w\n\tiorwf\tbtemp+4,w\n\tbtfss\tstatus,2\n\tgoto\tu1m0\n"},
      // In an interrupt function the labels carry the level's prefix.
      {1, 4, "\tgoto\ti2mcp3\ni2mcp3b:\nu1m0:\n\tmoviw\tfsr0++\n\tmovwi\tfsr1++\n\tdecfsz\tbtemp+1,f\n\tgoto\tu1m0\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.countBytes << " level " << c.level);
    gInt.intlevel = c.level;
    emitBlockCopy(node, 0, src, dst, cnt, c.countBytes);
    EXPECT_EQ(take(), exchange + c.loop + restore);
  }
  // The other cores have no moviw/movwi: nothing.
  device("NYX14ZQ01");
  emitBlockCopy(node, 0, src, dst, cnt, 1);
  EXPECT_EQ(take(), "");
}

TEST_F(Nyx1xHelpers, LinkTimeConstants) {
  auto konst = [&](uint32_t op = O_CONST) { return mk(op, gTypes.tInt); };
  auto ident = [&](int64_t value) {
    Node *n = operand("_v", gTypes.tInt);
    n->t_val = value;
    return n;
  };
  auto inRow = [&](Node *n, uint32_t result, uint64_t rules = 0) {
    PatternRow r{};
    r.pr_result = result;
    r.pr_rules = rules;
    n->t_rows[0] = rows.add(r, {});
    n->t_nmatch = 1;
    return n;
  };
  struct {
    const char *what;
    Node *tree;
    int yes;
  } cases[] = {
      {"constant", konst(), 1},
      {"float constant", konst(O_FCONST), 1},
      {"address", konst(O_ADDR), 1},
      {"sizeof type", konst(O_SIZEOFT), 1},
      {"identifier with a value", ident(2), 1},
      {"identifier without", ident(0), 0},
      {"sum of constants", mk(O_PLUS, gTypes.tInt, konst(O_ADDR), konst()), 1},
      {"difference with a variable", mk(O_MINUS, gTypes.tInt, konst(), ident(0)), 0},
      {"shift", mk(O_SHR, gTypes.tInt, konst(O_ADDR), konst()), 1},
      {"conversion", mk(O_CONV, gTypes.tInt, konst()), 1},
      {"push", mk(O_PUSH, gTypes.tInt, konst()), 1},
      {"sequence takes its right", mk(O_SEMI, gTypes.tInt, ident(0), konst()), 1},
      {"sequence of a variable", mk(O_SEMI, gTypes.tInt, konst(), ident(0)), 0},
      {"assignment passing its left", inRow(mk(O_ASSIGN, gTypes.tInt, konst(), ident(0)), 0, RULE_PASSLEFT), 1},
      {"assignment otherwise", inRow(mk(O_ASSIGN, gTypes.tInt, konst(), ident(0)), 0), 0},
      {"indirection", mk(O_STAR, gTypes.tInt, konst(O_ADDR)), 0},
      // By what the match leaves the value in: fixed registers and classes
      // count, the allocator's temporaries do not.
      {"in wreg", inRow(konst(), 1), 1},
      {"in status", inRow(konst(), 57), 1},
      {"in fsr0", inRow(konst(), 78), 1},
      {"in a class", inRow(konst(), 99), 1},
      {"in btemp+0", inRow(konst(), 11), 0},
      {"in wtemp0", inRow(konst(), 58), 0},
      {"in a frame temporary", inRow(konst(), 101), 0},
      {"operand in a temporary", mk(O_PLUS, gTypes.tInt, konst(), inRow(konst(), 54)), 0},
      {"nothing", nullptr, 0},
  };
  for (const auto &c : cases) EXPECT_EQ(treeIsLinkConst(c.tree), c.yes) << c.what;
  // An operand is asked at the match given: a chain row above a leaf.
  Node *chained = inRow(konst(), 0);
  PatternRow up{};
  up.pr_result = 20;
  chained->t_rows[1] = rows.add(up, {});
  chained->t_nmatch = 2;
  EXPECT_EQ(operandIsLinkConst(chained, 0), 1);
  EXPECT_EQ(operandIsLinkConst(chained, 1), 0);
  EXPECT_EQ(treeIsLinkConst(chained), 0);
  // The literal forms of the operand escapes follow the same test: an
  // address is a literal, a constant left in a temporary is not.
  struct {
    const char *what;
    Node *tree;
    const char *text;
  } forms[] = {
      {"address", konst(O_ADDR), "lwlwmovlw+1"},
      {"sum of an address and a constant", mk(O_PLUS, gTypes.tInt, konst(O_ADDR), konst()), "lwlwmovlw+1"},
      {"identifier without a value", ident(0), "wff,w,fincf"},
      {"constant in btemp+0", inRow(konst(), 11), "wff,w,fincf"},
  };
  for (const auto &c : forms) {
    for (uint32_t e : {32u, 33u, 34u, 35u, 37u, 38u}) nyx1x_special(e, c.tree, 0, 0);
    EXPECT_EQ(take(), std::string(c.text) + "\n") << c.what;
  }
  // A literal needs no bank.
  nyx1x_special(66, konst(O_ADDR), 0, 0);
  EXPECT_EQ(take(), "");
}

TEST_F(Nyx1xHelpers, FrameOperands) {
  Symbol fn{}, params{}, autos{};
  fn.s_basename = "_f";
  params.s_basename = "?_f";
  autos.s_basename = "??_f";
  fn.s_parblock = &params;
  fn.s_autoblock = &autos;
  gLex.curFunc = &fn;
  struct {
    const char *device;
    int32_t frameBank;
    uint64_t track;
    int suppressed;
    const char *text;
  } cases[] = {
      {"NYX14ZQ01", 0, 0, 0, "\tbcf\tstatus, 5\t;RP0=0, select bank0\n\tbcf\tstatus, 6\t;RP1=0, select bank0\n(??_f+3)\n"},
      {"NYX14ZQ01", 2, 0, 0,
       "\tbcf\tstatus, 5\t;RP0=0, select bank2\n\tbsf\tstatus, 6\t;RP1=1, select bank2\n(??_f+3)^0100h\n"},
      {"NYX16ZQ01", 5, 0, 0, "\tmovlb 5\t; select bank5\n(??_f+3)^0280h\n"},
      // Under suppression only the tracker moves.
      {"NYX16ZQ01", 5, 0, 1, ""},
      // A reentrant frame is on the software stack: its offset alone.
      {"NYX16ZQ01", 5, ST_REENTRANT, 0, "3\n"},
      // No fixed bank on the enhanced baseline: the remembered bank.
      {"NYX12ZQ02", -1, 0, 0, "\tmovlb 0\t; select bank0\n(??_f+3)\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.device << " bank " << c.frameBank);
    device(c.device);
    nyx1x_bankingReset();
    bankState_forget(~0ull);
    gNyx1x.frameBank = c.frameBank;
    fn.s_track = c.track;
    suppress_output = c.suppressed;
    emitStackOperand(nullptr, 103);
    suppress_output = 0;
    EXPECT_EQ(take(), c.text);
  }
  // Through the expander's hook, with the byte offset after it; the
  // selection goes before the instruction asking for it.
  device("NYX14ZQ01");
  gNyx1x.frameBank = 1;
  fn.s_track = 0;
  Node *n = operand("_t", gTypes.tInt);
  n->t_alloc[0] = 104;
  gExpand.hooks = &nyx1x_expandHooks;
  bankState_forget(~0ull);
  cgen_expand("clrf XN", n, 0);
  EXPECT_EQ(take(), "\tbsf\tstatus, 5\t;RP0=1, select bank1\n\tbcf\tstatus, 6\t;RP1=0, select bank1\n"
                    "clrf\t(??_f+4)^080h+0\n");
  // A temporary named by another letter is the auto block and its offset,
  // with no selection; a reentrant function's is the offset alone.
  Node *v = mk(O_PLUS, gTypes.tInt);
  v->t_ret[0] = 105;
  v->t_nmatch = 1;
  cgen_expand("movf GN,w", v, 0);
  EXPECT_EQ(take(), "movf\t??_f+5+0,w\n");
  fn.s_track = ST_REENTRANT;
  cgen_expand("movf GN,w", v, 0);
  EXPECT_EQ(take(), "movf\t5+0,w\n");
  fn.s_track = 0;
  gLex.curFunc = nullptr;
  cgen_expand("movf GN,w", v, 0);
  EXPECT_EQ(take(), "movf\t5+0,w\n");
}

// S of a register operand writes the register's table name; W of a
// rewrite text writes the type code for its digit (3 the tree's, 9 the
// letters).
TEST_F(Nyx1xHelpers, RegisterNamesAndRewriteTypeCodes) {
  gExpand.hooks = &nyx1x_expandHooks;
  Node *r = mk(O_REG, gTypes.tUchar);
  r->t_val = 11;
  cgen_expand("movwf SN", r, 0);
  EXPECT_EQ(take(), "movwf\tbtemp+0\n");
  struct {
    Type *type;
    const char *text, *want;
  } rows[] = {
      {gTypes.tUchar, "W0N W1N W2N", "b c b"},
      {gTypes.tInt, "W0N W1N W2N", "w i w"},
      {gTypes.tLong, "W1N", "l"},
  };
  for (const auto &c : rows) {
    Node *v = mk(O_ID, c.type);
    EXPECT_STREQ(expandRewriteText(v, c.text), c.want) << c.text;
  }
}

}  // namespace
