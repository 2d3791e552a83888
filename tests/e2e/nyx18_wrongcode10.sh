#!/usr/bin/env bash
# Values the code generator once got wrong, run as whole programs on the
# simulator under both stack models, plain and at -Og9: comparisons of a
# constant with a chain of conversions (decided or narrowed by the range
# of the wrong operand), a structure member's address in the initialiser
# of an array of pointers (the program was not built at all), a place
# reached through FSR0 from a pointer, read after another operand that
# loads FSR0 itself, and a shift of a widened value whose exclusive or
# was dropped.
# The bytes left in RAM are those C gives.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup
# The decided comparisons are warned about, as they should be; an
# assigned local left unread is too.
c_quiet="757 764 765 766 1090"
# The runtime routines (an element's index scaled by a multiplication).
c_libs="$ORVIK_STAGE/nyx/lib/c90/nyx18-intlib-mrb-d24-f24-sz.lpp"

# Each case: name (with "/MODEL" when it runs under that stack model only,
# ":OPT" when only plain or at -Og9) | C text | simulator options | the
# dumps (joined by "|").
# A constant against a widened value that an inner conversion narrowed:
# the values are those of the narrowing conversion, not of what it
# converts (a constant beyond them decides the test; one inside them is
# compared at that width), and a test decided so takes the truth of that
# range, not of the widened operand's type.  Each pair holds a case that
# is decided and one that is compared.
CMPCONV="unsigned long g10 = 20UL;\nunsigned long *gq = &g10;\nunsigned char uc = 0xFE;\nchar c67 = 67;\nint v = -0x4E2D;\nunsigned int r1, r2, r3, r4, r5, r6, r7, r8;\nstatic unsigned short id(unsigned short x) { return x; }\nstatic void t(unsigned char p0) {\n  __int24 s0;\n  if (!((*gq, (__uint24)7987116L) <= (unsigned int)(s0 = (__int24)65535L, s0 -= p0))) r1 = 348; else r1 = 168;\n  if (!((*gq, (__uint24)0xFF00L) <= (unsigned int)(s0 = (__int24)65535L, s0 -= p0))) r2 = 348; else r2 = 168;\n  if ((unsigned char)(int)id(v) >= (12613 >> 1)) r3 = 128; else r3 = 206;\n  if ((unsigned char)(int)id(v) >= (421 >> 1)) r4 = 128; else r4 = 206;\n  r5 = ((__int24)-2L <= ((unsigned char)c67 >> 6)) ? 93 : 368;\n  r6 = ((__int24)-2L > ((unsigned char)c67 >> 6)) ? 93 : 368;\n  r7 = ((long)(signed char)v < -200L) ? 1 : 2;\n  r8 = ((long)(signed char)v < -20L) ? 1 : 2;\n}\nvoid main(void) { t(uc); }"
# The address of a member of a structure (or of a nested one, or of an
# element's member) in the initialiser of an array of pointers and of a
# single pointer, read back through the pointers.
MEMBADDR="struct In { unsigned char a; int b; };\nstruct S0 { unsigned long f0; long f1; struct In in; };\nstatic struct S0 g = {7U, 0x30238D5D, {3, 0x1234}};\nstatic struct S0 h[2] = {{1, 2, {3, 4}}, {5, 6, {7, 0x789}}};\nstatic long *t1[2] = {&g.f1, &g.f1};\nstatic int *t2[3] = {&g.in.b, &h[1].in.b, &g.in.b};\nstatic unsigned long *p0 = &g.f0;\nstatic unsigned char *t3[2] = {&g.in.a, &h[0].in.a};\nlong r1;\nint r2, r3;\nunsigned long r4;\nunsigned char r5, r6;\nvoid main(void) {\n  r1 = *t1[1];\n  r2 = *t2[0];\n  r3 = *t2[1];\n  r4 = *p0 + g.f0;\n  r5 = *t3[0];\n  r6 = *t3[1] + g.in.a;\n}"
# A byte read through FSR0 from a pointer on the stack (an element whose
# address came by way of W, a pointer parameter) is read after the other
# operand, a comparison of two members through another pointer on the
# stack that puts one member's address in FSR0: FSR0 is held meanwhile.
FSRHELD="int ga2[6] = {-0x7646, -28, 13404, 0, 29794, 26};\nsigned char gi0 = 5;\nstruct dts { short f0; long f1; __uint24 f2; unsigned int f3; unsigned long f4; };\nstruct dts gs = {16, 32768, 13721148, 51547U, 0xAEBCFDE3L};\nsigned char sc = 26;\nunsigned long r1, r2, r3;\nstatic void t(unsigned short p0, __int24 p1, __uint24 p2, struct dts *ps, unsigned char pi, signed char *sp) {\n  signed char s0;\n  r1 = (unsigned long)((s0 = ga2[gi0]) < (ps->f3 == ps->f0));\n  r2 = (unsigned long)((s0 = ga2[pi]) < (ps->f3 != ps->f0));\n  r3 = (unsigned long)(*sp < (ps->f3 == ps->f0));\n}\nvoid main(void) { t(65407, 128, 0, &gs, 1, &sc); }"
# The same element read after a remainder of a member through a global
# pointer: the member's address and the routine's call both come between.
FSRCALL="__int24 g7 = 6511589L;\n__int24 ga1[3] = {0x80L, 0x74B9C8L, -4L};\nsigned char gi1 = 2;\nstruct dts { int f0; int f1; };\nstruct dts gs = {0x7FFE, 2};\nstruct dts *gp = &gs;\nunsigned long r1;\nvoid main(void) { r1 = (signed char)((unsigned long)((gp->f1 % g7) - ga1[gi1])); }"
# The same through pointers at fixed places (2-byte RAM pointers, and a
# 1-byte one into bank 0): a byte, a word, a 3- and a 4-byte place.
FSRGLOB="__int24 g7 = 6511589L;\n__int24 ga1[70] = {0x80L, 0x74B9C8L, -4L};\n__int24 *gq = &ga1[2];\nsigned char sca[200] = {-5};\nsigned char *gsp = &sca[0];\nint gia[100] = {-6};\nint *gip = &gia[0];\nlong gla[50] = {-7};\nlong *glp = &gla[0];\nsigned char sc0 = -8;\nsigned char *gsp0 = &sc0;\nstruct dts { int f0; int f1; };\nstruct dts gs = {0x7FFE, 2};\nstruct dts *gp = &gs;\nunsigned long r1, r2, r3, r4, r5;\nvoid main(void) {\n  r1 = (signed char)((gp->f1 % g7) - *gq);\n  r2 = (signed char)((gp->f1 % g7) - *gsp);\n  r3 = (signed char)((gp->f1 % g7) - *gip);\n  r4 = (signed char)((gp->f1 % g7) - *glp);\n  r5 = (signed char)((gp->f1 % g7) - *gsp0);\n}"
# A right shift (or a quotient by a power of two) of an int widened to an
# unsigned 3- or 4-byte type by the usual conversions, with an exclusive
# or by a constant whose bits the shift drops (an or is the same step; a
# "|" cannot stand in the case table): the widened value is shifted, not
# the int.  The last shift keeps the constant's bits.
ORSHIFT="int iv = -15416;\nunsigned long r1, r2, r3, r4, r5;\nstatic int id(int x) { return x; }\nvoid main(void) {\n  r1 = (iv ^ 39UL) >> 8;\n  r2 = (iv ^ (__uint24)39L) >> 8;\n  r3 = (iv ^ (__uint24)39L) / 256;\n  r4 = (id(iv) ^ (__uint24)39L) / (__int24)65536L;\n  r5 = (iv ^ 0x100UL) >> 4;\n}"
cases=(
  "cmpconv|$CMPCONV|--dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:2 --dump=_r5:2 --dump=_r6:2 --dump=_r7:2 --dump=_r8:2|_r1 = 5c 01|_r2 = a8 00|_r3 = ce 00|_r4 = 80 00|_r5 = 5d 00|_r6 = 70 01|_r7 = 02 00|_r8 = 01 00"
  "membaddr|$MEMBADDR|--dump=_r1:4 --dump=_r2:2 --dump=_r3:2 --dump=_r4:4 --dump=_r5:1 --dump=_r6:1|_r1 = 5d 8d 23 30|_r2 = 34 12|_r3 = 89 07|_r4 = 0e 00 00 00|_r5 = 03|_r6 = 06"
  "fsrheld|$FSRHELD|--dump=_r1:4 --dump=_r2:4 --dump=_r3:4|_r1 = 00 00 00 00|_r2 = 01 00 00 00|_r3 = 00 00 00 00"
  "fsrcall|$FSRCALL|--dump=_r1:4|_r1 = 06 00 00 00"
  "fsrglob|$FSRGLOB|--dump=_r1:4 --dump=_r2:4 --dump=_r3:4 --dump=_r4:4 --dump=_r5:4|_r1 = 06 00 00 00|_r2 = 07 00 00 00|_r3 = 08 00 00 00|_r4 = 09 00 00 00|_r5 = 0a 00 00 00"
  "orshift|$ORSHIFT|--dump=_r1:4 --dump=_r2:4 --dump=_r3:4 --dump=_r4:4 --dump=_r5:4|_r1 = c3 ff ff 00|_r2 = c3 ff 00 00|_r3 = c3 ff 00 00|_r4 = ff 00 00 00|_r5 = 2c fc ff 0f"
)
c_runCases NYX18ZQT1
e2e_summary nyx18_wrongcode10 "wrong-code"
