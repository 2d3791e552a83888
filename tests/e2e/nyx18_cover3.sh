#!/usr/bin/env bash
# Statements of ordinary C that take the general rows of cover3.rules, run
# as whole programs on the simulator: volatile objects whose value is
# unused (statements of their own and left operands of commas) of 1 to 4
# bytes, pointers among them, at fixed places and (under the reentrant
# model) on the stack, beside aggregates, which are not read; addresses
# stored to elements at computed indexes; values of assignments and
# bitwise compound assignments through pointers.  Each case runs under
# both stack models, plain and at -Og9; the bytes left in RAM are those C
# gives.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup
c_quiet="1262"

# Each case: name (with "/MODEL" when it runs under that stack model only,
# ":OPT" when only plain or at -Og9) | C text | simulator options | the
# dumps (joined by "|").
# The values around the reads must come through them: a comma's right
# operand after a volatile left one, a sum held across such a statement,
# and a function's volatile automatics and parameter.
VOLS="volatile unsigned char v = 3; volatile int vi = -4; volatile long vl = 70000; volatile __uint24 vt = 0x123456;\nstruct S { unsigned char a; volatile long b; };\nstruct B { unsigned char x, y; };\nvolatile struct S vs = {1, 2}; volatile struct B vb = {5, 6}; volatile unsigned char va[6] = {1, 2, 3, 4, 5, 6}; volatile struct S vsa[2];\nunsigned char *volatile vp;\nunsigned char r1, r6; int r2, r5; long r3, r4;\nstatic int f(volatile int p) { volatile unsigned char lc = 7; volatile long ll = 9; lc; ll; p; return p + lc; }\nvoid main(void) { v; vi; vl; vt; vp = \&r6; vp; vs; vb; va; vsa;\n r1 = (vs, 5) + (v, 2); r2 = (vl, vi) + 1; r3 = (v, vb, vl) - 1; r4 = vl; vi; r4 += vl; r5 = f(30); r6 = (vt, vp, va, v) + 1; }"
# Addresses of objects stored to elements of pointer arrays at computed
# indexes (1-byte pointers to bank 0), automatics and a static array,
# read back through; at -Og9 only: plain, the 2-byte pointers read
# through elements at indexes scaled by a runtime call have no row yet.
ADDRS="long g = 5, h = 6, r1, r2; unsigned char c = 9, d = 4, r3; signed char k = 1;\nstatic unsigned char *sp[3];\nstatic void f(signed char i) { long *pa[3]; long *q = \&h; pa[i] = q; pa[i + 1] = \&g; pa[i - 1] = \&h; r1 = *pa[i] + *pa[i + 1]; r2 = *pa[i - 1] - *pa[i + 1]; }\nvoid main(void) { f(1); sp[k] = \&c; sp[k + 1] = \&d; r3 = *sp[k] + *sp[k + 1]; }"
# Values of assignments and of bitwise compound assignments through
# pointers (of 2 bytes plain, of 1 at -Og9) and to elements at computed
# indexes, of 2, 3 and 4 bytes: as arguments, as operands beside other
# reads through pointers, and the places left.
ASGV="int g = 5, h = 0x0ff0, a[3] = {1, 2, 4}, *gp = \&g, *hp = \&h, r1, r2, r3;\nlong lg = 0x12345678, lh = 0x0f0f0f0f, *lp = \&lg, r4, r5;\n__uint24 tg = 0x123456, *tp = \&tg, r6, r7; unsigned char i = 1;\nstatic int f(int x, int y) { return x - y; }\nstatic long fl(long x, long y) { return x + y; }\nstatic void t(void) { int *p = gp, *q = hp; long *m = lp; __uint24 *n = tp;\n r1 = f(*p ^= *q, 7); r2 = (a[i] \x7c= g) + (*q \&= 0x00ff); r3 = (*p = h + 1) * 2; r4 = fl(*m ^= lh, lh + 1); r5 = (*m = lh) + 1;\n r6 = (*n \&= 0xf0f0f0) + 1; r7 = (*n \x7c= 0x0f0000) + 1; }\nvoid main(void) { t(); }"
# A read through a pointer to a volatile object, the pointer itself not
# volatile, whose value is unused: it must still be made.  A direct read of
# POSTINC1 steps FSR1, so FSR1L tells whether the read happened.
VOLPTR="volatile unsigned char FSR1L @ 0xFEF; volatile unsigned char FSR1H @ 0xFF0; volatile unsigned char POSTINC1 @ 0xFF2;\nvolatile unsigned char *q; unsigned char r;\nvoid main(void) { q = \\&POSTINC1; FSR1H = 0; FSR1L = 0x40; *q; *q; r = FSR1L; }"
cases=(
  "volptr|$VOLPTR|--dump=_r:1|_r = 42"
  "addrstore:-Og9|$ADDRS|--dump=_r1:4 --dump=_r2:4 --dump=_r3:1|_r1 = 0b 00 00 00|_r2 = 01 00 00 00|_r3 = 0d"
  "asgvalue|$ASGV|--dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:4 --dump=_r5:4 --dump=_r6:3 --dump=_r7:3 --dump=_g:2 --dump=_h:2 --dump=_a:6 --dump=_lg:4|_r1 = ee 0f|_r2 = e7 10|_r3 = e2 01|_r4 = 87 68 4a 2c|_r5 = 10 0f 0f 0f|_r6 = 51 30 10|_r7 = 51 30 1f|_g = f1 00|_h = f0 00|_a = 01 00 f7 0f 04 00|_lg = 0f 0f 0f 0f"
  "volatile|$VOLS|--dump=_r1:1 --dump=_r2:2 --dump=_r3:4 --dump=_r4:4 --dump=_r5:2 --dump=_r6:1|_r1 = 07|_r2 = fd ff|_r3 = 6f 11 01 00|_r4 = e0 22 02 00|_r5 = 25 00|_r6 = 04"
)
c_runCases NYX18ZQT1
e2e_summary nyx18_cover3 "computed-operand"
