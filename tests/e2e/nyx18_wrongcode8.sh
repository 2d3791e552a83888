#!/usr/bin/env bash
# Values the code generator once got wrong, run as whole programs on the
# simulator, each under both stack models, plain and at -Og9, each image
# also after the assembler's optimizer: a narrowing cast of a value that a
# wider conversion of the same signedness then widens again ((short)(long)
# (signed char)x dropped both, keeping x whole); x & an all-ones constant
# of an operand whose conversion to the other signedness had gone as a
# no-op (the "&" went, and the operand was widened by its own sign); a
# negative constant of "&" kept as its bits in the operand's width, not
# sign-extended, so that (x & c) >> n shifted zeros into it; a cast to a
# narrower type moved under a left shift by a count beyond the narrow
# width (undefined there, so dropped or worked modulo the width); x /= c
# and x %= c of a constant c outside x's type (cut to x's width, -32767
# looked a power of two to a byte; a short /= an unsigned 3-byte c was
# taken to be 0, though C divides x converted to that unsigned type); a
# runtime routine's call whose second argument calls the same routine
# (an operator rewritten as a call after the arguments were ordered: the
# first argument, stored first, was overwritten by the inner call's); a
# byte member through a pointer compared with an element at a variable
# index (both read through FSR0, the member's address not counted as
# held while its byte was still to be read); -x / c of an unsigned
# quotient taken as x / -c (right only when signed); an unsigned
# comparison of two sign-extended bytes made a signed byte comparison,
# and (int)sc & u taken for a sign-extended byte; 0 - (unsigned)!b taken
# for the complement of a value of no size; two shifts by constants each
# inside the width joined into one beyond it (undefined, so dropped).
# The bytes left in RAM are those C gives.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup

