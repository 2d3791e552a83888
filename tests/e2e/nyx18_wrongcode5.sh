#!/usr/bin/env bash
# Values the code generator once got wrong, run as whole programs on the
# simulator: casts of a conditional whose arms are reads through pointers
# (an element, a member), "~" and "-" of a "||" or "&&" decided by a
# constant, a right shift by 0 of a left shift, the value of an
# assignment to a local that is never read (dropped, its conversion
# kept), compound quotients and remainders of operands of different
# signedness, "k | x" of a signed all-ones constant widened, and
# quotients and remainders of signed operands stored into an unsigned
# element (worked in the element as a compound assignment).  Each case
# runs under both stack models, plain and at -Og9, each image also after
# the assembler's optimizer; the bytes left in RAM are those C gives.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup

# Each case: name (with "/MODEL" when it runs under that stack model only,
# ":OPT" when only plain or at -Og9) | C text | simulator options | the
# dumps (joined by "|"); a "|" of the C text is written \x7c.
# A cast narrowing "p ? a[i] : q->m": the read through the chosen pointer
# is at the cast's type (the reentrant model cannot select it yet: 712).
CONDCAST="unsigned long ga[6] = {1, 2, 3, 4, 65535UL, 3};\nint gi = 4;\nstruct S { signed char f0; unsigned int f1; unsigned long f2; } gs = {-128, 65502U, 1730133783UL};\nstruct S *gp = &gs;\nint ia[2] = {0x1280, 0x7FFF};\nunsigned long r1, r2, r5;\nlong r3;\nunsigned int r4;\nstatic void tf(char p0) {\n  r1 = (char)(+(p0 ? ga[gi] : gp->f2));\n  r2 = (char)(p0 ? ga[gi] : gp->f2);\n  r3 = (signed char)(p0 ? gp->f2 : ga[gi]);\n  r4 = (unsigned char)(p0 ? ia[gi - 4] : ia[1]);\n}\nstatic void tg(char p0) {\n  r5 = (unsigned char)(p0 ? ga[gi] : gp->f2);\n}\nvoid main(void) {\n  tf(0);\n  tg(1);\n}"
# "r = (s = v)" where s is never read: the value is v converted to s's type.
ASSIGNV="unsigned long r1, r2, r3;\nlong r4;\nsigned char g = -1;\nlong gl = -2;\nunsigned int gu = 0xFFFF;\nstatic void tf(void) { unsigned int s0; signed char l1; l1 = -1; r1 = (s0 = l1); }\nstatic void tg(void) { unsigned int s0; r2 = (s0 = g); }\nstatic void th(void) { unsigned int u0; r3 = (u0 = gl); }\nstatic void tk(void) { int s; r4 = (s = gu); }\nvoid main(void) {\n  tf();\n  tg();\n  th();\n  tk();\n}"
# A signed remainder or quotient stored into an unsigned long element.
REMELEM="struct S { unsigned char f0; signed char f1; } gs = {26, -1};\nstruct S *gp = &gs;\nlong ga[6] = {-23L, 35L, 1, 2, 1749671389L, 5};\nunsigned int gi = 4;\nunsigned long r[4];\nlong r1;\nstatic void tf(long p0, int p1, __uint24 p2) {\n  r[2] = gp->f1 % ga[gi];\n  r[3] = (gp->f1 - 100) / ga[0];\n  r1 = gp->f1 % ga[gi];\n}\nvoid main(void) {\n  tf(1610604070L, 0x7FFE, 8388607L);\n}"
# "~" and "-" of a "||" or "&&" that a constant operand decides: its value
# is an int 1 or 0, not a truth value.
LOGICK="unsigned int r1, r4;\nunsigned char r2, r3;\nlong r5;\nunsigned char gc = 0;\nint one = 1;\nlong l2 = 5;\nvoid main(void) {\n  r1 = ~(1 \x7c\x7c gc);\n  r2 = (~(gc \x7c\x7c 1)) ? 76 : 203;\n  r3 = (~(8 \x7c\x7c l2)) ? 76 : 203;\n  r4 = -(one \x7c\x7c 1);\n  r5 = ~(0 && gc);\n}"
# A right shift by a constant 0 of a left shift by a call's value: the
# shift by 0 goes (its row, repeating its step 0 times, never ended).
SHIFT0="unsigned long r1, r2;\nlong r3;\nunsigned long g = 3UL;\nlong sl = -3;\nunsigned char k = 10;\nstatic unsigned char id(unsigned char v) { return v; }\nvoid main(void) {\n  r1 = (g << id(k)) >> ((short)0x0L);\n  r2 = g >> 0;\n  r3 = (sl << id(k)) >> 0;\n}"
# x /= y and x %= y of a signed x and an unsigned y of its size: worked
# unsigned; an unsigned x by a negative constant.
COMPDIV="int a = -2;\n__int24 d = -2;\nlong e = -2;\nint f = -16500;\nunsigned int ua = 0xFF7F;\n__uint24 ud = 0xFFFF7F;\nunsigned long ue = 0xFFFFFF7FUL;\nunsigned int uf = 0xFF7F;\nunsigned int h = 0xFFEF;\nunsigned char q = 200;\nvoid main(void) {\n  h /= ((signed char)(-91L));\n  q /= -91;\n  a /= ua;\n  d /= ud;\n  e /= ue;\n  f %= uf;\n}"
# "k | x" of a signed constant k of all ones at the node's type is k,
# sign-extended when widened.
ORONES="unsigned long r1, r2, r3;\nlong r4;\nsigned char gs2;\nshort g0 = 15;\nstatic void tf(void) {\n  signed char s2;\n  short l0;\n  l0 = 15;\n  r1 = (unsigned long)(((signed char)(-0x1L)) \x7c (s2 = l0));\n  r2 = (unsigned long)(((signed char)(-0x1L)) \x7c (gs2 = g0));\n  r3 = (unsigned long)(((signed char)(-0x1L)) \x7c (signed char)g0);\n  r4 = g0 \x7c -1;\n}\nvoid main(void) { tf(); }"
cases=(
  "condcast/compiled|$CONDCAST|--dump=_r1:4 --dump=_r2:4 --dump=_r3:4 --dump=_r4:2 --dump=_r5:4|_r1 = 17 00 00 00|_r2 = 17 00 00 00|_r3 = ff ff ff ff|_r4 = ff 00|_r5 = ff 00 00 00"
  "assignvalue|$ASSIGNV|--dump=_r1:4 --dump=_r2:4 --dump=_r3:4 --dump=_r4:4|_r1 = ff ff 00 00|_r2 = ff ff 00 00|_r3 = fe ff 00 00|_r4 = ff ff ff ff"
  "logicconst|$LOGICK|--dump=_r1:2 --dump=_r2:1 --dump=_r3:1 --dump=_r4:2 --dump=_r5:4|_r1 = fe ff|_r2 = 4c|_r3 = 4c|_r4 = ff ff|_r5 = ff ff ff ff"
  "shift0|$SHIFT0|--dump=_r1:4 --dump=_r2:4 --dump=_r3:4|_r1 = 00 0c 00 00|_r2 = 03 00 00 00|_r3 = 00 f4 ff ff"
  "compdiv|$COMPDIV|--dump=_a:2 --dump=_d:3 --dump=_e:4 --dump=_f:2 --dump=_h:2 --dump=_q:1|_a = 01 00|_d = 01 00 00|_e = 01 00 00 00|_f = 8c bf|_h = 01 00|_q = fe"
  "orones|$ORONES|--dump=_r1:4 --dump=_r2:4 --dump=_r3:4 --dump=_r4:4 --dump=_gs2:1|_r1 = ff ff ff ff|_r2 = ff ff ff ff|_r3 = ff ff ff ff|_r4 = ff ff ff ff|_gs2 = 0f"
  "remelem|$REMELEM|--dump=_r:16 --dump=_r1:4|_r = 00 00 00 00 00 00 00 00 ff ff ff ff 04 00 00 00|_r1 = ff ff ff ff"
)
# The locals assigned and never read are reported (1090), the constant
# operands of "||" and "&&" (750).
c_quiet="1090 750"
# Each case runs plain and at -Og9, or with the option its name gives
# (c_runCases).
# The long remainders call the staged runtime library's routines.
c_libs="$ORVIK_STAGE/nyx/lib/c90/nyx18-intlib-mrb-d24-f24-sz.lpp"
c_runCases NYX18ZQT1
e2e_summary nyx18_wrongcode5 "wrong-code"
