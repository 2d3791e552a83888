#!/usr/bin/env bash
# Values the code generator once got wrong, run as whole programs on the
# simulator under both stack models, plain and at -Og9.  The bytes left in
# RAM are those C gives.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup

# Each case: name (with "/MODEL" when it runs under that stack model only,
# ":OPT" when only plain or at -Og9) | C text | simulator options | the
# dumps (joined by "|"), so a "|" in the C text is written \x7c.
# An identity operation (| 0, ^ 0, * 1, / 1, - 0, + 0, << 0, >> 0) of a
# signed operand and an unsigned one of its rank is unsigned: widened, it
# takes zeros, not the signed operand's sign (the operation was dropped,
# leaving the signed operand's type).  3- and 2-byte operands, the
# constant on either side, and a signed char, global and local, that C
# takes to the unsigned 3-byte type.
IDENT="__int24 t = -28;\nint i = -28;\nsigned char g = -28;\nunsigned long r[18];\nvoid main(void) {\n  signed char c;\n  c = -28;\n  r[14] = (unsigned long)(((__uint24)0L) ^ c);\n  r[15] = (unsigned long)(g \\x7c (__uint24)0);\n  r[16] = (unsigned long)(c * (__uint24)1);\n  r[17] = (unsigned long)((__uint24)0 + g);\n  r[0] = (unsigned long)(((__uint24)0L) ^ t);\n  r[1] = (unsigned long)(t ^ (__uint24)0);\n  r[2] = (unsigned long)((__uint24)0 \\x7c t);\n  r[3] = (unsigned long)(t \\x7c (__uint24)0);\n  r[4] = (__uint24)0 + t;\n  r[5] = t * (__uint24)1;\n  r[6] = 0U ^ i;\n  r[7] = i \\x7c 0U;\n  r[8] = i * 1U;\n  r[9] = i / 1U;\n  r[10] = i - 0U;\n  r[11] = 0U + i;\n  r[12] = (unsigned)i << 0;\n  r[13] = (unsigned)i >> 0;\n}"
U24="e4 ff ff 00" U16="e4 ff 00 00"
# In-place floating-point operations on elements at variable indexes,
# members (at a fixed place and through a pointer) and the target of a
# pointer.
FLAS="float fa[3] = {1.5, 2.25, 3.0};\nstruct S { unsigned char c; float f; } s = {1, 9.0};\nstruct S *ps = &s;\nfloat *p = &fa[2];\nunsigned char i = 2, j = 0;\nfloat r;\nvoid main(void) {\n  fa[i - 1] *= 2.0;\n  fa[j] += 1.0;\n  s.f /= 2.0;\n  ps->f -= 0.25;\n  *p -= 0.5;\n  r = fa[1] + fa[0] + s.f;\n}"
# The same where the destination's address has a side effect, and the
# 4-byte product in place, which call the routines that take the
# destination's address.
SIDE="float fa[3] = {1.5, 2.25, 3.0};\nfloat *p = &fa[0];\nlong la[2] = {-3, 100000};\nlong *q = &la[0];\nunsigned char j = 1, k = 1;\nvoid main(void) {\n  *p++ *= 2.0;\n  fa[j++] += 1.0;\n  *p++ -= 0.25;\n  la[k] *= 3;\n  *q++ *= -5;\n}"
# A value worked with a place through a second pointer (a member or the
# target of a pointer, 4, 2 and 1 bytes) where the other operand reads
# through both pointers itself: the place's address is formed first, so
# that operand must not walk it.
FSR2="struct S { long f0; short f1; short f2; long f3; } s = {-1, -40, -2444, -538263590};\nlong gl = -538263590;\nshort gw = -40;\nunsigned char gc = 0x5B;\nlong r[6];\nunsigned char rc;\nvoid f(__uint24 u, struct S *ps, long *pl, short *pw, unsigned char *pc) {\n  short la[4];\n  unsigned char ca[2];\n  unsigned char li;\n  la[0] = 30396; la[1] = 0; la[2] = 22537; la[3] = -22;\n  ca[0] = 7; ca[1] = 0x20;\n  li = 1;\n  r[0] = (la[li] \\x7c la[li]) - ps->f3;\n  r[1] = (la[li] \\x7c la[li]) - *pl;\n  r[2] = (la[li] \\x7c la[li]) + ps->f3;\n  r[3] = (short)((la[li] \\x7c la[li]) - ps->f1);\n  r[4] = (short)((la[li] \\x7c la[li]) - *pw);\n  r[5] = (la[li] \\x7c la[li]) \\x7c ps->f3;\n  rc = (unsigned char)((ca[li] \\x7c ca[li]) - *pc);\n}\nvoid main(void) {\n  f(3326104, &s, &gl, &gw, &gc);\n}"
# A quotient or remainder of a zero-extended byte, through "\x7c" or "^"
# with a constant, is worked in the byte only by a divisor that fits it:
# -32768, 256 and 300 would become 0 there (a division by zero, all ones).
# The same in a condition, and a divisor that fits.
NDIV="unsigned long r[6];\nvoid main(void) {\n  unsigned char c;\n  c = 255;\n  r[0] = ((c \\x7c (short)16) / (short)-32768) ? 66 : 281;\n  r[1] = (c \\x7c 16) / (short)-32768;\n  r[2] = (c ^ 1) % 256;\n  r[3] = (c \\x7c 16) / 300;\n  r[4] = (c ^ 3) % -32768;\n  r[5] = (c \\x7c 16) / 5;\n}"
c_libs="$ORVIK_STAGE/nyx/lib/c90/nyx18-intlib-mrb-d24-f24-sz.lpp"
cases=(
  "ident|$IDENT|--dump=_r:72|_r = $U24 $U24 $U24 $U24 $U24 $U24 $U16 $U16 $U16 $U16 $U16 $U16 $U16 $U16 $U24 $U24 $U24 $U24"
  "flas|$FLAS|--dump=_fa:9 --dump=_s:4 --dump=_r:3|_fa = 00 20 40 00 90 40 00 20 40|_s = 01 00 88 40|_r = 00 34 41"
  "fsr2|$FSR2|--dump=_r:24 --dump=_rc:1|_r = 26 40 15 20 26 40 15 20 da bf ea df 28 00 00 00 28 00 00 00 da bf ea df|_rc = c5"
  "side|$SIDE|--dump=_fa:9 --dump=_j:1 --dump=_la:8|_fa = 00 40 40 00 40 40 00 40 40|_j = 02|_la = 0f 00 00 00 e0 93 04 00"
  "ndiv|$NDIV|--dump=_r:24|_r = 19 01 00 00 00 00 00 00 fe 00 00 00 00 00 00 00 fc 00 00 00 33 00 00 00"
)
c_runCases NYX18ZQT1
e2e_summary nyx18_wrongcode11 "wrong-code"