# Each case: name (with "/MODEL" when it runs under that stack model only,
# ":OPT" when only plain or at -Og9) | C text | simulator options | the
# dumps (joined by "|"); a "|" of the C text is written \x7c.
# (signed char)get1() of -31335 is -103: less 7 is -110, plus -31335 is
# -31438, times 2 is -206; the cast to short keeps those values.
NARROWCAST="short g = -31335;\nlong g7 = 7;\nshort r1, r2, r3;\nunsigned long r4;\nstatic short get1(void) { return g; }\nvoid main(void) {\n  r1 = (short)(((signed char)get1()) - 7L);\n  r2 = (short)(((signed char)get1()) + (long)get1());\n  r3 = (short)((long)((signed char)get1()) * 2L);\n  r4 = (short)(((unsigned long)2L), (((signed char)get1()) - g7));\n}"
# 0xFFFFFF & (__uint24)-33 is 0xFFFFDF, zero-extended to 4 bytes.
ANDONES="signed char g = -33;\nunsigned long r1, r2;\nstatic signed char get2(void) { return g; }\nvoid main(void) {\n  __uint24 l0;\n  l0 = 0xFFFFFF;\n  r1 = l0 & get2();\n  r2 = +(l0 & get2());\n}"
# -0x6327 & x keeps x's sign bit: the shifts are arithmetic.
ANDSHIFT="unsigned long r1, r3;\nunsigned int r2;\nstatic void tf(__int24 p2, int pi, long pl) {\n  int l1;\n  l1 = -0x6327;\n  r1 = (l1 & p2) >> 2;\n  r2 = (-0x6327 & pi) >> 2;\n  r3 = (-0x632700L & pl) >> 2;\n}\nvoid main(void) {\n  tf((__int24)-8388608L, -32768, -2147483647L - 1);\n}"
# Every bit of the low part is shifted out: 0 each.
SHIFTOUT="struct S { unsigned int f0; unsigned long f1; } gs = {7965, 0xFFFFFF80UL};\nunsigned long g = 0xFFFFFF80UL;\nunsigned char n = 25, ga[3] = {12, 7, 233};\nunsigned long r1, r2;\nunsigned int r3, r4;\nstatic void tf(struct S *ps) { r1 = (__int24)(ps->f1 << 0x19); }\nstatic unsigned int rf(unsigned char pi) {\n  unsigned long s0;\n  return (s0 = ga[pi]) << 0x17;\n}\nvoid main(void) {\n  tf(&gs);\n  r2 = (__int24)(g << n);\n  r3 = rf(1);\n  r4 = (unsigned int)(g << 20);\n}"
# 251 / -32767 and -254 are worked in int (0, remainders 251 and 200);
# -9 /= 69455U is 0xFFFFF7 / 69455, 241, remainder 38552; 1000 / -32768L
# is 0.
COMPDIV="unsigned int r1, r2, r3, r4;\nunsigned char g0 = 251, g1 = 251, g2 = 200;\nshort sg = -9, sh = -9;\nunsigned short ug = 1000;\nvoid main(void) {\n  r1 = (g0 /= (short)-32767);\n  r2 = (g1 %= (short)-32767);\n  r3 = (sg /= (__uint24)0x10F4FL);\n  r4 = (sh %= (__uint24)0x10F4FL);\n  g2 %= -254;\n  ug /= -32768L;\n}"
# 200 % 128 % 60399 is 72; 25600 % 30000 is 25600; 66 / 2 is 33.
NESTEDRT="unsigned int g6 = 128U, ga = 200;\n__uint24 gz = 10667469;\nunsigned long L = 100000UL, r1, r2, r3;\nvoid main(void) {\n  unsigned int l1;\n  l1 = 0xEBEF;\n  r1 = (ga % g6) % (l1 % gz);\n  r2 = (unsigned long)(ga * g6) % (L % 70000UL);\n  r3 = (ga / 3) / (L / 50000UL);\n}"
# 128 >= 218 is false, 128 != 218 true, 1 ^ 0 is 1.
MEMBERELEM="unsigned char ga0[6] = {37, 211, 127, 255, 3, 218};\nint gi0 = 5;\nlong g9 = 127;\nstruct dts { short f0; unsigned char f1; };\nstruct dts gs = {-35, 128};\nunsigned char r1, r2, r3;\nunsigned long r4;\nstatic void tf(unsigned int p1, struct dts *ps) {\n  r1 = (ps->f1 >= ga0[gi0]);\n  r2 = (ga0[gi0] <= ps->f1);\n  r3 = (ps->f1 != ga0[gi0]);\n  r4 = (p1 \x7c\x7c g9) ^ (ps->f1 >= ga0[gi0]);\n}\nvoid main(void) {\n  tf(30U, &gs);\n}"
# (unsigned)-10 / 15 is 4368 (0x1110), -10 / 15 is 0, -10L / 3 is -3;
# (unsigned)41 > 4368 is false.
NEGDIV="signed char g10 = 10, ga[2] = {0x29, 7};\nint gi = 10;\nlong gl = 10;\nunsigned char k = 0;\nunsigned int r1, r2, r3;\nlong r4;\nunsigned char r5;\nstatic signed char id1(signed char x) { return x; }\nvoid main(void) {\n  r1 = (-g10) / 15U;\n  r2 = (-gi) / 15U;\n  r3 = (-gi) / 15;\n  r4 = (-gl) / 3;\n  r5 = (ga[k] > (-id1(g10)) / 15U);\n}"
# -4 and -1 are above 3 and 0 as unsigned ints; (unsigned)(signed char)
# -128 is 0xFF80, -1 & 0x0180 is 0x0180.
BYTEEXT="signed char sa = -4, sb = 3, sm = -128;\nsigned char ga[4] = {-93, -105, 116, -4};\nunsigned char gi = 3;\nunsigned int g = 0x0180, one = 1;\nunsigned char r1, r2, r3, r4;\nstatic unsigned int get0(void) { return one; }\nvoid main(void) {\n  signed char l0, l1;\n  l0 = -1;\n  l1 = 2;\n  r1 = ((unsigned)sa >= (unsigned)sb);\n  r2 = ((unsigned)sm == (l0 & g));\n  r3 = ((unsigned)sb < (unsigned)sa);\n  r4 = (ga[gi] >= (l1 & get0()));\n}"
# !(0 * p2) is 1: 0 - 1 is 0xFFFF; 255 - (unsigned)(unsigned char)5 is 250.
NEGBIT="unsigned int r1, r2, r3, r4;\nunsigned char u = 5;\nstatic void tf(int p0, short p2) {\n  unsigned short s2;\n  r1 = 0 - (!(p0 * p2));\n  r2 = (s2 = 0) - (!(p0 * p2));\n  r3 = 286;\n  while ((s2 = (p0 > p0)) - (!(p0 * p2))) { r3 = 33; break; }\n  r4 = 255 - (unsigned)u;\n}\nvoid main(void) {\n  tf(0, -0x1B5D);\n}"
# Two shifts, each defined, move every bit out: 0, or -1 for a negative
# value shifted right.
NESTSHIFT="int g = 0x7ABC, h = -0x7ABC;\n__int24 x = 0x654321L;\nunsigned int u = 0xFFFF;\nunsigned int r1, r2, r3;\nunsigned long r4;\nvoid main(void) {\n  r1 = (g >> 11) >> 12;\n  r2 = (h >> 11) >> 12;\n  r3 = (u << 9) << 9;\n  r4 = (x >> 22) >> 8;\n}"
cases=(
  "narrowcast|$NARROWCAST|--dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:4|_r1 = 92 ff|_r2 = 32 85|_r3 = 32 ff|_r4 = 92 ff ff ff"
  "andones|$ANDONES|--dump=_r1:4 --dump=_r2:4|_r1 = df ff ff 00|_r2 = df ff ff 00"
  "andshift|$ANDSHIFT|--dump=_r1:4 --dump=_r2:2 --dump=_r3:4|_r1 = 00 00 e0 ff|_r2 = 00 e0|_r3 = 00 00 00 e0"
  "compounddiv|$COMPDIV|--dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:2 --dump=_g2:1 --dump=_ug:2|_r1 = 00 00|_r2 = fb 00|_r3 = f1 00|_r4 = 98 96|_g2 = c8|_ug = 00 00"
  "nestedrt|$NESTEDRT|--dump=_r1:4 --dump=_r2:4 --dump=_r3:4|_r1 = 48 00 00 00|_r2 = 00 64 00 00|_r3 = 21 00 00 00"
  "memberelem|$MEMBERELEM|--dump=_r1:1 --dump=_r2:1 --dump=_r3:1 --dump=_r4:4|_r1 = 00|_r2 = 00|_r3 = 01|_r4 = 01 00 00 00"
  "negdiv|$NEGDIV|--dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:4 --dump=_r5:1|_r1 = 10 11|_r2 = 10 11|_r3 = 00 00|_r4 = fd ff ff ff|_r5 = 00"
  "byteext|$BYTEEXT|--dump=_r1:1 --dump=_r2:1 --dump=_r3:1 --dump=_r4:1|_r1 = 01|_r2 = 00|_r3 = 01|_r4 = 01"
  "negbit|$NEGBIT|--dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:2|_r1 = ff ff|_r2 = ff ff|_r3 = 21 00|_r4 = fa 00"
  "nestshift|$NESTSHIFT|--dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:4|_r1 = 00 00|_r2 = ff ff|_r3 = 00 00|_r4 = 00 00 00 00"
  "shiftout|$SHIFTOUT|--dump=_r1:4 --dump=_r2:4 --dump=_r3:2 --dump=_r4:2|_r1 = 00 00 00 00|_r2 = 00 00 00 00|_r3 = 00 00|_r4 = 00 00"
)
# The products and shifts the instructions cannot take call the staged
# runtime library.
c_libs="$ORVIK_STAGE/nyx/lib/c90/nyx18-intlib-mrb-d24-f24-sz.lpp"
# s0 of rf is written, never read (1090 under the reentrant model).
c_quiet="1090"
c_runCases NYX18ZQT1
e2e_summary nyx18_wrongcode8 "wrong-code"
