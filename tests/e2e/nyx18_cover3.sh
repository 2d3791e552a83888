#!/usr/bin/env bash
# Statements of ordinary C that take the general rows of cover3.rules, run
# as whole programs on the simulator: volatile objects whose value is
# unused (statements of their own and left operands of commas) of 1 to 4
# bytes, pointers among them, at fixed places and (under the reentrant
# model) on the stack, beside aggregates, which are not read.  Each case
# runs under both stack models, plain and at -Og9; the bytes left in RAM
# are those C gives.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup

# Each case: name (with "/MODEL" when it runs under that stack model only,
# ":OPT" when only plain or at -Og9) | C text | simulator options | the
# dumps (joined by "|").
# The values around the reads must come through them: a comma's right
# operand after a volatile left one, a sum held across such a statement,
# and a function's volatile automatics and parameter.
VOLS="volatile unsigned char v = 3; volatile int vi = -4; volatile long vl = 70000; volatile __uint24 vt = 0x123456;\nstruct S { unsigned char a; volatile long b; };\nstruct B { unsigned char x, y; };\nvolatile struct S vs = {1, 2}; volatile struct B vb = {5, 6}; volatile unsigned char va[6] = {1, 2, 3, 4, 5, 6}; volatile struct S vsa[2];\nunsigned char *volatile vp;\nunsigned char r1, r6; int r2, r5; long r3, r4;\nstatic int f(volatile int p) { volatile unsigned char lc = 7; volatile long ll = 9; lc; ll; p; return p + lc; }\nvoid main(void) { v; vi; vl; vt; vp = \&r6; vp; vs; vb; va; vsa;\n r1 = (vs, 5) + (v, 2); r2 = (vl, vi) + 1; r3 = (v, vb, vl) - 1; r4 = vl; vi; r4 += vl; r5 = f(30); r6 = (vt, vp, va, v) + 1; }"
cases=(
  "volatile|$VOLS|--dump=_r1:1 --dump=_r2:2 --dump=_r3:4 --dump=_r4:4 --dump=_r5:2 --dump=_r6:1|_r1 = 07|_r2 = fd ff|_r3 = 6f 11 01 00|_r4 = e0 22 02 00|_r5 = 25 00|_r6 = 04"
)
c_runCases NYX18ZQT1
e2e_summary nyx18_cover3 "computed-operand"
