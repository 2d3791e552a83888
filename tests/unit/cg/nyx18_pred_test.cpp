// The NYX18 pattern predicates through the evaluator, over trees built here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cgtest.h"
#include "alert.h"
#include "banking.h"
#include "cg18test.h"
#include "cgen.h"
#include "code.h"
#include "lex.h"
#include "main.h"
#include "space.h"
#include "wpa.h"
#include "pred.h"
#include "ptrflags.h"
#include "predicate.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"

namespace {

std::string gLines;
void capture(const char *line) { gLines += line; }

// Tests build small trees by hand and ask for a predicate by name. The helpers make operands whose
// size, class or bit position the ready-made types do not offer.
class Nyx18Pred : public cg18test::SelectionTest {
 protected:
  void SetUp() override {
    cgtest::freshModules();
    gTypes.longlong = &gCg.longlong;
    types_init();
    predicate_reset();
    nyx18_predReset();
    // P looks names up in this same table and hands the evaluator an index, so the two must not
    // differ.
    predicate_setTable(&nyx18_predicateTable);
    gLines.clear();
    alert_setOutputHook(capture);
  }
  void TearDown() override {
    alert_setOutputHook(nullptr);
    // ConstantBitTests raises this setting, and it must not reach the next test.
    gCg.longlong = 0;
  }
  Node *cnst(int64_t v, Type *t) { return newTypedConst(v, t); }
  // Class 3 marks a floating type. The type is built by hand so that the size can be chosen
  // freely.
  Node *fcnst(double v, uint32_t size) {
    Type *t = typeNew(T_BASIC);
    t->t_size = size;
    t->t_arith = 3;
    Node *n = mk(O_FCONST, t);
    n->t_fval = v;
    return n;
  }
  // Offset and width are read from the member symbol in t_member, not from the type, which is a
  // plain unsigned char here.
  Node *bitfield(uint32_t offset, uint32_t width) {
    Symbol *m = symNewFake();
    m->s_bitoffset = offset;
    m->s_bitwidth = width;
    m->s_type = gTypes.tUchar;
    Node *n = mk(O_BITFIELD, gTypes.tUchar, id("_bits", gTypes.tUchar));
    n->t_member = m;
    return n;
  }
  // For arith, 1 is signed, 2 unsigned and 3 floating.
  Type *basic(uint32_t size, uint32_t arith) {
    Type *t = typeNew(T_BASIC);
    t->t_size = size;
    t->t_arith = arith;
    return t;
  }
  // A misspelt name adds a failure and returns -1, which matches neither 0 nor 1, so it cannot
  // pass as a predicate that does not hold.
  int P(const char *name, Node *n) {
    // The search starts at index 1 and skips empty entries, since a std::string must not be built
    // from a null pointer.
    for (uint32_t i = 1; i < nyx18_predicateTable.nnames; i++)
      if (nyx18_predicateTable.names[i] && std::string(nyx18_predicateTable.names[i]) == name)
        return evalPredicate(n, i, 0);
    ADD_FAILURE() << "no predicate " << name;
    return -1;
  }
};

// The result is compared exactly with want, so a predicate listed in such a table has to return 1
// and not just any non-zero value.
struct Case {
  const char *pred;
  Node *node;
  int want;
};

TEST_F(Nyx18Pred, SizeAndClassFamiliesAtTheirBoundaries) {
  // u3 and s3 differ only in signedness, d8 and u8 only in being floating or integer, so a
  // predicate that ignores the class gives a wrong answer for one of each pair.
  Type *u3 = basic(3, 2), *s3 = basic(3, 1), *d8 = basic(8, 3), *u8 = basic(8, 2);
  Node *c1 = id("_c", gTypes.tChar), *uc = id("_uc", gTypes.tUchar), *i2 = id("_i", gTypes.tInt);
  Node *l4 = id("_l", gTypes.tLong), *t3 = id("_t", u3), *st3 = id("_st", s3), *dd = id("_d8", d8);
  Node *uo = id("_uo", u8), *big = id("_big", basic(257, 2)), *k256 = id("_k", basic(256, 2));
  // Sizes sit on both sides of each limit. An object of 256 bytes is neither less than 256 nor
  // larger than 256, while 257 is larger. An eight-byte float counts as QWORD but not as LLONG,
  // which wants an integer.
  const Case cases[] = {
      {"ISBYTE", uc, 1},           {"ISBYTE", i2, 0},          {"WORD", i2, 1},
      {"TRIWORD", t3, 1},          {"DWORD", l4, 1},           {"QWORD", dd, 1},
      {"LONG", l4, 1},             {"LLONG", uo, 1},           {"LLONG", dd, 0},
      {"WORD_OR_MORE", uc, 0},     {"WORD_OR_MORE", i2, 1},    {"OBJ_LESSTHAN_5_BYTES", l4, 1},
      {"OBJ_LESSTHAN_5_BYTES", dd, 0}, {"OBJ_GREATERTHAN_4_BYTES", dd, 1}, {"OBJ_GREATERTHAN_2_BYTES", i2, 0},
      {"OBJ_GREATERTHAN_2_BYTES", t3, 1}, {"OBJ_LESSTHAN_256_BYTES", k256, 0}, {"OBJ_LARGERTHAN_256", k256, 0},
      {"OBJ_LARGERTHAN_256", big, 1}, {"OBJ_3_BYTES_UNSIGN", t3, 1}, {"OBJ_3_BYTES_UNSIGN", st3, 0},
      {"OBJ_3_BYTES_SIGN", st3, 1}, {"SIGNBYTE", c1, 1},        {"SIGNBYTE", uc, 0},
      {"UNSBYTE", uc, 1},          {"UNSBYTE", c1, 0},         {"SIGNWORD", i2, 1},
      {"ISFLOAT", dd, 1},          {"NOTFLOAT", dd, 0},        {"NOTBYTE", uc, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(c.want, P(c.pred, c.node)) << c.pred;
  /* Operand forms read the left and right operands. */
  Node *conv = mk(O_CONV, gTypes.tLong, c1);
  // The node itself is a four-byte long; the answer comes from its left operand, the signed char.
  EXPECT_EQ(1, P("LSIGNBYTE", conv));
  // Both ends count: the operand must be a signed byte and the result a long. The same node
  // therefore fails the word form below.
  EXPECT_EQ(1, P("SIGNBYTE_TO_LONG", conv));
  EXPECT_EQ(0, P("SIGNWORD_TO_LONG", conv));
  EXPECT_EQ(1, P("WORD_TO_BYTE", mk(O_CONV, gTypes.tUchar, i2)));
  EXPECT_EQ(1, P("RWORD", mk(O_PLUS, gTypes.tInt, i2, i2)));
  // A missing node gives 0 and is not an error.
  EXPECT_EQ(0, P("ISBYTE", nullptr));
}

TEST_F(Nyx18Pred, ConstantBitTests) {
  Type *ul = gTypes.tUlong, *uo = gTypes.tUO;
  Node *top32 = cnst(0x80000000ll, ul);
  Node *top64 = cnst((int64_t)0x8000000000000000ull, uo);
  EXPECT_EQ(1, P("ONEBIT", top32));
  EXPECT_EQ(0, P("ONEBIT", cnst(0x0300, ul)));
  EXPECT_EQ(1, P("TWOBIT", cnst(0x0300, ul)));
  // The number in the name is where the byte starts: 0x0400 is bit 10, inside bits 8 to 15, so the
  // test for the byte at 16 fails.
  EXPECT_EQ(1, P("ONEBIT_8", cnst(0x0400, ul)));
  EXPECT_EQ(0, P("ONEBIT_16", cnst(0x0400, ul)));
  EXPECT_EQ(0, P("ONEBIT_56", top64));  // only 32 bits are scanned without long long
  gCg.longlong = 3;  // long long in force outside the summary pass
  // The same node now passes, as bit 63 lies in the byte that starts at 56.
  EXPECT_EQ(1, P("ONEBIT_56", top64));
  EXPECT_EQ(1, P("ONEBIT", top64));
  gCg.longlong = 0;
  // The complement is judged within the operand's width: 0xFE in one byte has bit 0 as its one
  // clear bit, and the zeros above bit 7 do not count.
  EXPECT_EQ(1, P("ONEBITCOMP", cnst(0xFE, gTypes.tUchar)));
  EXPECT_EQ(1, P("ONEBITCOMP_8", cnst(0xFBFF, gTypes.tUX)));
  // The two similar names are different tests: for 0xFFFF in an unsigned two-byte type MINUS_ONE
  // holds and MINUSONE does not.
  EXPECT_EQ(1, P("MINUS_ONE", cnst(0xFFFF, gTypes.tUX)));
  EXPECT_EQ(0, P("MINUSONE", cnst(0xFFFF, gTypes.tUX)));
  EXPECT_EQ(1, P("BYTE_FF00", cnst(0xFF00, gTypes.tUX)));
  EXPECT_EQ(1, P("SECONDBYTE", cnst(0, gTypes.tUX)));
  // Negative zero counts as zero. An ordinary comparison finds -0.0 equal to 0.0, so the test for
  // negative zero has to look at the sign.
  EXPECT_EQ(1, P("ISZERO", fcnst(-0.0, 4)));
  EXPECT_EQ(1, P("ISFLNEGZERO", fcnst(-0.0, 4)));
  EXPECT_EQ(0, P("ISFLNEGZERO", fcnst(0.0, 4)));
  EXPECT_EQ(0, P("ISZERO", fcnst(1.5, 4)));
}

TEST_F(Nyx18Pred, BitFieldsAndTreeShapes) {
  // One bit wide at offset 3.
  Node *bf3 = bitfield(3, 1);
  /* The bit offset is found below conversions and other operators. */
  EXPECT_EQ(1, P("BITOFF_3", mk(O_CONV, gTypes.tInt, mk(O_AND, gTypes.tUchar, bf3, cnst(1, gTypes.tUchar)))));
  EXPECT_EQ(0, P("BITOFF_2", bf3));
  // A tree without a bit-field must give 0 here, or it would be taken for a field at offset 0.
  EXPECT_EQ(0, P("BITOFF_0", mk(O_CONV, gTypes.tInt, id("_uc", gTypes.tUchar))));
  EXPECT_EQ(1, P("ONEBITF", bf3));
  // Widths 6 and 4 lie on either side of the limit of five bits.
  EXPECT_EQ(1, P("BITF_GE_5BIT", bitfield(0, 6)));
  EXPECT_EQ(0, P("BITF_GE_5BIT", bitfield(0, 4)));

  Node *x = id("_x", gTypes.tInt), *y = id("_y", gTypes.tInt);
  // Separate nodes that carry the same name, so the tests below cannot succeed by comparing node
  // addresses.
  Node *x2 = id("_x", gTypes.tInt), *x3 = id("_x", gTypes.tInt);
  // The operands are compared to their full depth, through the negation down to the name.
  EXPECT_EQ(1, P("SAME_SUBTREES", mk(O_PLUS, gTypes.tInt, mk(O_NEG, gTypes.tInt, x), mk(O_NEG, gTypes.tInt, x2))));
  EXPECT_EQ(0, P("SAME_SUBTREES", mk(O_PLUS, gTypes.tInt, x, y)));
  /* x = x + 1 and x = 1 + x. */
  EXPECT_EQ(1, P("SAMEID", mk(O_ASSIGN, gTypes.tInt, x, mk(O_PLUS, gTypes.tInt, x2, cnst(1, gTypes.tInt)))));
  EXPECT_EQ(0, P("SAMEID", mk(O_ASSIGN, gTypes.tInt, x, mk(O_PLUS, gTypes.tInt, y, cnst(1, gTypes.tInt)))));
  EXPECT_EQ(1, P("X_EQ_CONST_OP_X", mk(O_ASSIGN, gTypes.tInt, x, mk(O_PLUS, gTypes.tInt, cnst(1, gTypes.tInt), x3))));
  // The same operands in the other order: the constant must come first for this predicate.
  EXPECT_EQ(0, P("X_EQ_CONST_OP_X", mk(O_ASSIGN, gTypes.tInt, x, mk(O_PLUS, gTypes.tInt, x3, cnst(1, gTypes.tInt)))));

  Node *m = mk(O_PLUS, gTypes.tInt, x, y);
  m->t_nmatch = 1;
  EXPECT_EQ(0, P("HAS_RETURN_REG", m));
  // Operator and operands stay the same while the answer changes, so it comes from the match
  // record in the node and not from the shape of the tree.
  m->t_ret[1] = 2;
  EXPECT_EQ(1, P("HAS_RETURN_REG", m));
}

// The kind follows from the pointer's size together with the flags of its points-to node. One byte
// with BANK0 is a bank 0 pointer, also with NUL added; a second bank or a size of 2 rules it out.
TEST_F(Nyx18Pred, PointerKindsByTargetFlags) {
  ptrflags_reset();
  ptrflags_initBanks(4);
  // Flag numbers as ptr_addFlag takes them. The flags of the banks follow one another from 15 on.
  enum { ANYBANK = 1, CODEM = 2, NUL = 5, ABSCONST = 6, FAR = 11, BANK0 = 15, BANK1 = 16 };
  struct Row {
    uint32_t size;
    std::vector<uint32_t> flags;
    const char *pred;
    int want;
  } rows[] = {
      {1, {BANK0}, "BANK0_8_PTR", 1},      {1, {NUL, BANK0}, "BANK0_8_PTR", 1}, {1, {BANK0, BANK1}, "BANK0_8_PTR", 0},
      {2, {BANK0}, "BANK0_8_PTR", 0},      {1, {CODEM}, "CODE_8_PTR", 1},       {1, {CODEM, FAR}, "CODE_8_PTR", 0},
      {2, {CODEM}, "CODE_16_PTR", 1},      {2, {CODEM, ANYBANK}, "CODE_16_PTR", 0},
      {2, {CODEM, ANYBANK}, "MIXED_16_PTR", 1}, {2, {BANK1}, "DATA_16_PTR", 1}, {2, {FAR}, "DATA_16_PTR", 0},
      {3, {ABSCONST}, "CODE_24_PTR", 1},   {3, {}, "MIXED_24_PTR", 1},          {3, {FAR, BANK0}, "MIXED_24_PTR", 1},
      {3, {FAR}, "MIXED_24_PTR", 0},       {3, {FAR}, "FAR_24_PTR", 1},         {2, {FAR}, "FAR_24_PTR", 0},
      {2, {BANK0}, "ANY_RAM_PTR", 1},      {3, {BANK0}, "ANY_RAM_PTR", 0},      {2, {CODEM}, "CODE_PTR", 1},
  };
  for (const Row &r : rows) {
    Type *pt = typeDerive(gTypes.tUchar, T_PTR);
    // The size is set by hand because a row may ask for one, two or three bytes for the same
    // target type.
    pt->t_size = r.size;
    Node *n = mk(O_ID, pt);
    // A new points-to node for each row, so that no flags of the row before remain.
    n->t_point = pointNodeNew();
    for (uint32_t f : r.flags) ptr_addFlag(n->t_point, f);
    EXPECT_EQ(r.want, P(r.pred, n)) << r.pred << " " << ptr_flagsString(n->t_point) << " size " << r.size;
  }
  ptrflags_reset();
}

// The size aliases, register and stack tests, calls and the rotate and
// bit-set shapes, over one table.
TEST_F(Nyx18Pred, RegistersStackObjectsAndShapes) {
  Node *uc = id("_uc", gTypes.tUchar), *i2 = id("_i", gTypes.tInt), *l4 = id("_l", gTypes.tLong);
  Node *w = id("_w", gTypes.tUchar), *fsr = id("_p", gTypes.tInt);
  // Register 1 is W and 58 belongs to an FSR, the numbers tmplRegText prints as "wreg" and "1".
  w->t_sym->s_reg = 1;
  fsr->t_sym->s_reg = 58;
  Symbol *rf = symLookup("_rf"), *f = symLookup("_f");
  rf->s_track = ST_REENTRANT;
  // STACKID wants an automatic variable and a reentrant owner. autoR has both, autoF lacks the
  // second, and uc has no owner set at all.
  Node *autoR = id("_ar", gTypes.tUchar), *autoF = id("_af", gTypes.tUchar), *par = id("_pa", gTypes.tUchar);
  autoR->t_sym->s_storage = AUTOVAR, autoR->t_sym->s_owner = rf;
  autoF->t_sym->s_storage = AUTOVAR, autoF->t_sym->s_owner = f;
  par->t_sym->s_storage = PARVAR, par->t_sym->s_owner = rf;
  // The name is that of rf above, so the call reaches a reentrant function. Its four-byte result
  // is not returned on the stack, while an eight-byte one is.
  Node *callee = id("_rf", typeDerive(gTypes.tLong, T_FTN));
  Node *call = mk(O_CALL, gTypes.tLong, callee);
  Node *shr4 = mk(O_SHR, gTypes.tUchar, uc, cnst(4, gTypes.tUchar));
  Node *shl4 = mk(O_SHL, gTypes.tUchar, uc, cnst(4, gTypes.tUchar));
  // Shifting a byte by four both ways and joining the halves exchanges its nibbles. Two left
  // shifts do not, and the table also expects the pattern to be found deeper in an assignment.
  Node *rot = mk(O_OR, gTypes.tUchar, shl4, shr4);
  /* x = (x shifted by one) | other */
  auto bsf = [&](uint32_t shift, Node *other) {
    // The other operand supplies the bit that the shift leaves empty: 1 after a left shift, 128
    // after a right shift. That is why 2 is refused for the left one.
    return mk(O_ASSIGN, gTypes.tUchar, uc, mk(O_OR, gTypes.tUchar, mk(shift, gTypes.tUchar, uc, cnst(1, gTypes.tUchar)), other));
  };
  Node *var = id("_n", gTypes.tUchar);
  const Case cases[] = {
      {"OBJ_1_BYTES", uc, 1},       {"OBJ_2_BYTES", i2, 1},       {"OBJ_4_BYTES", l4, 1},
      {"OBJ_4_BYTES", i2, 0},       {"OBJ_LARGERTHAN_4", l4, 0},  {"OBJ_LARGERTHAN_4", id("_o", gTypes.tUO), 1},
      {"HASWREG", w, 1},            {"HASWREG", uc, 0},           {"ISFSR", fsr, 1},
      {"ISFSR", w, 0},              {"ISFSR_LEFT", mk(O_STAR, gTypes.tUchar, fsr), 1},
      {"STACKID", autoR, 1},        {"STACKID", autoF, 0},        {"STACKID", uc, 0},
      {"REENT_CALL", call, 1},      {"REENT_CALL", autoF, 0},     {"RETV_ON_STACK", call, 0},
      {"RETV_ON_STACK", mk(O_CALL, gTypes.tUO, callee), 1},
      {"IS_PARAM_BASE", par, 1},    {"IS_PARAM_BASE", autoF, 0},
      {"USE_SWAPF", rot, 1},        {"USE_SWAPF", mk(O_OR, gTypes.tUchar, shl4, shl4), 0},
      {"USE_SWAPF", mk(O_ASSIGN, gTypes.tUchar, uc, mk(O_PLUS, gTypes.tUchar, rot, cnst(1, gTypes.tUchar))), 1},
      {"BSF_SHIFT", bsf(O_SHL, cnst(1, gTypes.tUchar)), 1}, {"BSF_SHIFT", bsf(O_SHL, cnst(2, gTypes.tUchar)), 0},
      {"BSF_SHIFT", bsf(O_SHR, cnst(128, gTypes.tUchar)), 1}, {"BSF_SHIFT", bsf(O_SHL, var), 1},
      {"BSF_SHIFT", bsf(O_SHR, mk(O_CONV, gTypes.tUchar, var)), 0},
      {"BSF_SHIFT", bsf(O_SHL, mk(O_CONV, gTypes.tUchar, var)), 1},
  };
  // The current function is not reentrant, yet autoR must still count as a stack object: the owner
  // of the variable decides.
  gLex.curFunc = f;
  for (const Case &c : cases) EXPECT_EQ(c.want, P(c.pred, c.node)) << c.pred;
  /* Stack offsets within the reach of an indexed access. */
  gLex.curFunc = rf;
  rf->s_autosize = 100;
  // With 100 bytes of autos the variable lies at offset - 100 from the stack pointer: -28 gives
  // -128 and 227 gives 127, the ends of a signed byte. One further on either side is out of reach.
  for (int16_t off : {-29, -28, 227, 228}) {
    autoR->t_sym->s_offset = off;
    EXPECT_EQ(off == -28 || off == 227, P("STKID_IN_RANGE", autoR) != 0) << off;
  }
  gLex.curFunc = nullptr;
}

// Program-memory objects, banks and the errata banks, the placeholder
// functions once the late allocation is done, the table-pointer width.
TEST_F(Nyx18Pred, MemorySpacesAndBanks) {
  // The symbols below point at these locals, so they have to last until the end of the test.
  VarSpace code{}, bank2{}, bank15{}, common{}, unknown{};
  // Space 0 is program memory; the other four are in space 1 and differ only in their bank.
  code.v_space = 0;
  bank2.v_space = bank15.v_space = common.v_space = unknown.v_space = 1;
  bank2.v_bank = 2, bank15.v_bank = 15, common.v_bank = BANK_ACCESS, unknown.v_bank = BANK_UNKNOWN;
  auto in = [&](const char *name, VarSpace *v) {
    Node *n = id(name, gTypes.tUchar);
    n->t_sym->s_space = v;
    return n;
  };
  Node *rom = in("_rom", &code), *b2 = in("_b2", &bank2), *b15 = in("_b15", &bank15), *com = in("_com", &common);
  Node *unk = in("_unk", &unknown), *b2b = in("_b2b", &bank2);
  Node *ptr = mk(O_STAR, gTypes.tUchar, id("_pc", typeDerive(gTypes.tUchar, T_PTR)));
  ptrflags_reset();
  ptrflags_initBanks(4);
  // The flags belong to the pointer below the O_STAR, not to the object it yields. That object
  // counts as code because its pointer is marked so.
  ptr->t_left->t_point = pointNodeNew();
  ptr_addFlag(ptr->t_left->t_point, 2);  // CODEM
  auto pair = [&](Node *a, Node *b) { return mk(O_ASSIGN, gTypes.tUchar, a, b); };
  // Bank 15 changes sides with the errata bit: with it set, the object counts as crossing banks
  // and no longer as INTRABANK_ID. Two objects of bank 2 share a bank, and the access bank goes
  // together with bank 15.
  struct {
    uint64_t errata;
    const char *pred;
    Node *node;
    int want;
  } rows[] = {
      {0, "ISCODE", rom, 1},          {0, "ISCODE", b2, 0},           {0, "ISCODE", ptr, 1},
      {0, "TRANSBANK_ID", unk, 1},    {0, "TRANSBANK_ID", b15, 0},    {ERRATA_BSR15, "TRANSBANK_ID", b15, 1},
      {0, "BSR1563_ERRATA_ID", b15, 0}, {ERRATA_BSR15, "BSR1563_ERRATA_ID", b15, 1},
      {0, "COMMON_ID", com, 1},       {0, "COMMON_ID", b2, 0},        {0, "INTRABANK_ID", b2, 1},
      {0, "INTRABANK_ID", unk, 0},    {ERRATA_BSR15, "INTRABANK_ID", b15, 0},
      {0, "SAMEBANK", pair(b2, b2b), 1}, {0, "SAMEBANK", pair(b2, b15), 0}, {0, "SAMEBANK", pair(com, b15), 1},
      {0, "SAMEBANK", pair(unk, unk), 1},
  };
  for (auto &r : rows) {
    gNyx18Pred.errata = r.errata;
    EXPECT_EQ(r.want, P(r.pred, r.node)) << r.pred << " errata " << r.errata;
  }
  gNyx18Pred.errata = 0;
  /* A placeholder function at address 0 behind a call, at another address
  ** named: only once the late allocation is done. */
  Symbol *zero = symLookup("_z0"), *abs = symLookup("_a4");
  // Both get the same flags, so the address is the only thing that sets them apart.
  zero->s_flags = abs->s_flags = ABSADDR | SF_FAKE;
  abs->s_addr = 4;
  Node *fcall = mk(O_CALL, gTypes.tUchar, mk(O_STAR, gTypes.tUchar, id("_fp", gTypes.tUX)));
  // NULLFPTR finds the placeholder through the call node, whereas ABSFUNC below looks at the
  // symbol the node names.
  fcall->t_funptr = zero;
  Node *absId = id("_a4", gTypes.tUchar);
  // The loop value is both the setting and the expected answer: 0 before the late allocation, 1
  // after it.
  for (int late : {0, 1}) {
    gWpa.lateAlloc = late;
    EXPECT_EQ(late, P("NULLFPTR", fcall));
    EXPECT_EQ(late, P("ABSFUNC", absId));
  }
  gWpa.lateAlloc = 0;
  // Width 2 stands for a run that only copies from near tables, width 3 for one with far reads.
  // The three-byte form fits both, the two-byte form only the first.
  for (uint32_t width : {2u, 3u}) {
    startup_reset();
    gStartup.tblReadCopy = width == 2;
    gStartup.tblReadFar = width == 3;
    EXPECT_EQ(width < 3, P("TBLPTR_2", rom) != 0) << width;
    EXPECT_EQ(1, P("TBLPTR_3", rom)) << width;
  }
  startup_reset();
  ptrflags_reset();
}

// The mode and stack-model tests read the run's own state: the function
// being generated, the rewrite flag, the options.
TEST_F(Nyx18Pred, ModesOfTheRun) {
  Symbol *rf = symLookup("_rf");
  rf->s_track = ST_REENTRANT;
  // The value plays no part. The node is there because the evaluator is called on one.
  Node *n = cnst(1, gTypes.tUchar);
  // Every row sets all five inputs, so none depends on the row before. OPTIM_3S_OR_REENT can hold
  // for three separate reasons: stack model 4, a reentrant current function, or globopt 2 with
  // mode 0x40000, where globopt 1 is too low.
  struct {
    Symbol *func;
    uint8_t rewriting, globopt;
    uint32_t stack, mode;
    const char *pred;
    int want;
  } rows[] = {
      {nullptr, 0, 0, 1, 0, "REENT", 0},           {rf, 0, 0, 1, 0, "REENT", 1},
      {nullptr, 1, 0, 1, 0, "IN_REWRITE", 1},      {nullptr, 0, 0, 1, 0, "IN_REWRITE", 0},
      {nullptr, 0, 0, 1, 0x20000, "SPEED_OPTIM", 1}, {nullptr, 0, 0, 1, 0x40000, "SPEED_OPTIM", 0},
      {nullptr, 0, 0, 1, 0, "COMPILED_STACK", 1},  {nullptr, 0, 0, 4, 0, "COMPILED_STACK", 0},
      {nullptr, 0, 0, 4, 0, "OPTIM_3S_OR_REENT", 1}, {nullptr, 0, 2, 1, 0x40000, "OPTIM_3S_OR_REENT", 1},
      {nullptr, 0, 1, 1, 0x40000, "OPTIM_3S_OR_REENT", 0}, {rf, 0, 0, 1, 0, "OPTIM_3S_OR_REENT", 1},
  };
  for (auto &r : rows) {
    gLex.curFunc = r.func;
    gStmt.inRewrite = r.rewriting;
    gCg.globopt = r.globopt;
    gCg.stackModel = r.stack;
    gNyx18Pred.modeMask = r.mode;
    EXPECT_EQ(r.want, P(r.pred, n)) << r.pred;
  }
  // These are globals of the run, so they are cleared for the tests that follow.
  gLex.curFunc = nullptr;
  gStmt.inRewrite = 0;
  gCg.globopt = 0;
  gCg.stackModel = 0;
}

TEST_F(Nyx18Pred, DelayLimitsAndUnknownNumbers) {
  Type *ul = gTypes.tUlong;
  // The largest delay done without a loop is 8; 9 is refused.
  EXPECT_EQ(1, P("NOLOOP", cnst(8, ul)));
  EXPECT_EQ(0, P("NOLOOP", cnst(9, ul)));
  EXPECT_EQ(1, P("THREELOOP", cnst(50463240, ul)));
  // A refusal by NOLOOP is silent, and so is the largest count THREELOOP accepts. One cycle more
  // is refused with a message, as no longer form is left.
  EXPECT_EQ("", gLines);
  EXPECT_EQ(0, P("THREELOOP", cnst(50463241, ul)));
  EXPECT_NE(std::string::npos, gLines.find("(1274) delay exceeds maximum limit of 50463240 cycles")) << gLines;
  Node *n = cnst(1, ul);
  // The number is passed directly because P could only report a name it does not find. The
  // evaluator ends the run with status 1, so this happens in a child process, with the hook
  // dropped to let the message reach stderr.
  EXPECT_EXIT(
      {
        alert_setOutputHook(nullptr);
        evalPredicate(n, 295, 0);
        exit(0);
      },
      ::testing::ExitedWithCode(1), "\\(689\\) unknown predicate \"AVOCET\"");
}

}  // namespace
