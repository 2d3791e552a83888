// The floating-point routines of the NYX18 runtime, built for the
// host: the single's results bit for bit against the host's IEEE single
// arithmetic (nearest, ties to even), the 24-bit format's against the
// exact result rounded to 15 mantissa bits (ties away from zero, as the
// compiler rounds constants): equal when the result fits, else within one
// unit in the last place.  Denormal results stand outside the routines'
// range (they are zero) and are left out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

extern "C" {
#include "../../../data/sources/nyx18/rt/flt.h"
}

namespace {

uint32_t bitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}
float floatOf(uint32_t b) {
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}
bool denormal(float f) { return f != 0 && std::fabs(f) < 1.17549435e-38f; }

// A value rounded to the 24-bit format: 15 mantissa bits, ties away (long
// double holds every 64-bit integer exactly).
uint32_t to24(long double v) {
  uint32_t sign = std::signbit(v) ? 0x800000u : 0;
  v = std::fabs(v);
  if (v == 0) return sign;
  if (std::isinf(v)) return sign | 0x7F8000u;
  int e;
  long double m = std::frexp(v, &e);       // v = m * 2^e, m in [0.5, 1)
  long double scaled = std::ldexp(m, 16);  // 16 significant bits
  uint32_t k = (uint32_t)std::floor(scaled + 0.5);
  if (k == 0x10000u) {
    k >>= 1;
    e++;
  }
  int biased = e - 1 + 127;
  if (biased >= 255) return sign | 0x7F8000u;
  if (biased <= 0) return sign;
  return sign | ((uint32_t)biased << 15) | (k & 0x7FFFu);
}
double from24(uint32_t b) { return floatOf(b << 8); }

struct Pair {
  float a, b;
};
const Pair kEdges[] = {
    {1.0f, 2.0f}, {1.0f, 5.96046448e-8f} /* 2^-24: a tie, stays even */,
    {1.0f, 1.78813934e-7f} /* 3 * 2^-24: a tie, rounds up to even */, {1.00000012f, -1.0f},
    {3.0f, -3.0f}, {0.0f, -0.0f}, {-0.0f, -0.0f}, {1e30f, 1e30f}, {3.4e38f, 3.4e38f},
    {1.0f, 3.0f}, {2.0f, 3.0f}, {-7.0f, 0.1f}, {123456.789f, -0.001f}, {1e-20f, 1e20f},
    {16777215.0f, 1.0f}, {-16777216.0f, 1.0f}, {0.5f, 0.0f}, {0.0f, 0.0f}, {-1.5f, 1e-30f},
    {INFINITY, 1.0f}, {INFINITY, -INFINITY}, {1.0f, 0.0f},
};

std::vector<Pair> sample(unsigned n, int lowExp, int highExp) {
  std::mt19937 rng(53);
  std::uniform_int_distribution<uint32_t> mant(0, 0x7FFFFF), sign(0, 1);
  std::uniform_int_distribution<int> ex(lowExp, highExp);
  std::vector<Pair> v(std::begin(kEdges), std::end(kEdges));
  auto one = [&] { return floatOf(sign(rng) << 31 | (uint32_t)ex(rng) << 23 | mant(rng)); };
  for (unsigned i = 0; i < n; i++) v.push_back({one(), one()});
  return v;
}

TEST(Nyx18RtFlt, SingleOperatorsMatchIeee) {
  struct Op {
    const char *name;
    uint32_t (*rt)(uint32_t, uint32_t);
    float (*host)(float, float);
  } ops[] = {
      {"add", __fladd, [](float a, float b) { return a + b; }},
      {"sub", __flsub, [](float a, float b) { return a - b; }},
      {"mul", __flmul, [](float a, float b) { return a * b; }},
      {"div", __fldiv, [](float a, float b) { return a / b; }},
  };
  for (const Pair &p : sample(100000, 1, 254)) {
    for (const Op &op : ops) {
      float want = op.host(p.a, p.b);
      if (denormal(want) || denormal(p.a) || denormal(p.b)) continue;
      uint32_t got = op.rt(bitsOf(p.a), bitsOf(p.b));
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(floatOf(got))) << op.name << " " << p.a << " " << p.b;
        continue;
      }
      ASSERT_EQ(got, bitsOf(want)) << op.name << " " << p.a << " " << p.b;
    }
    EXPECT_EQ(__flneg(bitsOf(p.a)), bitsOf(-p.a));
    EXPECT_EQ(__flge(bitsOf(p.a), bitsOf(p.b)), p.a >= p.b) << p.a << " " << p.b;
    EXPECT_EQ(__fleq(bitsOf(p.a), bitsOf(p.b)), p.a == p.b) << p.a << " " << p.b;
    EXPECT_EQ(__flge(bitsOf(p.b), bitsOf(p.a)), p.b >= p.a) << p.a << " " << p.b;
  }
  EXPECT_EQ(__fleq(bitsOf(NAN), bitsOf(NAN)), 0);
  EXPECT_EQ(__flge(bitsOf(NAN), bitsOf(1.0f)), 0);
}

TEST(Nyx18RtFlt, SingleIntegerConversions) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
  std::vector<int32_t> ints = {0, 1, -1, 127, -128, 16777215, 16777217, -16777217, 33554435,
                               INT32_MAX, INT32_MIN, 0x40000001, 0x7FFFFFC0};
  for (int i = 0; i < 20000; i++) ints.push_back(any(rng) >> (i % 31));
  for (int32_t v : ints) ASSERT_EQ(__xxtofl(v), bitsOf((float)v)) << v;
  for (const Pair &p : sample(20000, 100, 157)) {
    float f = p.a;
    if (!(std::fabs(f) < 2147483648.0f)) continue;  // no long holds it
    ASSERT_EQ(__fltol(bitsOf(f)), (int32_t)f) << f;
  }
  EXPECT_EQ(__fltol(bitsOf(-0.99f)), 0);
  EXPECT_EQ(__fltol(bitsOf(-2147483648.0f)), INT32_MIN);
}

