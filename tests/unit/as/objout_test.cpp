// The object writer on whole modules: the record order with function
// information, FNCONF, FNALIGN and DABS; the empty module; records that a
// long name cannot fit; the conditional directives resolved per psect; and
// the relocatable listing's text and relocation records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "astarget.h"
#include "astest.h"
#include "code.h"
#include "objout.h"
#include "set.h"
#include "vector.h"

using astest::numbers;

namespace {

// Temporary file holding the module last written. It stays open after a test and is closed when
// the next one is opened in its place.
FILE *gOut;
// The psect that add and label append to. begin clears it, so a test has to call text0 before it
// adds any node.
AsmSymbol *gPsect;

// Compares instead of subtracting, since the serials are unsigned and a difference could wrap.
// Equal serials give 0.
int bySerial(const void *a, const void *b) {
  uint32_t x = ((const AsmSymbol *)a)->s_serial, y = ((const AsmSymbol *)b)->s_serial;
  return x < y ? -1 : x > y;
}

void begin(void) {
  astest::start("NYX14ZQ01");
  obj_reset();
  code_reset();
  gPsect = nullptr;
}

// Makes the psect text0 (class CODE, delta 2) current.
AsmSymbol *text0(void) {
  gPsect = sym_lookup("text0", SYM_PSECT);
  gPsect->s_psect.p_delta = 2;
  gPsect->s_psect.p_class = sym_lookup("CODE", SYM_CLASS);
  // The node list is made only when there is none, so a repeated call would keep the nodes already
  // appended.
  if (gPsect->s_psect.p_node == nullptr) gPsect->s_psect.p_node = list_newPsectList(gPsect);
  gSym.current = gPsect;
  return gPsect;
}

// For TK_IF the value is the condition, for movlw it is the literal; other types can leave it at
// 0. The node's serial doubles as its source line.
OpNode *add(uint32_t type, uint16_t sub = 0, int64_t value = 0) {
  OpNode *n = op_alloc();
  n->op_type = type;
  n->op_subop = sub;
  n->op_1.kind = OK_LITERAL;
  expr_setConst(&n->op_1.value, value);
  n->op_file = "t.as";
  n->op_line = n->op_serial;
  op_append(gPsect, n);
  return n;
}

// The node joins the list first, then sym_defineLabel ties the symbol to it and to the psect. The
// label stands for whatever is added next.
OpNode *label(AsmSymbol *s) {
  OpNode *n = op_alloc();
  n->op_type = OPT_LABEL;
  n->op_label = s;
  op_append(gPsect, n);
  sym_defineLabel(s, n, gPsect);
  return n;
}

// The module as records, each its bytes in hexadecimal (framing included).
std::vector<std::string> write() {
  // Sizes are worked out before the writer runs. List entries without a psect are passed over.
  for (uint32_t i = 0; i < vec_size(gSym.psects); i++) {
    PsectList *l = (PsectList *)vec_elementAt(gSym.psects, i);
    if (l->pl_psect != nullptr) size_psect(l->pl_psect);
  }
  if (gOut != nullptr) fclose(gOut);
  gOut = tmpfile();
  obj_write(gOut, dev_name());
  rewind(gOut);
  std::vector<std::string> out;
  int lo, hi;
  while ((lo = fgetc(gOut)) != EOF && (hi = fgetc(gOut)) != EOF) {
    // A record is a two-byte length, low byte first, then a type byte that the length does not
    // count, then the body; hence len + 1 bytes are read. In the resulting string, characters 0 to
    // 3 are the length, 4 and 5 the type, and the body starts at 6. For example "02000600" begins
    // a record of type 06 with a body of 2 bytes.
    uint32_t len = (uint32_t)lo | (uint32_t)hi << 8;
    char b[4];
    std::string r;
    snprintf(b, sizeof b, "%02x", lo);
    r += b;
    snprintf(b, sizeof b, "%02x", hi);
    r += b;
    for (uint32_t i = 0; i < len + 1; i++) {
      snprintf(b, sizeof b, "%02x", fgetc(gOut));
      r += b;
    }
    out.push_back(r);
  }
  return out;
}

std::string hex(const std::string &text) {
  std::string r;
  char b[4];
  // The unsigned type keeps bytes from 0x80 up from being sign-extended into more than two digits.
  for (unsigned char c : text) {
    snprintf(b, sizeof b, "%02x", c);
    r += b;
  }
  return r;
}

Set *setOf(std::initializer_list<AsmSymbol *> members) {
  Set *s = set_new(bySerial);
  for (AsmSymbol *m : members) set_add(s, m);
  return s;
}

}  // namespace

