#!/usr/bin/env bash
# Calls through function pointers that are members of structures (at
# offset 0 and above, of a named object and of an element at a computed
# index) and through a function's own pointer parameter (two targets, which
# share one parameter block); bit-fields of an automatic structure and of
# a structure parameter (on the software stack under the reentrant
# model) stored, changed in place and read; run as whole programs on the
# simulator.  Each
# case runs under both stack models, plain and at -Og9, each image also
# after the assembler's optimizer; the bytes left in RAM are those C gives.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup

# Each case: name (with "/MODEL" when it runs under that stack model only,
# ":OPT" when only plain or at -Og9) | C text | simulator options | the
# dumps (joined by "|"); a "|" of the C text is written \x7c.
FPTR="struct V { int (*f)(void); int (*h)(int, int); unsigned char (*g)(unsigned char); };\nstatic int seven(void) { return 7; }\nstatic int add(int a, int b) { return a + b; }\nstatic int sub(int a, int b) { return a - b; }\nstatic unsigned char inc(unsigned char a) { return a + 1; }\nstatic unsigned char dec(unsigned char a) { return a - 1; }\nstruct V v = { seven, add, inc }, w[2] = { { seven, sub, inc }, { seven, add, dec } };\nunsigned char i = 1;\nint r1, r2, r3, r4; unsigned char r5, r6;\nstatic int apply(int (*f)(int, int), int a, int b) { int keep = a * 2; return f(a, b) + keep; }\nvoid main(void) { r1 = v.f(); r2 = apply(add, 40, 2); r3 = apply(sub, 40, 2); r4 = v.h(5, 6); r5 = v.g(7); r6 = w[i].g(r5); }"
# Fields at offset 0 and above, in both bytes, of one bit and wider:
# constants and computed values stored (a byte parameter, a field's value
# plus one), compound constants, values read in sums, shifts, conditions.
BITS="struct B { unsigned a : 3; unsigned b : 5; unsigned c : 4; unsigned d : 1; };\nint r1, r2, r3, r4, r5; unsigned char r6, r7, r8;\nstatic void f(unsigned char k, struct B p) { struct B q = { 0, 0, 0, 0 }; q.a = 5; q.b = k; q.c = 9; q.d = 1; r1 = q.a + q.b; r2 = q.c; q.b += 2; r3 = q.b;\n q.c -= 3; q.a \x7c= 2; q.b \&= 0x1c; q.c ^= 5; r4 = (q.c << 4) \x7c q.a; r5 = q.b; if (q.b == 20) r6 = 1; if (q.d) r6 += 2; if (!q.a) r6 += 4;\n q.a = q.c + 1; r7 = q.a; r8 = p.b + p.a; p.c = k; r8 += p.c; }\nstruct B gs = { 1, 2, 3, 0 };\nvoid main(void) { f(20, gs); }"
cases=(
  "fnptr|$FPTR|--dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:2 --dump=_r5:1 --dump=_r6:1|_r1 = 07 00|_r2 = 7a 00|_r3 = 76 00|_r4 = 0b 00|_r5 = 08|_r6 = 07"
  "bitstack|$BITS|--dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:2 --dump=_r5:2 --dump=_r6:1 --dump=_r7:1 --dump=_r8:1|_r1 = 19 00|_r2 = 09 00|_r3 = 16 00|_r4 = 37 00|_r5 = 14 00|_r6 = 03|_r7 = 04|_r8 = 07"
)
# The automatic structure is assigned member by member: the possible
# use before assignment is reported as a warning.
c_quiet="748"
c_libs="$ORVIK_STAGE/nyx/lib/c90/nyx18-intlib-mrb-d24-f24-sz.lpp"
c_runCases NYX18ZQT1
e2e_summary nyx18_cover4 "computed-operand"
