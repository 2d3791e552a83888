#!/usr/bin/env bash
# Calls through function pointers that are members of structures (at
# offset 0 and above, of a named object and of an element at a computed
# index) and through a function's own pointer parameter (two targets, which
# share one parameter block), run as whole programs on the simulator.  Each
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
cases=(
  "fnptr|$FPTR|--dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:2 --dump=_r5:1 --dump=_r6:1|_r1 = 07 00|_r2 = 7a 00|_r3 = 76 00|_r4 = 0b 00|_r5 = 08|_r6 = 07"
)
c_libs="$ORVIK_STAGE/nyx/lib/c90/nyx18-intlib-mrb-d24-f24-sz.lpp"
c_runCases NYX18ZQT1
e2e_summary nyx18_cover4 "computed-operand"
