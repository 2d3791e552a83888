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
# dumps (joined by "|").
# A pointer initialised with the address of an element of an array of
# pointers (global, constant, static local; the pointers 1 or 2 bytes as
# their targets make them, 3 to targets in RAM and in program memory)
# steps by the size the elements are laid out at: a store through it
# changes that element alone, a read gets that element.  An array of
# pointers to such pointers, and the same address taken in the code, for
# comparison.
ELEM="long g[3] = {0x11, 0x22, 0x33};\nlong *tab[3] = {&g[0], &g[1], &g[2]};\nlong **p1 = &tab[1];\nlong **const pc = &tab[2];\nlong **tt[2] = {&tab[0], &tab[2]};\nlong ***p3 = &tt[1];\nconst char *rs[3] = {\"ab\", \"cd\", \"ef\"};\nconst char **pr = &rs[2];\nchar cv[2] = {'x', 'y'};\nconst char *mx[3] = {\"gh\", cv, \"ij\"};\nconst char **pm = &mx[1];\nunsigned char r[10];\nvoid main(void) {\n  static long **ps = &tab[2];\n  long **pl = &tab[2];\n  *p1 = *pc;\n  r[0] = (unsigned char)**p1;\n  r[1] = (unsigned char)**pc;\n  r[2] = (unsigned char)**ps;\n  r[3] = (unsigned char)*tab[0] + (unsigned char)*tab[2];\n  r[4] = (unsigned char)***p3;\n  r[5] = pr == &rs[2];\n  r[6] = pm == &mx[1];\n  r[7] = (unsigned char)**pl;\n  r[8] = p1 == &tab[1];\n  pl = *p3;\n  r[9] = pl == pc;\n}"
# A pointer member given its value by a structure's initialiser is
# written at the member's size in the structure's layout (3 bytes, the
# high byte telling RAM from program memory), not at the size its
# targets alone would give it, with the layout's padding where the rest
# should be: in an object, an array of structures and a nested one.
MEMB="long g = 5;\nlong *tab[2] = {&g, &g};\nstruct S { char c; long *p; } s = {1, &g};\nstruct S sa[2] = {{1, &g}, {2, &g}};\nstruct N { char k; struct S in; } n = {3, {4, &g}};\nstruct P { char d; long **pp; char e; } ps = {6, &tab[1], 7};\nunsigned char r[6];\nvoid main(void) {\n  r[0] = s.p == &g;\n  r[1] = sa[1].p == &g;\n  r[2] = n.in.p == &g;\n  r[3] = ps.pp == &tab[1];\n  r[4] = ps.d + ps.e + sa[1].c + n.in.c;\n  r[5] = sizeof(struct P);\n}"
# The same for an array of pointers as a member: its elements keep the
# layout's size, so that the member after it and each element are where
# the code reads them, also after a store.
MARR="char c1 = 7, c2 = 9;\nstruct N { char k; char *a[2]; char z; } n = {3, {&c1, &c2}, 5};\nunsigned char r[5];\nvoid main(void) {\n  r[0] = n.a[1] == &c2;\n  r[1] = n.a[0] == &c1;\n  r[2] = n.z;\n  n.a[0] = &c2;\n  r[3] = (n.a[0] == &c2) + (n.a[1] == &c2) + n.k;\n  r[4] = sizeof n;\n}"
cases=(
  "elem|$ELEM|--dump=_r:10|_r = 33 33 33 44 33 01 01 33 01 01"
  "memb|$MEMB|--dump=_r:6|_r = 01 01 01 01 13 05"
  "marr|$MARR|--dump=_r:5|_r = 01 01 05 05 08"
)
c_runCases NYX18ZQT1
e2e_summary nyx18_wrongcode12 "wrong-code"
