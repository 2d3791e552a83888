// The NYX18 move sequences: pointer classes, pointer initialisers and
// assignments, stack stores, byte shifts (also run over every byte value),
// constant loads and stack rotations, as the line buffer writes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "alert.h"
#include "cg18test.h"
#include "cgen.h"
#include "cgtest.h"
#include "code.h"
#include "codeptr.h"
#include "main.h"
#include "ptrflags.h"
#include "ptrsize.h"
#include "reg.h"
#include "regmodel.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"

namespace {

std::string gOutText;
void writeLine(const char *text, uint32_t length) { gOutText.append(text, length); }
const char *autoBlock(void) { return "??a_main"; }

const ExpandHooks kHooks = {tmplTypeCode, tmplOpText,       tmplRegText,      autoBlock, nullptr,
                            fltConstBits, byteSelectorText, reportBadPushreg, reportBadPushregPair};

class PtrMove : public cg18test::SelectionTest {
 protected:
  std::vector<PatternRow> rows;
  std::vector<std::vector<const char *>> texts;
  RuleTable table{};

  void SetUp() override {
    cgtest::freshModules();
    gTypes.longlong = &gCg.longlong;
    types_init();
    ptrflags_reset();
    ptrflags_initBanks(4);
    reg_setModel(&nyx18_regModel);
    cgen_outReset();
    cgen_expandReset();
    gOut.write = writeLine;
    gExpand.hooks = &kHooks;
    rows.reserve(8);
    texts.reserve(8);
  }
  void TearDown() override {
    cgen_outReset();
    cgen_expandReset();
  }
  /* The row every operand matches: its result text is its name. */
  int16_t nameRow() {
    if (!rows.empty()) return 0;
    texts.push_back({"S"});
    PatternRow r{};
    r.pr_code = "";
    r.pr_texts = texts[0].data();
    r.pr_ntexts = 1;
    rows.push_back(r);
    table.rows = rows.data();
    table.nrows = 1;
    gExpand.table = &table;
    return 0;
  }
  Type *ptrType(uint32_t size, Type *to = nullptr) {
    Type *t = typeDerive(to != nullptr ? to : gTypes.tUchar, T_PTR);
    t->t_size = size;
    return t;
  }
  Type *basic(uint32_t size) {
    Type *t = typeNew(T_BASIC);
    t->t_size = size;
    t->t_arith = 2;
    return t;
  }
  /* A named operand; with flags, a pointer whose points-to node has them.
  ** Each call makes a fresh symbol, so that no flags carry over. */
  Node *id(const char *name, Type *t, std::initializer_list<uint32_t> flags = {}, bool withNode = true) {
    Symbol *s = symNewFake();
    s->s_type = t;
    s->s_storage = GLOBVAR;
    s->s_basename = name;
    Node *n = mk(O_ID, t);
    n->t_sym = s;
    n->t_rows[n->t_nmatch++] = nameRow();
    if (withNode) {
      n->t_point = symPointNode(s);
      for (uint32_t f : flags) ptr_addFlag(n->t_point, f);
    }
    return n;
  }
  template <class F> std::string run(F f) {
    gOutText.clear();
    f();
    if (gOut.len != 0) asmEndLine();
    return gOutText;
  }
};

const uint32_t BANK0 = 15;  // the flag of bank 0

// The classes in their order: the first condition that holds decides.
TEST_F(PtrMove, PointerClasses) {
  Type *fn = typeNew(T_FTN);
  fn->t_base = gTypes.tVoid;
  struct Case {
    Type *type;
    std::initializer_list<uint32_t> flags;
    bool node;
    uint32_t cls;
  } cases[] = {
      {ptrType(2, fn), {}, true, PC_FUNC2},
      {ptrType(3), {PTRF_FUNC, BANK0}, true, PC_FUNC3},
      {ptrType(2), {}, true, PC_NULL2},
      {ptrType(3), {PTRF_NULL}, true, PC_NULL3},
      {ptrType(1), {BANK0}, true, PC_BANK0},
      {ptrType(1), {BANK0, PTRF_NULL}, true, PC_BANK0},
      {ptrType(1), {BANK0 + 1}, true, PC_OTHER},
      {ptrType(1), {PTRF_CODEM}, true, PC_SMALLCONST},
      {ptrType(1), {PTRF_CODEM, PTRF_STACKVAR}, true, PC_OTHER},
      {ptrType(2), {BANK0 + 2, PTRF_ANYBANK}, true, PC_RAM2},
      {ptrType(2), {}, false, PC_RAM2},
      {ptrType(2), {PTRF_CODEM}, true, PC_ROM2},
      {ptrType(2), {PTRF_CODEM, PTRF_ACCESS}, true, PC_MIXED2},
      {ptrType(2), {PTRF_CODEM, BANK0}, true, PC_MIXED2},
      {ptrType(2), {PTRF_FAR}, true, PC_OTHER},
      {ptrType(3), {PTRF_ABSCONST}, true, PC_ROM3},
      {ptrType(3), {PTRF_CODEM, PTRF_ANYBANK}, true, PC_ANY3},
      {ptrType(3), {}, false, PC_ANY3},
      {ptrType(3), {BANK0}, true, PC_OTHER},
      {gTypes.tUchar, {}, false, PC_INT1},
      {gTypes.tInt, {}, false, PC_INT2},
      {basic(3), {}, false, PC_INT3},
      {gTypes.tLong, {}, false, PC_OTHER},
  };
  int i = 0;
  for (auto &c : cases) {
    Node *n = id(("_p" + std::to_string(i)).c_str(), c.type, c.flags, c.node);
    EXPECT_EQ(c.cls, ptrClassOf(n)) << "case " << i;
    i++;
  }
}

// Initialisers: one "db" line per byte of the destination; the upper
// bytes by the source's class.
TEST_F(PtrMove, InitialiserBytes) {
  struct Case {
    uint32_t size;
    Type *src;
    std::initializer_list<uint32_t> flags;
    const char *out;
  } cases[] = {
      {3, ptrType(1), {BANK0}, "\tdb\tlow(_s)\n\tdb\t0\n\tdb\t0x20\n"},
      {3, ptrType(2), {BANK0 + 1}, "\tdb\tlow(_s)\n\tdb\thigh(_s)\n\tdb\t0x20\n"},
      {3, ptrType(1), {PTRF_CODEM},
       "\tdb\tlow(_s)\n\tdb\thigh(__smallconst)\n\tdb\tlow highword(__smallconst)\n"},
      {3, ptrType(2), {PTRF_CODEM}, "\tdb\tlow(_s)\n\tdb\thigh(_s)\n\tdb\tlow highword(__mediumconst)\n"},
      {3, ptrType(3), {PTRF_ABSCONST}, "\tdb\tlow(_s)\n\tdb\thigh(_s)\n\tdb\tlow highword(_s)\n"},
      {3, gTypes.tUchar, {}, "\tdb\tlow(_s)\n\tdb\t0\n\tdb\t0\n"},
      {3, ptrType(2), {PTRF_CODEM, BANK0}, "\tdb\tlow(_s)\n\tdb\thigh(_s)\n\tdb\t0\n"},
      {2, ptrType(1), {PTRF_CODEM}, "\tdb\tlow(_s)\n\tdb\thigh(__smallconst)\n"},
  };
  for (auto &c : cases) {
    Node *s = id("_s", c.src, c.flags);
    Node *init = mk(O_INITOP, ptrType(c.size), s);
    EXPECT_EQ(c.out, run([&] { emitPtrAssign(init, 0, 1); })) << c.out;
  }
}

// Widening assignments: what decides byte 2 of a 3-byte destination.
TEST_F(PtrMove, AssignmentUpperBytes) {
  struct Case {
    Type *src;
    std::initializer_list<uint32_t> flags;
    int constant;
    const char *out;
  } cases[] = {
      /* A RAM pointer: 0x20 unless the value is 0. */
      {ptrType(2), {BANK0 + 1}, 0,
       "\tmovff\t_s,_d\n\tmovff\t_s+1,_d+1\n\tmovf\t(_d),w\n\tiorwf\t(_d+1),w\n\tbtfss\tstatus,2\n"
       "\tmovlw\t020h\n\tmovwf\t(_d+2)\n"},
      /* Bank 0: byte 1 cleared, 0x20 unless byte 0 is 0. */
      {ptrType(1), {BANK0}, 0,
       "\tmovff\t_s,_d\n\tclrf\t(_d+1)\n\tmovf\t(_d),w\n\tbtfss\tstatus,2\n\tmovlw\t020h\n\tmovwf\t(_d+2)\n"},
      /* Small constants: the __smallconst bytes unless 0. */
      {ptrType(1), {PTRF_CODEM}, 0,
       "\tmovff\t_s,_d\n\tmovf\t(_d),w\n\tbtfss\tstatus,2\n\tmovlw\thigh(__smallconst)\n\tmovwf\t(_d+1)\n"
       "\tmovf\t(_d+1),w\n\tbtfss\tstatus,2\n\tmovlw\tlow highword(__smallconst)\n\tmovwf\t(_d+2)\n"},
      /* A constant of three bytes is copied byte by byte. */
      {ptrType(3), {PTRF_ABSCONST}, 1,
       "\tmovlw\tlow(_s)\n\tmovwf\t(_d)\n\tmovlw\thigh(_s)\n\tmovwf\t(_d+1)\n\tmovlw\tlow highword(_s)\n"
       "\tmovwf\t(_d+2)\n"},
      /* RAM or program memory: decided at run time against __ramtop. */
      {ptrType(2), {PTRF_CODEM, BANK0}, 0,
       "\tmovff\t_s,_d\n\tmovff\t_s+1,_d+1\n\tclrf\t(_d+2)\n\tmovf\t(_d),w\n\tiorwf\t(_d+1),w\n"
       "\tbtfsc\tstatus,2\n\tgoto\tu11\n\tmovlw\thigh __ramtop-1\n\tcpfsgt\t(_s+1)\n\tgoto\tu111\n"
       "\tgoto\tu11\nu111:\n\tbsf\t(_d+2),5\nu11:\n"},
  };
  for (auto &c : cases) {
    Node *d = id("_d", ptrType(3));
    Node *s = id("_s", c.src, c.flags);
    Node *a = mk(O_ASSIGN, d->t_type, d, s);
    std::string out = run([&] { emitPtrAssign(a, 0, c.constant); });
    EXPECT_EQ(c.out, out) << out;
  }
}

// Stores into a stack-relative pointer write the fixed upper bytes without
// testing the value; `)` reads the stack into the node's register.
TEST_F(PtrMove, StackStores) {
  struct Case {
    uint32_t op;
    Type *src;
    std::initializer_list<uint32_t> flags;
    std::vector<const char *> want, never;
  } cases[] = {
      {O_ASSIGN, ptrType(1), {BANK0}, {"\tmovlw\t20h\n", "\tmovlw\t_d+2\n", "clrf\tplusw"}, {"btfss", "iorwf"}},
      {O_ASSIGN, ptrType(2), {BANK0 + 1}, {"\tmovlw\t20h\n", "\tmovlw\t_d+1\n\tmovff\t_s+1,plusw"}, {"btfss"}},
      {O_ASSIGN, ptrType(1), {PTRF_CODEM}, {"low highword(__smallconst)", "high(__smallconst)"}, {"btfss"}},
      {O_ASSIGN, ptrType(2), {PTRF_CODEM}, {"low highword(__mediumconst)"}, {"btfss", "__smallconst"}},
      /* RAM or program memory by the source's byte 1: the destination's is
      ** not written yet. */
      {O_ASSIGN, ptrType(2), {PTRF_CODEM, BANK0}, {"\tmovff\t_s+1,\n\tmovlw\thigh __ramtop-1\n", "bsf\tplusw", ",5\n"},
       {"movff\tplusw,"}},
      {O_ASSIGN, ptrType(3), {PTRF_ABSCONST}, {"\tmovlw\t_d+2\n\tmovff\t_s+2,plusw"}, {"20h"}},
  };
  for (auto &c : cases) {
    Node *d = id("_d", ptrType(3));
    Node *s = id("_s", c.src, c.flags);
    Node *a = mk(c.op, d->t_type, d, s);
    std::string out = run([&] { emitPtrStore(a, 0, 0); });
    for (const char *w : c.want) EXPECT_NE(std::string::npos, out.find(w)) << w << "\n" << out;
    for (const char *w : c.never) EXPECT_EQ(std::string::npos, out.find(w)) << w << "\n" << out;
    /* Byte 0 comes last. */
    EXPECT_NE(std::string::npos, out.rfind("\tmovlw\t_d+0\n")) << out;
  }
  /* `)`: the stack-relative source read into the node's register, the
  ** fixed byte 2 and the cleared byte 1 written straight into it. */
  Node *s = id("_s", ptrType(1), {BANK0});
  Node *f = mk(O_FORCE, ptrType(3), s);
  f->t_alloc[0] = NYX18_TEMPREG + 2;
  std::string out = run([&] { emitPtrStore(f, 0, 1); });
  EXPECT_EQ("\tmovlw\t20h\n\tmovwf\t??a_main+2+0+2\n\tclrf\t??a_main+2+0+1\n\tmovlw\t_s+0\n"
            "\tmovff\tplusw,??a_main+2+0\n",
            out);
}

// A tiny model of the instructions the shift sequences use, over one file
// register, W and the carry.
struct ByteMachine {
  unsigned f, w, c;
  void run(const std::string &code) {
    size_t at = 0;
    while (at < code.size()) {
      size_t end = code.find('\n', at);
      std::string line = code.substr(at, end - at);
      at = end + 1;
      size_t a = line.find_first_not_of("\t ");
      size_t b = line.find_first_of("\t ", a);
      std::string ins = line.substr(a, b - a), arg = b == std::string::npos ? "" : line.substr(b + 1);
      bool toW = arg.size() > 2 && arg.compare(arg.size() - 2, 2, ",w") == 0;
      unsigned r;
      if (ins == "bcf") { ASSERT_EQ("status,0", arg); c = 0; continue; }
      if (ins == "movlw") { w = (unsigned)std::stoul(arg); continue; }
      if (ins == "btfsc") {
        unsigned bit = (unsigned)std::stoul(arg.substr(arg.find(',') + 1));
        if (!((f >> bit) & 1)) at = code.find('\n', at) + 1;
        continue;
      }
      if (ins == "swapf") r = ((f << 4) | (f >> 4)) & 0xFF;
      else if (ins == "rlcf") r = ((f << 1) | c) & 0xFF, c = f >> 7;
      else if (ins == "rrcf") r = (f >> 1) | (c << 7), c = f & 1;
      else if (ins == "clrf") r = 0;
      else if (ins == "andwf") r = f & w;
      else if (ins == "iorwf") r = f | w;
      else { ADD_FAILURE() << "unexpected " << line; return; }
      if (toW) w = r;
      else f = r;
    }
  }
};

// Every shift count on every byte value, shifted left, right and right
// arithmetically, against C's own shifts.
TEST_F(PtrMove, ByteShiftsOverEveryValue) {
  for (uint32_t op : {O_ASSHL, O_ASSHR})
    for (Type *t : {gTypes.tUchar, gTypes.tChar})
      for (unsigned s = 0; s < 8; s++) {
        Node *x = id("_x", t);
        Node *n = mk(op, t, x, newTypedConst(s, gTypes.tUchar));
        std::string code = run([&] { emitByteShift(n, 0, "L"); });
        if (s == 0) {
          EXPECT_EQ("", code);
        }
        for (unsigned v = 0; v < 256; v++) {
          ByteMachine m{v, 0x5A, v & 1};
          m.run(code);
          unsigned want = op == O_ASSHL ? (v << s) & 0xFF
                          : t == gTypes.tChar ? (unsigned)((int8_t)v >> s) & 0xFF
                                              : v >> s;
          ASSERT_EQ(want, m.f) << (op == O_ASSHL ? "<<" : ">>") << s << " of " << v << (t == gTypes.tChar ? " signed\n" : "\n")
                               << code;
        }
      }
}

TEST_F(PtrMove, ByteShiftTexts) {
  struct Case {
    uint32_t op;
    Type *t;
    unsigned s;
    const char *out;
  } cases[] = {
      {O_ASSHL, gTypes.tUchar, 4, "\tswapf\t(_x)\n\tmovlw\t240\n\tandwf\t(_x)\n"},
      {O_ASSHR, gTypes.tUchar, 1, "\tbcf status,0\n\trrcf\t(_x)\n"},
      {O_ASSHR, gTypes.tChar, 1, "\trlcf\t(_x),w\n\trrcf\t(_x)\n"},
      {O_ASSHR, gTypes.tUchar, 7, "\trlcf\t(_x)\n\tclrf\t(_x)\n\trlcf\t(_x)\n"},
      {O_ASSHR, gTypes.tChar, 5,
       "\tswapf\t(_x)\n\trrcf\t(_x)\n\tmovlw\t7\n\tandwf\t(_x)\n\tmovlw\t248\n\tbtfsc\t(_x),2\n\tiorwf\t(_x)\n"},
      /* The count is taken modulo 8. */
      {O_ASSHL, gTypes.tUchar, 9, "\tbcf status,0\n\trlcf\t(_x)\n"},
  };
  for (auto &c : cases) {
    Node *n = mk(c.op, c.t, id("_x", c.t), newTypedConst(c.s, gTypes.tUchar));
    EXPECT_EQ(c.out, run([&] { emitByteShift(n, 0, "(L)E2L"); })) << c.out;
  }
}

// Bytes from the top: clrf for 0, setf for 0xFF, else movlw unless W holds
// the byte already (the top byte of each four always loads it).
TEST_F(PtrMove, ConstantLoads) {
  struct Case {
    uint32_t size;
    uint64_t value;
    const char *ops;
  } cases[] = {
      {4, 0x55555555, "movlw movwf movwf movwf movwf"},
      {4, 0xFF00FF00, "setf clrf setf clrf"},
      {2, 0x1234, "movlw movwf movlw movwf"},
      {2, 0x12FF, "movlw movwf setf"},
      {3, 0x121212, "movlw movwf movwf movwf"},
      {1, 0x80, "movlw movwf"},
      {8, 0x5555555555555555ull, "movlw movwf movwf movwf movwf movlw movwf movwf movwf movwf"},
      /* W still holds 1 from byte 4 when byte 0 needs it. */
      {8, 0x0000000100000001ull, "clrf clrf clrf movlw movwf clrf clrf clrf movwf"},
  };
  for (auto &c : cases) {
    Node *k = newTypedConst((int64_t)c.value, basic(c.size));
    k->t_alloc[0] = NYX18_TEMPREG + 4;
    std::string out = run([&] { emitConstLoad(k, 0); });
    char head[64];
    snprintf(head, sizeof head, "\t;load constant 0x%llX\n", (unsigned long long)c.value);
    EXPECT_EQ(0u, out.find(head)) << out;
    EXPECT_EQ(std::string::npos, out.find("\t\t")) << out;
    std::string ops;
    for (size_t at = out.find('\n') + 1; at < out.size(); at = out.find('\n', at) + 1) {
      size_t a = out.find_first_not_of('\t', at), b = out.find_first_of("\t ", a);
      ops += (ops.empty() ? "" : " ") + out.substr(a, b - a);
    }
    EXPECT_EQ(c.ops, ops) << out;
  }
  /* The byte operand: a temporary by offset, a one-byte register as a whole. */
  Node *k = newTypedConst(0, basic(2));
  k->t_alloc[0] = NYX18_TEMPREG + 4;
  EXPECT_EQ("E3N\tclrf (XN+1)E4N\n", std::string(constByteOperand("\tclrf ", k, 0, 1)));
  k->t_alloc[0] = 3;
  EXPECT_EQ("\tsetf (X1N)&0ffh,c\n", std::string(constByteOperand("\tsetf ", k, 0, 1)));
  Node *b = newTypedConst(0, gTypes.tUchar);
  b->t_alloc[0] = 3;
  EXPECT_EQ("\tmovwf (XN)&0ffh,c\n", std::string(constByteOperand("\tmovwf ", b, 0, 0)));
}

// Sizes of 5 to 7 and above 8 end the run with status 1 and the free text.
TEST_F(PtrMove, ConstantLoadOfUnsupportedSize) {
  for (uint32_t size : {5u, 7u, 9u}) {
    Node *k = newTypedConst(1, basic(size));
    EXPECT_EXIT(emitConstLoad(k, 0), ::testing::ExitedWithCode(1),
                "ERROR: cannot handle node size of " + std::to_string(size))
        << size;
  }
}

// One clrc, one rotate per byte in order, then the carry into the far end.
TEST_F(PtrMove, StackRotations) {
  struct Case {
    uint32_t op;
    Type *t;
    const char *out;
  } cases[] = {
      {O_ASRROTATE, gTypes.tUchar, "\tclrc\n\tmovlw\t_x+0\n\trrcf\tplusw,f\n\tskipnc\n\tbsf\tplusw,7\n"},
      {O_ROTL, gTypes.tInt,
       "\tclrc\n\tmovlw\t_x+0\n\trlcf\tplusw,f\n\tmovlw\t_x+1\n\trlcf\tplusw,f\n\tmovlw\t_x+0\n\tskipnc\n"
       "\tbsf\tplusw,0\n"},
      {O_ASRROTATE, gTypes.tInt,
       "\tclrc\n\tmovlw\t_x+1\n\trrcf\tplusw,f\n\tmovlw\t_x+0\n\trrcf\tplusw,f\n\tmovlw\t_x+1\n\tskipnc\n"
       "\tbsf\tplusw,7\n"},
  };
  for (auto &c : cases) {
    Node *n = mk(c.op, c.t, id("_x", c.t), newTypedConst(1, gTypes.tUchar));
    std::string out = run([&] { emitRotateStack(n, 0); });
    EXPECT_EQ(c.out, out) << out;
  }
}

}  // namespace
