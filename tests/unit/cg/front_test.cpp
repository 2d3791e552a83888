// The front end's modules with the test-only target: types, symbols and
// labels, nodes and the operator table, tokens, node sequences, tree
// references and inline-assembly records.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>

#include "cgtest.h"
#include "alert.h"
#include "chipinfo.h"
#include "cmode.h"
#include "hash.h"
#include "stringcache.h"
#include "func.h"
#include "lex.h"
#include "main.h"
#include "ptrset.h"
#include "space.h"
#include "sym.h"
#include "target.h"
#include "trees.h"
#include "types.h"
#include "vector.h"
#include "dump.h"

namespace {

// Holds the messages since SetUp or the last clear. Tests look for a message number in it, such as
// "(714)", or require it to be empty.
std::string gLines;
void capture(const char *line) { gLines += line; }

// Fixture for the front end: fresh modules, spaces and message capture for each test, plus a
// helper that turns a prefix expression into a tree.
class Front : public ::testing::Test {
 protected:
  void SetUp() override {
    cgtest::freshModules();
    gTypes.longlong = &gCg.longlong;
    spacesInit();
    gLines.clear();
    alert_setOutputHook(capture);
    // Several tests provoke errors on purpose and carry on, so the limit is set well above what
    // one test causes.
    alert_setErrorLimit(100);
  }
  void TearDown() override { alert_setOutputHook(nullptr); }
  /* The tree of one prefix expression given as text. */
  Node *tree(const char *text) {
    IcodeReader r;
    lex_initText(&r, text);
    Vector *seq = vec_new_func(__FILE__, __LINE__);
    readNodeSeq(&r, seq);
    // The nodes read from the text are freed one by one after this, so the tree must not be built
    // from them. The caller owns the returned tree and frees it.
    Node *t = seqToTree(seq);
    for (uint32_t i = 0; i < vec_size(seq); i++) freeNode((Node *)vec_elementAt(seq, i));
    vec_destroy(seq);
    return t;
  }
};

TEST_F(Front, BasicAndQualifierRows) {
  // The position in the table is part of what is checked, so inserting or moving a basic type
  // breaks this list.
  const char *order[] = {"i", "s", "c", "l", "o", "ui", "us", "uc", "ul", "uo", "f", "d",
                         "tx", "utx", "x", "ux", "nx", "unx", "a", "b", "v", "m", "um"};
  ASSERT_EQ(23u, types_basicCount());
  for (uint32_t i = 0; i < 23; i++) EXPECT_STREQ(order[i], types_basicRow(i)->name);
  uint32_t n = 0;
  while (types_qualRow(n) != nullptr) n++;
  // The rows end at the first null, which must come at index 35.
  EXPECT_EQ(35u, n);
  EXPECT_STREQ("__big_endian", types_qualRow(0)->keyword);
  EXPECT_STREQ("overlay", types_qualRow(34)->keyword);
  // Looks a type up by size and arithmetic class together; size 5 has no entry and must give null,
  // not a near match.
  struct {
    uint32_t size, arith;
    const char *want;
  } finds[] = {{2, 1, "i"}, {3, 1, "tx"}, {0, 4, "b"}, {1, 0, "v"}, {5, 1, nullptr}};
  for (auto &f : finds) {
    Type *t = typeFindBasic(f.size, f.arith);
    if (f.want == nullptr) {
      EXPECT_EQ(nullptr, t);
    } else {
      ASSERT_NE(nullptr, t);
      EXPECT_STREQ(f.want, t->t_name);
    }
  }
  // One letter may stand for several bits: E gives 0x4000000 and also 0x2, the bit that V gives. G
  // is accepted with no bits.
  EXPECT_EQ(0x4000002u, get_qual('E'));
  EXPECT_EQ(0x200000u, get_qual('C'));
  EXPECT_EQ(0u, get_qual('G'));
  EXPECT_EQ(0x40u, get_qual('R'));
}

TEST_F(Front, TypeStrings) {
  // Type strings read from the outside in: "*(v" is a pointer to a function returning void, while
  // "(*v" below is a function returning a pointer to void.
  Type *fp = typeParse("*(v");
  EXPECT_EQ(2u, typeSize(fp));
  EXPECT_EQ(TA_CODEPTR | TA_DATAPTR, fp->t_attr & (TA_CODEPTR | TA_DATAPTR));
  Type *fr = typeParse("(*v");
  EXPECT_EQ(3u, typeSize(fr));
  EXPECT_EQ(T_FTN, fr->t_item);
  Type *cv = typeParse("CVuc");
  ASSERT_EQ(T_QUAL, cv->t_item);
  // Adjacent letters fold into one qualifier record, C giving 0x200000 and V giving 0x2, with the
  // basic type directly beneath.
  EXPECT_EQ(0x200002u, cv->t_quals);
  EXPECT_EQ(gTypes.tUchar, cv->t_base);
  // Adding a qualifier the type already has returns the same record, so types can be compared by
  // pointer.
  EXPECT_EQ(cv, typeNewQual(cv, 0x200000));
  // The place of the letter matters: C before the star makes the pointer const, C after it makes
  // the target const.
  Type *cp = typeParse("C*uc"), *pc = typeParse("*Cuc");
  EXPECT_EQ(T_QUAL, cp->t_item);
  EXPECT_EQ(T_PTR, pc->t_item);
  EXPECT_EQ(T_QUAL, pc->t_base->t_item);
  // The element's qualifier is moved out to the array, so code that looks for T_ARRAY has to strip
  // the qualifiers first.
  Type *arr = typeArrayOf(typeParse("Cc"), 4);
  ASSERT_EQ(T_QUAL, arr->t_item);
  EXPECT_EQ(T_ARRAY, arr->t_base->t_item);
  EXPECT_EQ(4u, typeSize(arr));
  EXPECT_EQ(gTypes.tUchar, typeParse("Guc"));
  // 10 rows of 3 ints of 2 bytes give 60.
  EXPECT_EQ(60u, typeSize(typeArrayOf(typeArrayOf(gTypes.tInt, 3), 10)));
  EXPECT_EQ(0u, typeSize(typeArrayOf(gTypes.tInt, 0)));
  Type *s7 = typeParse("S7");
  EXPECT_EQ(T_STRUCT, s7->t_item);
  // Naming an unknown structure number creates its tag symbol quietly; the empty message text
  // below confirms that nothing was reported so far.
  EXPECT_EQ(SDECL, symFind("S7")->s_class);
  EXPECT_STREQ("", gLines.c_str());
  // Without a number after it, S is read as a qualifier letter with bit 0x20, and the rest of the
  // string is reported.
  Type *sx = typeParse("Sxyz");
  EXPECT_EQ(T_QUAL, sx->t_item);
  EXPECT_EQ(0x20u, sx->t_quals);
  EXPECT_NE(std::string::npos, gLines.find("(714)"));
}

TEST_F(Front, QualifiersAndCopies) {
  Type *cv = typeParse("CVi");
  // Removing the last qualifier returns the base type itself, not a record with no bits. Removing
  // one of two leaves a record with the other, and removing a bit that is not set returns the type
  // unchanged.
  EXPECT_EQ(gTypes.tInt, typeRemoveQual(cv, 0x200002));
  Type *v = typeRemoveQual(cv, 0x200000);
  EXPECT_EQ(T_QUAL, v->t_item);
  EXPECT_EQ(0x2u, v->t_quals);
  EXPECT_EQ(cv, typeRemoveQual(cv, 0x4));
  EXPECT_EQ(gTypes.tInt, typeAddQual(gTypes.tInt, 0));
  /* Copies: basic types stay shared; the chain copy has its own records,
  ** the deep copy its own pointer record down to the first pointer. */
  EXPECT_EQ(gTypes.tInt, typeCopyChain(gTypes.tInt));
  Type *pp = typeParse("**i");
  Type *chain = typeCopyChain(pp);
  EXPECT_NE(pp, chain);
  EXPECT_NE(pp->t_base, chain->t_base);
  EXPECT_EQ(gTypes.tInt, chain->t_base->t_base);
  // The const of the element ends up outside the array, so the copy has to go through the
  // qualifier and the array before it reaches the pointer.
  Type *arr = typeArrayOf(typeParse("C*i"), 3);
  Type *deep = typeCopyDeep(arr);
  ASSERT_EQ(T_QUAL, deep->t_item);
  EXPECT_EQ(0x200000u, deep->t_quals);
  ASSERT_EQ(T_ARRAY, deep->t_base->t_item);
  EXPECT_EQ(3u, deep->t_base->t_dim);
  EXPECT_NE(typeUnqual(arr)->t_base, deep->t_base->t_base);  /* its own pointer */
  // The deep copy stops at the pointer: what it points to is still shared with the original.
  EXPECT_EQ(typeUnqual(arr)->t_base->t_base, deep->t_base->t_base->t_base);
  // Changes the pointer size in the copy and checks that the original keeps 3. A shared pointer
  // record would change both.
  deep->t_base->t_base->t_size = 2;
  EXPECT_EQ(3u, typeUnqual(arr)->t_base->t_size);
  Type *fn = typeParse("(*c");
  vec_add(fn->t_members, gTypes.tInt);
  // A value wider than eight bits shows that the deep copy of a function type keeps the low byte:
  // 0x1FF becomes 0xFF.
  fn->t_dim = 0x1FF;
  Type *fd = typeCopyDeep(fn);
  EXPECT_EQ(fn->t_members, fd->t_members);
  EXPECT_EQ(0xFFu, fd->t_dim);
  // The chain copy has its own member list, while the deep copy above shares the original's, so
  // adding to a deep copy's list would change both types.
  EXPECT_NE(fn->t_members, typeCopyChain(fn)->t_members);
}

TEST_F(Front, SixtyFourBitFallback) {
  // The setting is 0 here, so the 64-bit types fall back to the 32-bit ones with a message.
  EXPECT_EQ(gTypes.tLong, typeParse("o"));
  EXPECT_EQ(gTypes.tUlong, typeParse("uo"));
  EXPECT_NE(std::string::npos, gLines.find("(1516)"));
  std::string once = gLines;
  typeParse("o");
  EXPECT_EQ(once, gLines);  /* once per position */
  gCg.longlong = 1;
  EXPECT_EQ(gTypes.tO, typeParse("o"));
  // The setting doubles as a record of use: reading a 64-bit type sets bit 0x2 on top of the 1
  // that allowed it, giving 3.
  EXPECT_EQ(3u, gCg.longlong);
}

TEST_F(Front, IntegralCommon) {
  // An unsigned and a signed type may need a wider signed one: ui with c gives l. For ul with c
  // that would be o, which is chosen when the 64-bit setting is 1; otherwise the result is l.
  struct {
    Type *a, *b;
    const char *want;
    uint32_t ll;
  } cases[] = {{gTypes.tChar, gTypes.tBit, "c", 0}, {gTypes.tUchar, gTypes.tUchar, "uc", 0},
               {gTypes.tUlong, gTypes.tChar, "l", 0}, {gTypes.tUlong, gTypes.tChar, "o", 1},
               {gTypes.tUchar, gTypes.tInt, "i", 0}, {typeParse("ui"), gTypes.tChar, "l", 0}};
  for (auto &c : cases) {
    // Set before each call because the type module sees this variable through the pointer set in
    // SetUp.
    gCg.longlong = c.ll;
    EXPECT_STREQ(c.want, typeIntegralCommon(c.a, c.b)->t_name) << c.a->t_name << " " << c.b->t_name;
  }
}

TEST_F(Front, LabelsAndNames) {
  EXPECT_EQ(2u, newLabel());
  EXPECT_EQ(4u, newLabel());
  // The two functions draw on one counter. newLabel steps by two, giving 2 and 4, and labelFor
  // goes on with 6, 7 and 8, returning the stored label when the same pair is asked for again.
  EXPECT_EQ(6u, labelFor(0, 0));
  EXPECT_EQ(7u, labelFor(5, 1));
  EXPECT_EQ(7u, labelFor(5, 1));
  EXPECT_EQ(8u, labelFor(6, 1));  /* label 1 of another input */
  EXPECT_EQ(stringLabelSym(3), stringLabelSym(3));
  EXPECT_STREQ("STR_3", stringLabelSym(3)->s_basename);

  // The file part is the name without directory and extension. It is left out together with the
  // "@" when it is no identifier, as for "a-b"; an empty one keeps the "@".
  struct {
    const char *file, *fmt;
  } clash[] = {{"dir/a-b.c", "x$F%u"}, {"/src/lib.c", "x@lib$F%u"}, {".c", "x@$F%u"}, {"noext", "x@noext$F%u"}};
  for (auto &c : clash) {
    Symbol *s = symAlloc();
    s->s_realname = "x";
    s->s_filename = c.file;
    char want[64];
    // The expected text can be made only now, because the serial number is known once the symbol
    // is allocated.
    snprintf(want, sizeof want, c.fmt, s->s_serial);
    EXPECT_STREQ(want, symClashName(s)) << c.file;
  }

  Symbol *fmain = symLookup("_main"), *ff = symLookup("_f"), *f3 = symLookup("_3x");
  // Names a new local "_x" after the current function. The leading underscores of both names are
  // dropped, so "_main" and "_x" give "main@x".
  auto local = [](Symbol *fn) {
    gLex.curFunc = fn;
    Symbol *s = symAlloc();
    s->s_realname = "_x";
    symQualifyLocalName(s);
    return s;
  };
  EXPECT_STREQ("main@x", local(fmain)->s_basename);
  EXPECT_STREQ("f@x", local(ff)->s_basename);
  Symbol *second = local(fmain);
  // A second local of the same name in the same function gets its serial number appended, which
  // keeps the two apart.
  EXPECT_EQ("main@x_" + std::to_string(second->s_serial), std::string(second->s_basename));
  /* The longer name is taken now: a later local with that C name and serial
  ** cannot be given it again. */
  EXPECT_NE(nullptr, clashNameRegister(symAlloc(), second->s_basename));
  // The underscore stays here, since "3x" would begin with a digit.
  EXPECT_STREQ("_3x@x", local(f3)->s_basename);
  gLex.curFunc = nullptr;

  Symbol *a = symAlloc(), *b = symAlloc();
  a->s_basename = b->s_basename = "n";
  // The names are equal, so the serial numbers decide. Equal and null arguments give 1 and not 0,
  // so a caller cannot use this function to test for equality.
  EXPECT_EQ(-1, symCompareSerialName(a, b));
  EXPECT_EQ(1, symCompareSerialName(a, a));
  EXPECT_EQ(1, symCompareSerialName(nullptr, a));
  // A pointer set of symbols sorts through pointers to its members.
  Ptrset *set = ptrset_new(symCompareSerialNameRef);
  // Added in reverse, so that the order found below comes from the comparison and not from
  // insertion.
  ptrset_add(set, b);
  ptrset_add(set, a);
  Vector *v = ptrset_vector(set);
  ASSERT_EQ(2u, vec_size(v));
  EXPECT_EQ(a, vec_elementAt(v, 0));
  EXPECT_EQ(b, vec_elementAt(v, 1));
  vec_destroy(v);
  ptrset_destroy(set);
}

TEST_F(Front, ScopesRestoreShadows) {
  Symbol *outer = symLookup("_v");
  scopeEnter();
  scopeEnter();
  // Enters the inner symbol by hand at level 2. s_shadow names the symbol that must become visible
  // again when that scope ends.
  Symbol *inner = symAlloc();
  inner->s_lexname = inner->s_basename = "_v";
  inner->s_level = 2;
  inner->s_shadow = outer;
  symEnter(inner);
  // The name is unknown, so the lookup creates it at the current level, and leaving the scope must
  // remove it again.
  Symbol *only = symLookup("_w");
  EXPECT_EQ(2u, only->s_level);
  EXPECT_EQ(inner, symFind("_v"));
  scopeLeave();
  EXPECT_EQ(outer, symFind("_v"));
  EXPECT_EQ(nullptr, symFind("_w"));
  scopeLeave();
}

TEST_F(Front, OperatorTableAndNodes) {
  // The names up to OP_TOKENS must be strictly ascending by strcmp, which also rules out
  // duplicates. A new operator has to be put in its sorted place.
  for (uint32_t i = 1; i < OP_TOKENS; i++) EXPECT_LT(strcmp(operatorNames[i], operatorNames[i + 1]), 0) << i;
  // Index 0 is the answer for an unknown name, so the real entries start at 1.
  for (uint32_t i = 1; i <= OP_TOKENS; i++) EXPECT_EQ(i, op_lookup(operatorNames[i]));
  // Operators past OP_TOKENS have names for output but cannot be read from text.
  for (uint32_t i = OP_TOKENS + 1; i < O_COUNT; i++) EXPECT_EQ(0u, op_lookup(operatorNames[i]));
  EXPECT_STREQ("[\\", operatorNames[60]);
  EXPECT_EQ(0x12849u, dopetab[O_PLUS]);

  Node *n = newNode();
  uint64_t serial = n->t_serial;
  n->t_op = O_CONST;
  // Leaves a value behind so that the checks after the reuse can tell whether the node was
  // cleared.
  n->t_val = 42;
  freeNode(n);
  gTrees.changed = 0;
  Node *m = newNode();
  // A freed node is handed out again at once. It has the same address but a new serial number, so
  // a kept pointer to a freed node may silently refer to another one.
  EXPECT_EQ(n, m);
  EXPECT_EQ(0, m->t_val);
  EXPECT_EQ(serial + 1, m->t_serial);
  EXPECT_EQ(NODEINUSE, m->t_flag);
  EXPECT_EQ(1, gTrees.changed);
  gTrees.changed = 0;
  Node *ty = newTypeNode(gTypes.tInt);
  // Making a type node must leave the changed mark alone, unlike newNode above.
  EXPECT_EQ(0, gTrees.changed);
  freeNode(ty);
  freeNode(m);

  Node *id = idNode(symLookup("_a"));
  Node *cp = treeCopyNode(id);
  EXPECT_EQ(id->t_sym, cp->t_sym);
  EXPECT_NE(id->t_serial, cp->t_serial);
  // The call takes over id, which is therefore freed with the call's tree and not on its own.
  Node *call = buildtree(O_CALL, id, newLabelConst(1));
  call->t_seq = vec_new_func(__FILE__, __LINE__);
  vec_add(call->t_seq, newLabelConst(9));
  Node *cc = treeCopyNode(call);
  ASSERT_EQ(1u, vec_size(cc->t_seq));
  // The argument sequence is copied node by node. If the copy shared the nodes, freeing both trees
  // would free them twice.
  EXPECT_NE(vec_elementAt(call->t_seq, 0), vec_elementAt(cc->t_seq, 0));
  EXPECT_EQ(9, ((Node *)vec_elementAt(cc->t_seq, 0))->t_val);
  freeTree(call);
  freeTree(cc);
  freeTree(cp);
}

TEST_F(Front, Tokens) {
  std::string text(600, 'a');
  text += " b";
  IcodeReader r;
  lex_initText(&r, text.c_str());
  // A token holds at most 510 characters, and the character that no longer fits is consumed: 600
  // is 510 + 1 + 89, so the next token has 89.
  EXPECT_EQ(510u, strlen(lexToken(&r)));
  EXPECT_EQ(89u, strlen(lexToken(&r)));
  EXPECT_STREQ("b", lexToken(&r));
  EXPECT_EQ(LEX_EOF, lexToken(&r));

  EXPECT_STREQ("caf_0uE9", mangleNonAscii("caf\xE9"));
  // Neighbouring bytes share one "_0u" prefix, with two hex digits for each byte.
  EXPECT_STREQ("_0uC3A9", mangleNonAscii("\xC3\xA9"));
  EXPECT_STREQ("plain", mangleNonAscii("plain"));

  /* Position tokens: a line alone, then a line and a file. */
  lex_initText(&r, "\"25\nx \"26 dir/file.c\ny");
  // A position token is taken in silently: the caller gets the next real token, and gLex already
  // has the new line.
  EXPECT_STREQ("x", lexToken(&r));
  EXPECT_EQ(25u, gLex.line);
  EXPECT_STREQ("y", lexToken(&r));
  EXPECT_EQ(26u, gLex.line);
  EXPECT_STREQ("dir/file.c", gLex.file);
}

TEST_F(Front, DescrambledStream) {
  const char *plain = "[f ] \r\nend";
  unsigned char buf[32];
  uint8_t counter = 0;
  size_t n = strlen(plain);
  // The same routine scrambles and descrambles. The counter starts at 0 and advances through the
  // bytes in order, so the whole text has to pass through it without gaps.
  for (size_t i = 0; i < n; i++) buf[i] = (unsigned char)lex_descrambleByte(&counter, (unsigned char)plain[i]);
  FILE *fp = fmemopen(buf, n, "r");
  ASSERT_NE(nullptr, fp);
  IcodeReader r;
  lex_initStream(&r, fp);
  // Has to follow lex_initStream, which sets up the reader.
  r.descramble = 1;
  EXPECT_STREQ("[f", lexToken(&r));
  EXPECT_STREQ("]", lexToken(&r));
  EXPECT_STREQ("end", lexToken(&r));
  fclose(fp);
  /* A budget ends the input. */
  fp = fmemopen((void *)"abc def", 7, "r");
  lex_initStream(&r, fp);
  // The budget counts the blank too: five bytes cover "abc d", so "ef" is not read and the input
  // ends there.
  r.budget = 5;
  EXPECT_STREQ("abc", lexToken(&r));
  EXPECT_STREQ("d", lexToken(&r));
  EXPECT_EQ(LEX_EOF, lexToken(&r));
  fclose(fp);
}

TEST_F(Front, SequencesAndTreeReferences) {
  Node *t = tree("= _a + _b 1");
  EXPECT_STREQ("= _a + _b 1:l", dump_tree(t));
  // An assignment has the type of its left operand.
  EXPECT_EQ(t->t_left->t_sym->s_type, t->t_type);
  // Paths are followed from this tree. R goes to the right operand and RL to that one's left,
  // while N alone gives the whole tree.
  gTreeRefCurrent = t;
  struct {
    const char *path, *want;
  } refs[] = {{"R", "+ _b 1:l"}, {"RL", "_b"}, {"J10N", "_b"}, {"N", "= _a + _b 1:l"}};
  for (auto &c : refs) {
    IcodeReader r;
    lex_initText(&r, c.path);
    Node *ref = readTreeRef(&r);
    EXPECT_STREQ(c.want, dump_tree(ref)) << c.path;
    // The result is a copy, so it is freed on its own and the current tree stays whole.
    EXPECT_NE(t, ref);
    freeTree(ref);
  }
  gTreeRefCurrent = nullptr;
  freeTree(t);
  /* Labels of the input are renumbered; a conversion by its TYPE. */
  gLex.fileNumber = 1;
  Node *j = tree("$U 3");
  Node *k = tree("$U 3");
  // Label 3 read twice from the same input must map to the same new number, or jumps would miss
  // their targets.
  EXPECT_EQ(j->t_left->t_val, k->t_left->t_val);
  Node *c = tree("-> 5 `uc");
  EXPECT_EQ(gTypes.tUchar, c->t_type);
  Node *init = tree("@ `*c :s 1");
  // The initializer form becomes a conversion, with the value on the left and the type on the
  // right.
  EXPECT_STREQ("-> :s 1:l `*c", dump_tree(init));
  freeTree(j);
  freeTree(k);
  freeTree(c);
  freeTree(init);
  // The unknown operator is reported, but a tree still comes back and has to be freed.
  Node *bad = tree("+ _a %% 2");
  EXPECT_NE(std::string::npos, gLines.find("(730)"));
  freeTree(bad);
}

TEST_F(Front, AssemblyRecords) {
  // The text between the markers keeps its trailing blank and gains a newline. Operands after the
  // closing marker are accepted and do not appear in the text. A missing marker at either end or a
  // malformed operand is reported.
  struct {
    const char *text, *want;
    bool error;
  } cases[] = {{"<\" movlw 5 \">\n", "movlw 5 \n", false},
               {"<\" nop \"> i[]\"r\"(x) !x\n", "nop \n", false},
               {"<\" nop\n", "nop \n", true},
               {"nop \">\n", "", true},
               {"<\" nop \"> ix\n", "nop \n", true}};
  for (auto &c : cases) {
    gLines.clear();
    IcodeReader r;
    lex_initText(&r, c.text);
    Node *n = readAsmRecord(&r);
    // Even a faulty record yields an O_ASM node, so the caller can go on without a null check for
    // these inputs.
    ASSERT_NE(nullptr, n);
    EXPECT_EQ(O_ASM, n->t_op);
    EXPECT_STREQ(c.want, n->t_asm) << c.text;
    EXPECT_EQ(c.error, gLines.find("(714)") != std::string::npos) << c.text;
    freeTree(n);
  }
}

TEST_F(Front, AssemblyNames) {
  gCg.asmCalled = hash_new_func(128, hash_string, hash_stringCompare, __FILE__, __LINE__);
  Symbol *foo = symLookup("_foo");
  cmode_set("mrb");
  struct {
    // The first case names a symbol that exists. The second names none that is known, and "_main"
    // is left out of the table by rule.
    const char *text;
    bool recorded;
  } cases[] = {{"<\" call _foo \">\n", true}, {"<\" call foo_bar \">\n", false}, {"<\" call _main \">\n", false}};
  for (auto &c : cases) {
    // Emptied for each case, so that a count of 1 can come from this record alone.
    hash_clear(gCg.asmCalled);
    IcodeReader r;
    lex_initText(&r, c.text);
    freeTree(readAsmRecord(&r));
    EXPECT_EQ(c.recorded, hash_count(gCg.asmCalled) == 1) << c.text;
  }
  // Being named in assembly also marks the symbol volatile.
  EXPECT_TRUE(foo->s_track & ST_VOLATILE);
  cmode_set("vorn");
  hash_clear(gCg.asmCalled);
  IcodeReader r;
  lex_initText(&r, "<\" call _foo \">\n");
  freeTree(readAsmRecord(&r));
  // The same text records nothing in this mode, so the table depends on the mode and not just on
  // the names.
  EXPECT_EQ(0u, hash_count(gCg.asmCalled));
  cmode_set("mrb");
}

TEST_F(Front, ProfilingNeedsTheRuntimeFlag) {
  ChipInfo chip{};
  chip.c_chip.stackdepth = 31;
  gCg.chip = &chip;
  Symbol *fn = symLookup("_f");
  gCg.mode = 0x8;  /* a mode bit of the same value does not profile */
  EXPECT_EQ(0, symCheckLimit(fn, 1));
  gCg.runtime = target.runtimeFlp;
  // With the runtime flag set and depth to spare the function is accepted and marked as profiled.
  EXPECT_EQ(1, symCheckLimit(fn, 1));
  EXPECT_TRUE(fn->s_flags & SF_PROFILED);
  // The function's depth now equals the chip's 31, so the check refuses it, takes the mark back
  // and reports 1461.
  fn->s_hwprofile = 31;
  EXPECT_EQ(0, symCheckLimit(fn, 1));
  EXPECT_FALSE(fn->s_flags & SF_PROFILED);
  EXPECT_NE(std::string::npos, gLines.find("(1461)"));
  // The chip record is a local of this test, so the global pointer must not keep it.
  gCg.chip = nullptr;
}

/* Records read from a text, as the reader reads rewrite texts. */
static void readText(const char *text) {
  IcodeReader r;
  lex_initText(&r, text);
  lex_begin();
  readIntermediateFile(&r);
}

TEST_F(Front, AttributeSets) {
  readText(
      "[t ~ __interrupt . k ]\n[t T1 __interrupt high_priority irq ( 9 ) ]\n"
      "[t ~ __at p addr i p bank v ]\n[t T2 __at __addr__ 12 , bank 3 , ]\n"
      "[v _isr `(v ~T1T2 @X0 0 e ]\n");
  // The symbol's "~T1T2" attaches two attribute instances at once, and both must be found by name.
  Symbol *isr = symFind("_isr");
  ASSERT_NE(nullptr, isr);
  AttrInst *irq = symLookupLocal(isr, "__interrupt");
  ASSERT_NE(nullptr, irq);
  ASSERT_EQ(1u, vec_size(irq->ai_values));
  AttrParam *p = (AttrParam *)vec_elementAt(irq->ai_values, 0);
  ASSERT_NE(nullptr, p->ap_values);
  // Values without a parameter name form one list in source order.
  EXPECT_STREQ("high_priority", p->ap_values->av_text);
  ASSERT_NE(nullptr, p->ap_values->av_next);
  EXPECT_STREQ("irq", p->ap_values->av_next->av_text);
  AttrInst *at = symLookupLocal(isr, "__at");
  ASSERT_NE(nullptr, at);
  // A named value is found under the spelling its record used, here with the underscores.
  AttrParam *addr = (AttrParam *)hash_lookup(at->ai_named, stringcache_add("__addr__"));
  ASSERT_NE(nullptr, addr);
  EXPECT_EQ(12, addr->ap_values->av_int);
  EXPECT_EQ(nullptr, symLookupLocal(isr, "__deprecated__"));
  EXPECT_EQ(std::string::npos, gLines.find("(714)")) << gLines;
  /* Unknown instance and type names are reported. */
  readText("[t T3 __nosuch 1 ]\n[v _y `i ~T9 @X0 1 e ]\n");
  EXPECT_NE(std::string::npos, gLines.find("(714)"));
  // A reference to an unknown instance leaves the symbol defined, but with no attributes.
  EXPECT_EQ(nullptr, symFind("_y")->s_attrs);
}

// A symbol's "@X<n>" names the section record numbered n; a later record
// may give a number to another section; "@X0" is no section.
TEST_F(Front, NamedSectionsReachTheirSymbols) {
  readText("[x X1 seca ]\n[x X2 secb ]\n[v _g `uc ~T0 @X1 1 e ]\n[v _h `uc ~T0 @X2 1 e ]\n[v _k `uc ~T0 @X0 1 e ]\n");
  // Gives number 1 to another section. "_g" must keep "seca", because the number is resolved when
  // the symbol's record is read.
  readText("[x X1 secb ]\n[v _m `uc ~T0 @X1 1 e ]\n");
  struct {
    const char *sym, *section;
  } rows[] = {{"_g", "seca"}, {"_h", "secb"}, {"_k", nullptr}, {"_m", "secb"}};
  for (auto &r : rows) {
    // The first word of a section record is the pointer to its name, so the record is read as an
    // array of pointers.
    void **sec = (void **)symFind(r.sym)->s_section;
    if (r.section == nullptr) {
      EXPECT_EQ(sec, nullptr) << r.sym;
    } else {
      ASSERT_NE(sec, nullptr) << r.sym;
      EXPECT_STREQ((const char *)sec[0], r.section) << r.sym;
    }
  }
  // Two records with the same section name lead to one section, whatever their numbers.
  EXPECT_EQ(symFind("_h")->s_section, symFind("_m")->s_section);
  EXPECT_EQ(gLines, "");
}

TEST_F(Front, SymbolQueriesAndLineMarks) {
  Symbol *fn = symAlloc();
  // A name exists when exactly one bit above bit 0 is set: 0x4 is bit 2 and gives "i2", 0x8000
  // gives "i15". Two bits, bit 0 alone or none give an empty string.
  struct {
    uint16_t mask;
    const char *want;
  } levels[] = {{0x4, "i2"}, {0x6, ""}, {0x1, ""}, {0x0, ""}, {0x8000, "i15"}};
  for (auto &c : levels) {
    fn->s_levels = c.mask;
    EXPECT_STREQ(c.want, symIntLevelName(fn)) << c.mask;
  }
  FuncRec rec{};
  fn->s_levels = 0x2;
  EXPECT_FALSE(symNeedsLevelCopy(fn, 0x4));  /* no function record */
  fn->s_func = &rec;
  fn->s_createlevel = 0x2;
  EXPECT_FALSE(symNeedsLevelCopy(fn, 0x6));  /* every level it has is asked for */
  fn->s_levels = 0x6;
  // The function runs at levels 1 and 2 and was made for level 1, so a request for level 2 alone
  // needs a copy.
  EXPECT_TRUE(symNeedsLevelCopy(fn, 0x4));
  fn->s_createlevel = 0x6;
  EXPECT_FALSE(symNeedsLevelCopy(fn, 0x4));  /* made for that level */
  // rec is a local, so the symbol must not keep pointing at it.
  fn->s_func = nullptr;
  Symbol *abs = symNewAbsArray("__abs", 0x200000, 4, 0xF80);
  EXPECT_EQ(4u, typeSize(abs->s_type));
  EXPECT_EQ(0x200000u, typeQuals(abs->s_type));
  EXPECT_EQ(0xF80u, abs->s_addr);
  EXPECT_TRUE(abs->s_flags & ABSADDR);
  // The type carries no volatile bit, as the check of its qualifiers shows, yet an absolute symbol
  // counts as volatile.
  EXPECT_TRUE(symIsVolatile(abs));

  setSourceFile("a.c");
  gLex.line = 10;
  fileLineMarkAdd(1);
  gLex.line = 20;
  fileLineMarkAdd(2);
  EXPECT_EQ(0u, fileLineMarkFind("a.c", 5));
  EXPECT_EQ(1u, fileLineMarkFind("a.c", 15));
  EXPECT_EQ(2u, fileLineMarkFind("a.c", 20));
  EXPECT_EQ(0u, fileLineMarkFind("b.c", 20));
}

TEST_F(Front, MembersTakeTheSpace) {
  /* struct in { char a; }; struct out { int x; struct in in; } s; */
  IcodeReader r;
  lex_begin();
  lex_initText(&r, "[s S1 `c 1 ]\n[n S1 in a ]\n[s S2 `i 1 `S1 1 ]\n[n S2 out x in ]\n[v _s `S2 ~T0 @X0 1 e ]\n");
  readIntermediateFile(&r);
  Symbol *s = symFind("_s");
  ASSERT_NE(nullptr, s);
  Type *out = typeUnqual(s->s_type);
  // Makes the symbol for member "in" of this variable, along with those for the members nested in
  // it, named by their path.
  Symbol *in = memberSymbol(s, (Symbol *)vec_elementAt(out->t_members, 1), 0);
  EXPECT_STREQ("_s.in", in->s_basename);
  ASSERT_EQ(1u, vec_size(in->s_memgroups));
  // Each group is itself a vector, whose element 1 holds the list of member symbols; the first of
  // these is "a".
  Symbol *a = (Symbol *)vec_elementAt((Vector *)vec_elementAt((Vector *)vec_elementAt(in->s_memgroups, 0), 1), 0);
  EXPECT_STREQ("_s.in.a", a->s_basename);
  EXPECT_EQ(in, memberSymbol(s, (Symbol *)vec_elementAt(out->t_members, 1), 0));  /* built once */
  VarSpace data{};
  data.v_space = 1;
  data.v_name = "DATA";
  // Just the outermost symbol is given the space; the checks below show it arriving two levels
  // down.
  s->s_space = &data;
  symPropagateSpace(s);
  EXPECT_EQ(&data, in->s_space);
  EXPECT_EQ(&data, a->s_space);
  EXPECT_EQ(&data, symGetSpace(a));
  // The mark is in use while the walk runs and has to be clear afterwards, or a later walk would
  // find it still set.
  EXPECT_FALSE(s->s_flags & SF_PROPAGATING);
}

TEST_F(Front, NodeQueries) {
  Node *p = newLabelConst(0);
  p->t_type = typeParse("*c");
  EXPECT_TRUE(nodeIsPointer(p));
  // A zero constant is null when its type is a pointer; the same zero as a plain number below is
  // not.
  EXPECT_TRUE(nodeIsNull(p));
  EXPECT_EQ(1u, nodePtrTargetSize(p));
  p->t_type = typeParse("*i");
  EXPECT_EQ(2u, nodePtrTargetSize(p));
  Node *i = newLabelConst(0);
  EXPECT_FALSE(nodeIsNull(i));
  // Something that is no pointer reports a target size of 1, not 0.
  EXPECT_EQ(1u, nodePtrTargetSize(i));
  EXPECT_EQ(4u, nodeSize(i));
  freeNode(p);
  freeNode(i);
}

TEST_F(Front, StringTails) {
  /* Whole records (as parn -V writes them); an empty record continues with
  ** the next record's value, and the last one, with none after it, stays
  ** an empty string. */
  readText("[a 1 97 98 99 0 ]\n[a 2 98 99 0 ]\n[a 3 99 0 ]\n[a 5 120 0 ]\n[a 6 120 0 ]\n[a 7 ]\n[a 8 121 ]\n[a 4 ]\n");
  // A string that is the end of another is dropped and placed inside it: "98 99 0" lies in "97 98
  // 99 0" at offset 1 and "99 0" at offset 2. Equal strings, as 5 and 6, share at offset 0.
  lex_mergeStrings();
  std::string kept, tails;
  for (uint32_t i = 0; i < vec_size(gLex.strings); i++)
    kept += std::string(((StringRec *)vec_elementAt(gLex.strings, i))->sr_sym->s_basename) + " ";
  for (uint32_t i = 0; i < vec_size(gLex.tails); i++) {
    StringRec *t = (StringRec *)vec_elementAt(gLex.tails, i);
    tails += std::string(t->sr_sym->s_basename) + "=" + t->sr_parent->sr_sym->s_basename + "+" +
             std::to_string(t->sr_offset) + " ";
  }
  EXPECT_EQ("STR_7 STR_5 STR_1 STR_4 ", kept);
  EXPECT_EQ("STR_8=STR_7+0 STR_6=STR_5+0 STR_2=STR_1+1 STR_3=STR_1+2 ", tails);
  // The kept string's type counts the final zero: three characters and the zero make 4.
  EXPECT_EQ(4u, typeSize(stringLabelSym(1)->s_type));
}

TEST_F(Front, DescribeType) {
  IcodeReader r;
  lex_begin();
  lex_initText(&r, "[s S1 `Ci 1 `*c 1 ]\n[n S1 pair a p ]\n[v _v `CV*S1 ~T0 @X0 1 e ]\n[v _w `E*uc ~T0 @X0 1 e ]\n");
  readIntermediateFile(&r);
  char path[] = "/tmp/cgdescXXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // Sends out what is already buffered before descriptor 2 is redirected, so it does not end up in
  // the file.
  fflush(stderr);
  // The description goes to stderr, so descriptor 2 is pointed at a temporary file and the real
  // one is kept here to be restored.
  int saved = dup(2);
  dup2(fd, 2);
  symDescribeType(symFind("_v"));
  fputs("|", stderr);
  symDescribeType(symFind("_w"));
  // Must come before the descriptor is restored, or text still buffered would go to the real
  // stderr and be missing from the file.
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  // Opens the file anew by its path, because the position of fd is already at the end of what was
  // written.
  FILE *fp = fopen(path, "r");
  char buf[512] = {0};
  // Reads one byte less than the buffer holds, to leave room for the terminating zero.
  size_t n = fread(buf, 1, sizeof buf - 1, fp);
  buf[n] = 0;
  fclose(fp);
  close(fd);
  unlink(path);
  /* Keywords in table order; each member described in turn; the eeprom bits
  ** hold volatile's, so both are listed, each once. */
  EXPECT_STREQ("const volatile <ptr>  <su pair> a const p  <ptr>  <su> |volatile eeprom <ptr> ", buf);
}

}  // namespace