TEST(Nyx18RtFlt, ShortFormatOperators) {
  struct Op {
    const char *name;
    uint32_t (*rt)(uint32_t, uint32_t);
    double (*exact)(double, double);
  } ops[] = {
      {"add", __ftadd, [](double a, double b) { return a + b; }},
      {"sub", __ftsub, [](double a, double b) { return a - b; }},
      {"mul", __ftmul, [](double a, double b) { return a * b; }},
      {"div", __ftdiv, [](double a, double b) { return a / b; }},
  };
  for (const Pair &p : sample(100000, 1, 254)) {
    uint32_t a = to24(p.a), b = to24(p.b);
    double x = from24(a), y = from24(b);
    if (std::isinf(x) || std::isinf(y)) continue;
    for (const Op &op : ops) {
      double exact = op.exact(x, y);
      if (std::isnan(exact) || (exact != 0 && std::fabs(exact) < 1.17549435e-38)) continue;
      uint32_t want = to24(exact), got = op.rt(a, b);
      if (from24(want) == exact) {
        ASSERT_EQ(got, want) << op.name << " " << x << " " << y;
      } else {
        int64_t d = (int64_t)got - (int64_t)want;
        ASSERT_TRUE(d >= -1 && d <= 1 && (got & 0x800000u) == (want & 0x800000u))
            << op.name << " " << x << " " << y << " got " << std::hex << got << " want " << want;
      }
    }
    EXPECT_EQ(__ftneg(a), a ^ 0x800000u);
    EXPECT_EQ(__ftge(a, b), x >= y) << x << " " << y;
    EXPECT_EQ(__fttol(a), std::fabs(x) < 2147483648.0 ? (int32_t)x : (x < 0 ? INT32_MIN : INT32_MAX)) << x;
  }
}

TEST(Nyx18RtFlt, ShortFormatConversions) {
  for (int v = -128; v < 128; v++) ASSERT_EQ(__abtoft((int8_t)v), to24(v)) << v;
  for (int v = 0; v < 256; v++) ASSERT_EQ(__lbtoft((uint8_t)v), to24(v)) << v;
  for (int v = -32768; v < 32768; v++) ASSERT_EQ(__awtoft((int16_t)v), to24(v)) << v;
  for (int v = 0; v < 65536; v++) ASSERT_EQ(__lwtoft((uint16_t)v), to24(v)) << v;
  std::mt19937 rng(24);
  std::uniform_int_distribution<uint32_t> any(0, UINT32_MAX);
  for (int i = 0; i < 50000; i++) {
    uint32_t u = any(rng) >> (i % 32);
    int32_t s = (int32_t)any(rng) >> (i % 32);
    int32_t s24 = ((int32_t)(u << 8)) >> 8;
    ASSERT_EQ(__lltoft(u), to24(u)) << u;
    ASSERT_EQ(__altoft(s), to24(s)) << s;
    ASSERT_EQ(__lttoft(u & 0xFFFFFFu), to24(u & 0xFFFFFFu)) << u;
    ASSERT_EQ(__attoft(s24), to24(s24)) << s24;
  }
  std::uniform_int_distribution<uint64_t> wide(0, UINT64_MAX);
  for (int i = 0; i < 50000; i++) {
    uint64_t u = wide(rng) >> (i % 64);
    int64_t s = (int64_t)wide(rng) >> (i % 64);
    ASSERT_EQ(__lotoft(u), to24((long double)u)) << u;
    ASSERT_EQ(__aotoft(s), to24((long double)s)) << s;
    ASSERT_EQ(__xotofl(s), bitsOf((float)s)) << s;
  }
  // Between the formats: widening is exact, narrowing rounds once.
  for (const Pair &p : sample(50000, 1, 253)) {
    uint32_t b = bitsOf(p.a);
    ASSERT_EQ(rt_fltoft(b), to24(p.a)) << p.a;
    uint32_t s = to24(p.a);
    ASSERT_EQ(rt_fttofl(s), s << 8);
  }
}

// An unsigned long becomes a single as the code generator writes it for
// values a long cannot hold: (u >> 8) * 256.0 + (u & 255), the two parts
// exact and the sum rounded once by __fladd.  Ties of either kind (to an
// even and an odd neighbour), just below and at the top, and values whose
// low byte only decides the rounding.
TEST(Nyx18RtFlt, UnsignedLongThroughParts) {
  std::mt19937 rng(31);
  std::uniform_int_distribution<uint32_t> any;
  std::vector<uint32_t> us = {0, 1, 255, 256, 0x7FFFFFFFu, 0x80000000u, 0x80000080u, 0x80000180u, 0x80000081u,
                              0x8000007Fu, 0xFFFFFF7Fu, 0xFFFFFF80u, 0xFFFFFFFFu, 0x00FFFFFFu, 0x01000001u};
  for (int i = 0; i < 20000; i++) us.push_back(any(rng) >> (i % 9));
  for (uint32_t u : us) {
    uint32_t got = __fladd(__flmul(__xxtofl((int32_t)(u >> 8)), bitsOf(256.0f)), __xxtofl((int32_t)(u & 255)));
    ASSERT_EQ(got, bitsOf((float)u)) << u;
  }
}

}  // namespace
