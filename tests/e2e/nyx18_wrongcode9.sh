#!/usr/bin/env bash
# Values the code generator once got wrong, run as whole programs on the
# simulator under both stack models, plain and at -Og9: a reentrant
# function that returns a pointer narrowed to one byte (it stored the byte
# to its parameter block, its callers took W).  The bytes left in RAM are
# those C gives.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup

# Each case: name (with "/MODEL" when it runs under that stack model only,
# ":OPT" when only plain or at -Og9) | C text | simulator options | the
# dumps (joined by "|").
# A returned pointer to RAM, which the pointer sizes at -Og9 narrow to a
# byte after the return was placed for a wider one (plain, it keeps two):
# a local, a parameter, values kept as operands, a char pointer; a char
# returned alongside.  The callee leaves the byte where its callers read
# it.
RETPTR="int g[3] = {0x1234, 0x5678, 0x1111};\nunsigned char b = 0x5A;\nint r1, r2, r5;\nunsigned char r6, r7;\nstatic int *ret1(int *a) { int *l = a; return l; }\nstatic int *ret2(int *a) { return a; }\nstatic unsigned char *retc(unsigned char *p) { unsigned char *l = p; return l; }\nstatic unsigned char rc(unsigned char *p) { unsigned char *l = p; return *l; }\nvoid main(void) {\n  r1 = *ret1(&g[0]);\n  r2 = *ret2(&g[1]);\n  r5 = *ret1(&g[0]) + *ret2(&g[2]);\n  r6 = *retc(&b);\n  r7 = rc(&b);\n}"
# Each arm of a returned conditional goes to the return place at the
# place's size, as a plain returned value does: the condition a global or
# a parameter, int and char pointers, a char arm stepping its operand.
RETCOND="int g[3] = {0x1234, 0x5678, 0x1111};\nunsigned char k = 1, c[2] = {0x5A, 0x3C};\nint r1, r2, r3, r4;\nunsigned char r5, r6, r7;\nstatic int *ret3(int *a, int *b) { return k ? b : a; }\nstatic int *ret4(int j, int *a, int *b) { return j ? b : a; }\nstatic unsigned char *retc(unsigned char *a, unsigned char *b) { return k ? b : a; }\nstatic unsigned char step(void) { return k ? c[0]++ : 7; }\nvoid main(void) {\n  r1 = *ret3(&g[0], &g[2]);\n  r3 = *ret4(1, &g[0], &g[1]);\n  r5 = *retc(&c[0], &c[1]);\n  r7 = step();\n  k = 0;\n  r2 = *ret3(&g[0], &g[2]);\n  r4 = *ret4(0, &g[0], &g[1]);\n  r6 = *retc(&c[0], &c[1]);\n}"
# A frame of more than four bytes is released through W, which holds the
# byte meanwhile elsewhere.
RETFRAME="int g[3] = {0x1234, 0x5678, 0x1111};\nint r1;\nvolatile unsigned char sink;\nstatic int *big(int *a) {\n  unsigned char b0, b1, b2, b3, b4, b5, b6, b7, b8, b9;\n  int *l = a;\n  b0 = sink; b1 = b0 + 1; b2 = b1 + 1; b3 = b2 + 1; b4 = b3 + 1;\n  b5 = b4 + 1; b6 = b5 + 1; b7 = b6 + 1; b8 = b7 + 1; b9 = b8 + 1;\n  sink = b9;\n  return l;\n}\nvoid main(void) {\n  r1 = *big(&g[1]);\n}"
cases=(
  "retframe|$RETFRAME|--dump=_r1:2 --dump=_sink:1|_r1 = 78 56|_sink = 09"
  "retptr|$RETPTR|--dump=_r1:2 --dump=_r2:2 --dump=_r5:2 --dump=_r6:1 --dump=_r7:1|_r1 = 34 12|_r2 = 78 56|_r5 = 45 23|_r6 = 5a|_r7 = 5a"
  "retcond|$RETCOND|--dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:2 --dump=_r5:1 --dump=_r6:1 --dump=_r7:1 --dump=_c:2|_r1 = 11 11|_r2 = 34 12|_r3 = 78 56|_r4 = 34 12|_r5 = 3c|_r6 = 5b|_r7 = 5a|_c = 5b 3c"
)
c_runCases NYX18ZQT1
e2e_summary nyx18_wrongcode9 "wrong-code"