TEST(AsObjout, ModuleWithFunctionInformation) {
  begin();
  obj_setFnconf("rbss", "?a", "?_", 3);
  text0();
  AsmSymbol *f = sym_lookup("_f", 0), *g = sym_lookup("_g", 0);
  f->s_flags |= SF_GLOBAL | SF_SIGNAT | SF_FNROOT | SF_FNSIZE;
  g->s_flags |= SF_GLOBAL;
  // 4217 is 0x1079, so the SIGNAT record below carries it low byte first as 7910.
  f->s_signat = 4217;
  f->s_calls = setOf({g});
  f->s_fnsize[1] = 2;  // fnsize _f,2,4
  f->s_fnsize[0] = 4;
  Vector *group = vec_new();
  vec_add(group, f);
  vec_add(group, g);
  obj_addFnalign(group);
  AsmSymbol *flag = sym_lookup("flag", 0);
  dabs_add(1, 0x70, 2, flag);
  label(f);
  add(TK_RETURN, 6);
  label(g);
  add(TK_RETURN, 6);
  auto r = write();
  ASSERT_GE(r.size(), 11u);
  EXPECT_EQ(r[0].substr(4, 2), "07");
  EXPECT_EQ(r[1], "0d000d7262737300" "3f61003f5f000300");
  // The number of psect records is not fixed here. The scan stops at the symbol record, type 04,
  // so the later function record, which is also type 17, is not swallowed.
  size_t k = 2;
  while (k < r.size() && (r[k].substr(4, 2) == "02" || r[k].substr(4, 2) == "08" || r[k].substr(4, 2) == "17")) k++;
  // Stops the test here on a mismatch, because the loop below indexes seven records from k.
  ASSERT_EQ(r.size(), k + 7) << "records after the psects";
  std::vector<std::string> want = {
      "1e0004" "00000000" "1000" "746578743000" "5f6600" "01000000" "1000" "746578743000" "5f6700",
      "05000b79105f6600",
      "080016" "00005f66005f6700",
      "0e001401" "70000000" "02000000" "666c616700",
      "0e000100000000" "746578743000" "08000800",
      "17000c065f6600015f66005f6700055f6600" "02000000" "04000000",
      "02000600" "00",
  };
  for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(r[k + i], want[i]) << "record " << k + i;
  EXPECT_TRUE(numbers().empty());
}

TEST(AsObjout, EmptyModule) {
  begin();
  // With no psect or symbol added, the writer still gives four records: the identification, one
  // psect with an empty name, its type 17 record and the end record.
  auto r = write();
  std::vector<std::string> want = {"120007000102030001" + hex("NYX14ZQ01") + "00030b", "030002d00000",
                                   "0f0017" "0d" "d000" "00000000" "00000000" "00" "00" "00" "00", "0200060000"};
  EXPECT_EQ(r, want);
}

TEST(AsObjout, EntriesTooLongForARecordAreLeftOut) {
  begin();
  text0();
  std::string big(600, 'n');
  AsmSymbol *s = sym_lookup(big.c_str(), 0);
  s->s_flags |= SF_GLOBAL | SF_SIGNAT;
  label(s);
  add(TK_RETURN, 6);
  // A group of names longer than a record: each name is cut to 506
  // characters and every record stays within 509 bytes.
  std::string longer(700, 'm');
  Vector *group = vec_new();
  vec_add(group, sym_lookup(longer.c_str(), 0));
  vec_add(group, sym_lookup("_h", 0));
  obj_addFnalign(group);
  auto r = write();
  std::vector<int> fnalign;
  for (const std::string &rec : r) {
    // The length is stored low byte first, so the two hex pairs are swapped before conversion:
    // "fd01" becomes 0x01fd, which is 509.
    uint32_t len = (uint32_t)std::stoul(rec.substr(2, 2) + rec.substr(0, 2), nullptr, 16);
    EXPECT_LE(len, 509u);
    if (rec.substr(4, 2) == "16") fnalign.push_back((int)len);
  }
  // Two bytes of group number plus 506 characters and a terminator fill 509 bytes exactly. "_h"
  // with its terminator needs 3 more, so it goes into a second record that repeats the group
  // number.
  EXPECT_EQ(fnalign, std::vector<int>({2 + 507, 2 + 3}));
  // The SYM entry and the SIGNAT record of the long name are left out.
  EXPECT_EQ(numbers(), std::vector<int>({506, 506}));
}

