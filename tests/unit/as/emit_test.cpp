// Value emission: widths in byte and word psects, truncation, simple and
// complex relocations, the once-only undefined-symbol message, the room
// check of the TEXT record and the end-of-object padding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "astest.h"
#include "code.h"
#include "emobj.h"
#include "objout.h"

using astest::numbers;

namespace {

FILE *gOut;

// A psect of the given delta made current for emission into a fresh stream.
AsmSymbol *begin(uint8_t delta, const char *name = "p") {
  astest::start("NYX14ZQ01");
  obj_reset();
  if (gOut != nullptr) fclose(gOut);
  gOut = tmpfile();
  gObj.out = gOut;
  AsmSymbol *p = sym_lookup(name, SYM_PSECT);
  p->s_psect.p_delta = delta;
  gObj.psect = p;
  obj_start_text();
  return p;
}

// Every record written so far, each as its bytes.
std::vector<std::vector<uint8_t>> records() {
  obj_flush_text();
  fflush(gOut);
  rewind(gOut);
  std::vector<std::vector<uint8_t>> out;
  int lo, hi;
  while ((lo = fgetc(gOut)) != EOF && (hi = fgetc(gOut)) != EOF) {
    uint32_t len = (uint32_t)lo | (uint32_t)hi << 8;
    std::vector<uint8_t> r = {(uint8_t)lo, (uint8_t)hi};
    for (uint32_t i = 0; i < len + 1; i++) r.push_back((uint8_t)fgetc(gOut));
    out.push_back(r);
  }
  return out;
}

// The data bytes of a TEXT record of psect "p" (offset, "p\0", data).
std::vector<uint8_t> textData(const std::vector<uint8_t> &text) { return {text.begin() + 3 + 4 + 2, text.end()}; }

AsmValue k(int64_t n) {
  AsmValue v;
  expr_setConst(&v, n);
  return v;
}

}  // namespace

TEST(AsEmit, WidthsInByteAndWordPsects) {
  AsmSymbol *p = begin(2);
  AsmValue v = k(0x41);
  code_emit_value(0, &v, 8);
  EXPECT_EQ(p->s_psect.p_curr, 2u);
  EXPECT_EQ(p->s_psect.p_hiwater, 2u);
  code_emit_value(0x3000, nullptr, 0);
  AsmValue big = k(0x12345678);
  code_emit_value(0, &big, 32);
  auto r = records();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(textData(r[0]), std::vector<uint8_t>({0x41, 0, 0x00, 0x30, 0x78, 0x56, 0x34, 0x12}));

  p = begin(1);
  code_emit_value(0, &v, 8);
  code_emit_value(0, nullptr, 0);
  EXPECT_EQ(p->s_psect.p_curr, 2u);
  r = records();
  EXPECT_EQ(textData(r[0]), std::vector<uint8_t>({0x41, 0}));
  EXPECT_TRUE(numbers().empty());
}

TEST(AsEmit, TruncationWarnsOnlyForNonNegativeValues) {
  begin(1);
  AsmValue a = k(0x1FF), b = k(-1);
  code_emit_value(0, &a, 8);
  code_emit_value(0, &b, 8);
  EXPECT_EQ(textData(records()[0]), std::vector<uint8_t>({0xFF, 0xFF}));
  EXPECT_EQ(numbers(), std::vector<int>({1352}));
}

