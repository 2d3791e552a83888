#!/usr/bin/env bash
# Values the code generator once got wrong, run as whole programs on the
# simulator under both stack models, plain and at -Og9, each image also
# after the assembler's optimizer: x + 0U and x - 0U of an int, which
# leave the sum unsigned (the zero was dropped with the type); 0 -
# (unsigned)(a >= b), worked as the complement of the truth value; an
# unsigned 3-byte value widened to a long, zero-extended (the all-ones
# mask of "(__uint24)-1 & i" was dropped with its type, and a regrouped
# sum put a signed partial sum on top); s |= -1 of a signed byte, whose
# stored constant was 0xFF and widened as such; (narrow)(x << c) by a
# count beyond the narrow width, 0 (the conversion was moved under the
# shift, which became undefined and was dropped, also when the count was
# a variable of known value); "&&" as an operand of
# arithmetic inside a branch condition, "((a && b) % c) && d" (its value
# never reached the runtime routine's argument).
# The bytes left in RAM are those C gives.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup

# Each case: name (with "/MODEL" when it runs under that stack model only,
# ":OPT" when only plain or at -Og9) | C text | simulator options | the
# dumps (joined by "|"); a "|" of the C text is written \x7c.
# 1 > (signed char)0x97 + 0U is 0: -105 + 0U is 65431.
PLUS0="unsigned int r1, r2, r3, r4;\nint gi = 1;\nsigned char gc = -3;\nunsigned long gv = 717855383UL;\nstatic signed char id7(signed char x) { return x; }\nstatic int id(int x) { return x; }\nvoid main(void) {\n  r1 = 1 > (id7(gv) + 0U);\n  r2 = (id(gi) - 0U) > gc;\n  r3 = (gc + 0U) < 5;\n  r4 = (gc + 0UL) > 0xFFFFFF00UL;\n}"
# 0 - (unsigned)(256 >= 255) is 0xFFFF: true in a condition.
NEGBIT="unsigned int ga = 256, gb = 255;\nunsigned char z = 0;\nunsigned int r1, r2, r3, r4, r5;\nunsigned long r6;\nvoid main(void) {\n  if (0 - (unsigned)(ga >= gb)) r1 = 40; else r1 = 379;\n  if (-(ga >= gb)) r2 = 40; else r2 = 379;\n  if (z - (ga >= gb)) r3 = 40; else r3 = 379;\n  if ((0 - (unsigned)(ga >= gb)) == 0) r4 = 379; else r4 = 40;\n  r5 = 0U - (unsigned)(ga >= gb);\n  r6 = 0UL - (unsigned long)(gb < ga);\n}"
# Unsigned 3-byte results widened to unsigned long; (long)(s |= -1) is -1.
WIDEN="int g5 = -2;\n__uint24 g8 = 11858455;\n__uint24 *gq1 = &g8;\nunsigned int g6 = 0xC865;\nunsigned long r1, r2, r3, r4;\nstatic void tf(int p0) {\n  short l2 = -18600, l0 = -14921;\n  signed char s2, s0;\n  r1 = ((__uint24)((__int24)(-1L))) & g5;\n  r2 = ((char)(p0 == l2)) + ((*gq1 + l2) + (unsigned char)14);\n  r3 = ((s2 = (signed char)-0x28, s2 \x7c= g6) & (l0 \x7c (__uint24)16777208));\n  r4 = (s0 = (signed char)-29, s0 \x7c= (signed char)-1);\n}\nvoid main(void) {\n  tf(-23);\n}"
# (unsigned)(8L << 19) is 0, (unsigned char)(0x1235 << 9) is 0, also by a
# count in a variable that the optimizer finds constant.
SHLN="long gl = 8L;\nint gi = 0x1235;\nunsigned char n9 = 9, n3 = 3;\nunsigned short gu = 0xFFDA;\nunsigned int r1, r6, r9;\nunsigned char r2, r3, r5, r7;\nunsigned long r4, r8;\nstatic void tf(long p0, unsigned short p1) {\n  r8 = p1 & (p0 << 0x13);\n}\nvoid main(void) {\n  unsigned char k = 19;\n  r1 = (unsigned)(gl << 19);\n  r2 = (unsigned char)(gi << 9);\n  r3 = (unsigned char)(gi << n9);\n  r4 = gu & (gl << 16);\n  r5 = (unsigned char)(gi << n3);\n  r6 = (unsigned)(-1L << n3);\n  r7 = gi & (gl << 8);\n  tf(8L, 65498);\n  r9 = (unsigned)(gl << k);\n}"
# (38 && 0) % -6 is 0: every result is false.
CONDOP="signed char g0 = -6, gz = 0;\nunsigned char g1 = 1, r2, r4;\nint r1, r3;\nstatic signed char id4(signed char x) { return x; }\nstatic signed char f1(void) { unsigned short l0 = 38; return ((l0 && gz) % id4(g0)) && g1; }\nvoid main(void) {\n  unsigned short l0 = 38;\n  r1 = f1();\n  r2 = ((l0 && gz) / id4(g0)) \x7c\x7c gz;\n  r3 = ((gz \x7c\x7c gz) % id4(g0)) && (g0 ? g1 : 0);\n  if (((l0 && gz) % id4(g0)) && g1) r4 = 1; else r4 = 2;\n}"
cases=(
  "plus0|$PLUS0|--dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:2|_r1 = 00 00|_r2 = 00 00|_r3 = 00 00|_r4 = 01 00"
  "negbit|$NEGBIT|--dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:2 --dump=_r5:2 --dump=_r6:4|_r1 = 28 00|_r2 = 28 00|_r3 = 28 00|_r4 = 28 00|_r5 = ff ff|_r6 = ff ff ff ff"
  "widen|$WIDEN|--dump=_r1:4 --dump=_r2:4 --dump=_r3:4 --dump=_r4:4|_r1 = fe ff ff 00|_r2 = 7d a9 b4 00|_r3 = fd ff ff 00|_r4 = ff ff ff ff"
  "shlnarrow|$SHLN|--dump=_r1:2 --dump=_r2:1 --dump=_r3:1 --dump=_r4:4 --dump=_r5:1 --dump=_r6:2 --dump=_r7:1 --dump=_r8:4 --dump=_r9:2|_r1 = 00 00|_r2 = 00|_r3 = 00|_r4 = 00 00 00 00|_r5 = a8|_r6 = f8 ff|_r7 = 00|_r8 = 00 00 00 00|_r9 = 00 00"
  "condoperand|$CONDOP|--dump=_r1:2 --dump=_r2:1 --dump=_r3:2 --dump=_r4:1|_r1 = 00 00|_r2 = 00|_r3 = 00 00|_r4 = 02"
)
# s0 of "widen" is only stored (1090).
c_quiet=1090
# The quotients and remainders call the staged runtime library.
c_libs="$ORVIK_STAGE/nyx/lib/c90/nyx18-intlib-mrb-d24-f24-sz.lpp"
# Each case runs plain and at -Og9, or with the option its name gives
# (c_runCases).
c_runCases NYX18ZQT1
e2e_summary nyx18_wrongcode7 "wrong-code"
