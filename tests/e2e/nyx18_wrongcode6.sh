#!/usr/bin/env bash
# Values the code generator once got wrong, run as whole programs on the
# simulator: an element at an index that the optimizer rewrites as a sum
# of a scaled byte and a constant (a[4 - k]).  Each case runs under both
# stack models, plain and at -Og9, each image also after the assembler's
# optimizer; a right shift of a widened operand by a count beyond the
# operand's own width, or of a sign-extended operand in an unsigned type
# (narrowed, the shift was found undefined and dropped, or arithmetic);
# a returned comma whose right holds a conditional (worked ahead of the
# statement, before the comma's left); a "&&" or "||" value as an operand
# of arithmetic or a comparison inside another "&&" (its trees built again
# from their node sequences, the operator took the bit type and worked
# its value in no bits); x /= y and x %= y of bytes of different
# signedness (worked by the byte routine of x's signedness, not in int).
# The bytes left in RAM are those C gives.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup

# Each case: name (with "/MODEL" when it runs under that stack model only,
# ":OPT" when only plain or at -Og9) | C text | simulator options | the
# dumps (joined by "|"); a "|" of the C text is written \x7c.
# a[c - k] of a byte k: the index is c * size - k * size, a byte product
# whose high byte is no part of the offset when the pointer is of 1 byte
# (the reentrant model cannot select a local array's element yet: 712).
REVIDX="unsigned int r1, r2, r3, r4;\nunsigned char r5;\nunsigned char k = 3;\nint ga[4] = {1, 2, 3, 4};\nstatic void tf(void) {\n  int la[4];\n  unsigned char lc[6];\n  la[0] = 10; la[1] = 20; la[2] = 30; la[3] = 40;\n  lc[0] = 5; lc[1] = 6; lc[2] = 7; lc[3] = 8; lc[4] = 9; lc[5] = 11;\n  r1 = la[4 - k];\n  r2 = la[k - 2];\n  r3 = la[(unsigned char)(5 - k) - 1];\n  r5 = lc[5 - k];\n}\nvoid main(void) {\n  tf();\n  r4 = ga[4 - k];\n}"
# (long)x >> c of a narrower x by c beyond x's width: 0, or x's sign; the
# unsigned shift of a sign-extended int shifts in zeros.  The shifts of a
# signed member and by a computed count cannot be selected at -Og9 yet (712).
SHIFTD="struct S { unsigned int f0; __uint24 f3; __int24 f4; } gs = {65504U, 0xFF, -5};\nunsigned int r1, r2, r5, r6;\nlong r3;\nunsigned long r4;\nunsigned int gu = 0x8000;\nint gi = -1;\nunsigned char n = 29;\nstatic void tf(struct S *ps) {\n  r1 = (unsigned int)(((long)ps->f3) >> 29);\n  r2 = (unsigned int)(((unsigned long)gu) >> 17);\n  r4 = ((unsigned long)gi) >> 4;\n  r5 = (unsigned int)(((unsigned long)gu) >> 15);\n}"
SHIFTW="$SHIFTD\nstatic void tg(struct S *ps) {\n  r3 = ((long)ps->f4) >> 26;\n  r6 = (unsigned int)(((long)ps->f3) >> (n - 29));\n}\nvoid main(void) {\n  tf(&gs);\n  tg(&gs);\n}"
SHIFTW9="$SHIFTD\nvoid main(void) {\n  tf(&gs);\n}"
# return (s = v, ... k ? a : b ...): the left of the comma is stored first.
RETCOMMA="unsigned int r1, r2, r3, r4;\nunsigned char k = 1;\nstatic unsigned short t1(void) { short s0; return (s0 = ((short)(-31L)), s0 ^= (k ? 0xFFFFFFFEL : 0xCL)); }\nstatic int t2(void) { int s0; return (s0 = 5, s0 + (k ? s0 : 1)); }\nstatic int t3(void) { int s0; return (s0 = 0, s0 \x7c= (k && s0 == 0)); }\nstatic void t4(void) { short s0; r4 = (s0 = -31, s0 ^= (k ? -2 : 12)); }\nvoid main(void) {\n  r1 = t1();\n  r2 = t2();\n  r3 = t3();\n  t4();\n}"
# a && (b || c) << 9 and the like: 512, 1 < 65512 and 256 are true.
LOGICV="unsigned int r1, r2, r3, r4;\nint a = 1, b = 0, cc = 1;\nunsigned long g10 = 155142827UL;\nunsigned long ga0[6] = {13UL, 0x1FUL, 22UL, 0x20UL, 3542159707UL, 1678911562UL};\nint ga2[6] = {0, 23791, 0x58EE, 2451, -21, -0x538F};\nunsigned char gi0 = 4;\nunsigned int gi2 = 1;\nunsigned short g4 = 65512;\nvoid main(void) {\n  r1 = a && (b \x7c\x7c cc) << 9;\n  r2 = ga2[gi2] && ((g10 && ga0[gi0]) < g4);\n  r3 = a && (b \x7c\x7c cc) + 255;\n  r4 = a && (cc && a) * 256;\n}"
# 200 / -2 is -100, -100 / 200 is 0, 200 % -3 is 2, -100 % 200 is -100.
BYTEDIV="unsigned char b = 200, g = 200, uc = 200, r1;\nsigned char c = -100, d = -100, sb = -2, sg = -3;\nstatic void tf(signed char p) {\n  unsigned char l = 200;\n  l /= p;\n  r1 = l;\n}\nvoid main(void) {\n  b /= sb;\n  c /= uc;\n  g %= sg;\n  d %= uc;\n  tf(-2);\n}"
cases=(
  "revidx/compiled|$REVIDX|--dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:2 --dump=_r5:1|_r1 = 14 00|_r2 = 14 00|_r3 = 14 00|_r4 = 02 00|_r5 = 07"
  "retcomma|$RETCOMMA|--dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:2|_r1 = 1f 00|_r2 = 0a 00|_r3 = 01 00|_r4 = 1f 00"
  "logicvalue|$LOGICV|--dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:2|_r1 = 01 00|_r2 = 01 00|_r3 = 01 00|_r4 = 01 00"
  "bytediv|$BYTEDIV|--dump=_b:1 --dump=_c:1 --dump=_g:1 --dump=_d:1 --dump=_r1:1|_b = 9c|_c = 00|_g = 02|_d = 9c|_r1 = 9c"
  "shiftwide:|$SHIFTW|--dump=_r1:2 --dump=_r2:2 --dump=_r3:4 --dump=_r4:4 --dump=_r5:2 --dump=_r6:2|_r1 = 00 00|_r2 = 00 00|_r3 = ff ff ff ff|_r4 = ff ff ff 0f|_r5 = 01 00|_r6 = ff 00"
  "shiftwide9:-Og9|$SHIFTW9|--dump=_r1:2 --dump=_r2:2 --dump=_r4:4 --dump=_r5:2|_r1 = 00 00|_r2 = 00 00|_r4 = ff ff ff 0f|_r5 = 01 00"
)
# The products the multiplier cannot take call the staged runtime library.
c_libs="$ORVIK_STAGE/nyx/lib/c90/nyx18-intlib-mrb-d24-f24-sz.lpp"
# Each case runs plain and at -Og9, or with the option its name gives
# (c_runCases).
c_runCases NYX18ZQT1
e2e_summary nyx18_wrongcode6 "wrong-code"