TEST(AsObjout, FnalignGroupsSharingASymbolMerge) {
  begin();
  AsmSymbol *a = sym_lookup("a", 0), *b = sym_lookup("b", 0), *c = sym_lookup("c", 0), *d = sym_lookup("d", 0);
  auto group = [](std::initializer_list<AsmSymbol *> m) {
    Vector *v = vec_new();
    for (AsmSymbol *s : m) vec_add(v, s);
    obj_addFnalign(v);
  };
  group({a, b});
  group({d});
  group({c, b});  // joins the first group
  auto r = write();
  std::vector<std::string> fnalign;
  for (const std::string &rec : r)
    if (rec.substr(4, 2) == "16") fnalign.push_back(rec.substr(6));
  // The explicit lengths keep the embedded terminators, which a plain C string would cut at the
  // first. The shared b is listed once, c is appended to group 0, and d's group is numbered 1.
  EXPECT_EQ(fnalign, std::vector<std::string>({"0000" + hex(std::string("a\0b\0c\0", 6)), "0100" + hex(std::string("d\0", 2))}));
}

TEST(AsObjout, ConditionalDirectives) {
  struct Case {
    const char *name;
    std::vector<std::pair<uint32_t, int64_t>> ops;  // type and IF condition
    const char *skipped;                            // per op: 1 skipped
    std::vector<int> messages;
  };
  const uint32_t IF = TK_IF, ELSIF = TK_ELSIF, ELSE = TK_ELSE, ENDIF = TK_ENDIF, W = TK_MOVLW;
  // An ELSIF opens a level of its own inside the IF, so one ENDIF leaves the IF open: the last
  // movlw stays skipped and 1489 is reported. A second ENDIF closes it. An ELSE outside any IF
  // simply toggles, so the second one makes the code active again.
  std::vector<Case> cases = {
      {"if 0 else", {{IF, 0}, {W, 1}, {ELSE, 0}, {W, 2}, {ENDIF, 0}, {W, 3}}, "010000", {}},
      {"lone endif", {{ENDIF, 0}, {W, 1}}, "00", {1490}},
      {"elsif opens a level", {{IF, 1}, {ELSIF, 1}, {ENDIF, 0}, {W, 4}}, "0001", {1489}},
      {"elsif closed twice", {{IF, 1}, {ELSIF, 1}, {ENDIF, 0}, {ENDIF, 0}, {W, 4}}, "00000", {}},
      {"else outside if", {{W, 1}, {ELSE, 0}, {W, 2}, {ELSE, 0}, {W, 3}}, "00100", {}},
      {"inside a false level", {{IF, 0}, {IF, 1}, {W, 1}, {ENDIF, 0}, {ELSE, 0}, {W, 2}, {ENDIF, 0}}, "0010000", {}},
  };
  for (const Case &c : cases) {
    begin();
    text0();
    std::vector<OpNode *> ops;
    for (auto &o : c.ops) ops.push_back(add(o.first, o.first == W ? 11 : 0, o.second));
    cond_markInactive(gPsect);
    std::string got;
    // Directives are never flagged themselves, so their positions in the string are 0 even inside
    // a false level.
    for (OpNode *n : ops) got += (n->op_flags & OP_SKIPPED) ? '1' : '0';
    EXPECT_EQ(got, c.skipped) << c.name;
    EXPECT_EQ(numbers(), c.messages) << c.name;
  }

  // Ten nested IFs: 1003 at the tenth, and nothing further in the psect.
  begin();
  text0();
  for (int i = 0; i < 10; i++) add(IF, 0, 0);
  OpNode *after = add(W, 11, 1);
  cond_markInactive(gPsect);
  EXPECT_EQ(numbers(), std::vector<int>({1003}));
  // All ten conditions are false, yet this node is not flagged, because marking ends at the error.
  EXPECT_FALSE(after->op_flags & OP_SKIPPED);

  // The resolved psect gives only the active code: 02 30 03 30.
  begin();
  text0();
  add(IF, 0, 0);
  add(W, 11, 1);
  add(ELSE);
  add(W, 11, 2);
  add(ENDIF);
  add(W, 11, 3);
  // Has to come before write, which relies on the flags to leave out the inactive movlw.
  cond_markAllPsects();
  auto r = write();
  bool found = false;
  for (const std::string &rec : r)
    if (rec.substr(4, 2) == "01" && rec.find(hex("text0")) != std::string::npos) {
      // The last 8 digits are two instruction words, low byte first: movlw 2 is 0x3002 and gives
      // 0230.
      EXPECT_EQ(rec.substr(rec.size() - 8), "02300330");
      found = true;
    }
  EXPECT_TRUE(found);
  EXPECT_TRUE(numbers().empty());
}