TEST(AsEmit, RelocationsSimpleAndComplex) {
  AsmSymbol *p = begin(2);
  AsmSymbol *u = sym_lookup("u", 0);
  AsmValue ref;
  expr_setSymbol(&ref, u, 0);
  code_emit_value(0x0080, &ref, 14);
  code_emit_value(0x0080, &ref, 14);
  EXPECT_EQ(numbers(), std::vector<int>({800}));

  // label + 0x1000 in an 8-bit field of a relocatable psect is complex.
  AsmSymbol *label = sym_lookup("lab", 0);
  label->s_flags &= ~SF_UNDEFINED;
  expr_setPsect(&label->s_value, p, 3);
  AsmValue far;
  expr_setPsect(&far, p, 0x1003);
  code_emit_value(0x3000, &far, 8);
  auto r = records();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(textData(r[0]), std::vector<uint8_t>({0x80, 0x00, 0x80, 0x00, 0x00, 0x30}));
  std::vector<uint8_t> want = {0, 0, 0xEE, 'u', 0, 2, 0, 0xEE, 'u', 0,
                               4, 0, 0x31, 16, 'p', 0, 3, 0x03, 0x10, 0, 0, 4, 0};
  EXPECT_EQ(std::vector<uint8_t>(r[1].begin() + 3, r[1].end()), want);
  EXPECT_EQ(r[1][2], 3);

  begin(1);
  AsmSymbol *w = sym_lookup("w17", 0);
  w->s_flags |= SF_GLOBAL;
  AsmValue wide;
  expr_setSymbol(&wide, w, 0);
  code_emit_value(0, &wide, 17);  // 17 bits: a size above 15
  std::string longName(520, 'n');
  AsmSymbol *l = sym_lookup(longName.c_str(), 0);
  l->s_flags |= SF_GLOBAL;
  AsmValue lv;
  expr_setSymbol(&lv, l, 5);
  code_emit_value(0x30, &lv, 8);  // entry too long: only the constant bits
  EXPECT_EQ(numbers(), std::vector<int>({808, 839}));
  r = records();
  EXPECT_EQ(textData(r[0]).back(), 0x30);
}

TEST(AsEmit, AWordNeverRunsPastTheRecord) {
  AsmSymbol *p = begin(2);
  // Header 3 + offset 4 + "p\0" 2 leaves 503 data bytes; 251 words end at 511.
  for (int i = 0; i < 251; i++) code_emit_value(0, nullptr, 0);
  code_emit_value(0x0008, nullptr, 0);
  auto r = records();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].size(), 3u + 4 + 2 + 502);
  EXPECT_LE(r[0].size() - 3, 509u);
  EXPECT_EQ(textData(r[1]), std::vector<uint8_t>({0x08, 0x00}));
  EXPECT_EQ(r[1][3] | r[1][4] << 8, 502);  // the second record starts at byte 502 of the psect
  EXPECT_EQ(p->s_psect.p_curr, 504u);
}

TEST(AsEmit, PaddingExtendsTheTop) {
  AsmSymbol *p = begin(1);
  p->s_psect.p_pad = 4;
  p->s_psect.p_top = 6;
  p->s_psect.p_hiwater = 6;
  psect_padTop(p);
  EXPECT_EQ(p->s_psect.p_top, 8u);
  auto r = records();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0], std::vector<uint8_t>({6, 0, 1, 8, 0, 0, 0, 'p', 0}));
  p->s_psect.p_hiwater = 8;
  psect_padTop(p);
  EXPECT_EQ(records().size(), 1u);
}

TEST(AsEmit, LabelDifferencesResolveOnceLaidOut) {
  AsmSymbol *p = begin(2);
  AsmSymbol *l1 = sym_lookup("label1", 0), *l2 = sym_lookup("label2", 0);
  AsmValue a, b;
  expr_setSymbol(&a, l2, 0);
  expr_setSymbol(&b, l1, 0);
  expr_binary(EOP_MINUS, &a, &b);
  AsmValue early;
  copyexpr(&early, &a);
  encode_resolveValue(&early);
  EXPECT_EQ(early.v_rtype, AV_SUB);  // both still undefined
  for (AsmSymbol *s : {l1, l2}) s->s_flags &= ~SF_UNDEFINED;
  expr_setPsect(&l1->s_value, p, 4);
  expr_setPsect(&l2->s_value, p, 10);
  encode_resolveValue(&a);
  EXPECT_EQ(a.v_rtype, AV_CONST);
  EXPECT_EQ(a.v_offs, 6);
}