TEST(AsObjout, RelocatableConditionGoesToTheLinker) {
  begin();
  text0();
  AsmSymbol *x = sym_lookup("x", 0);
  x->s_flags |= SF_GLOBAL;
  add(TK_MOVLW, 11, 1);
  OpNode *cond = add(TK_IF);
  // Replaces the constant 0 that add stored. x is global and has no definition here, so the
  // condition cannot be decided by the assembler.
  expr_setSymbol(&cond->op_1.value, x, 0);
  add(TK_MOVLW, 11, 2);
  add(TK_ENDIF);  // closes no level: 1490
  cond_markAllPsects();
  auto r = write();
  std::vector<std::string> types;
  for (const std::string &rec : r) types.push_back(rec.substr(4, 2));
  auto at = std::find(types.begin(), types.end(), "13");
  ASSERT_NE(at, types.end());
  // The IF becomes a type 13 record naming x. Since it opens no level here, the ENDIF finds
  // nothing to close.
  EXPECT_EQ(r[at - types.begin()], "04001320" + hex("x") + "0000");
  EXPECT_EQ(*(at - 1), "01");  // after the code before it,
  EXPECT_EQ(*(at + 1), "01");  // before the code after it
  EXPECT_EQ(numbers(), std::vector<int>({1490}));
}

TEST(AsObjout, RelocatableListingRecords) {
  begin();
  text0();
  if (gOut != nullptr) fclose(gOut);
  gOut = tmpfile();
  // The rlf functions are called directly, without obj_write, so the output file and current psect
  // are set by hand.
  gObj.out = gOut;
  gObj.psect = gPsect;
  rlf_put_ident(ASM_RLF_MACHINE);
  // 600 characters exceed one record body, so they split into 509 and 91.
  std::string text(600, 'x');
  rlf_put_text(text.c_str());
  AsmValue v;
  expr_setPsect(&v, gPsect, 3);
  rlf_put_reloc(&v, 0x2800, 0xC0 + 11, 4);
  rlf_put_text("'\n");
  rlf_put_end();
  rewind(gOut);
  std::vector<uint8_t> all;
  for (int ch; (ch = fgetc(gOut)) != EOF;) all.push_back((uint8_t)ch);
  // IDENT, LR_TEXT of 509, LR_TEXT of 91, LR_RELOC, LR_TEXT, END.
  std::vector<std::pair<int, int>> got;
  // Each step skips the 3 framing bytes and the body. The bound makes sure a whole header is there
  // before it is read.
  for (size_t p = 0; p + 3 <= all.size();) {
    int len = all[p] | all[p + 1] << 8;
    got.push_back({all[p + 2], len});
    p += 3 + (size_t)len;
  }
  std::vector<std::pair<int, int>> want = {{7, 20}, {17, 509}, {17, 91}, {18, 21}, {17, 2}, {6, 2}};
  EXPECT_EQ(got, want);
  // LR_RELOC: base, 0, type 0xFB, digits, the psect and the offset, 0.
  size_t rel = 3 + 20 + 3 + 509 + 3 + 91 + 3;
  std::vector<uint8_t> body(all.begin() + (long)rel, all.begin() + (long)rel + 21);
  std::vector<uint8_t> wantBody = {0x00, 0x28, 0, 0, 0, 0xFB, 4, 16, 't', 'e', 'x', 't', '0', 0, 3, 3, 0, 0, 0, 4, 0};
  EXPECT_EQ(body, wantBody);
}
