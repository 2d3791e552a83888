#!/usr/bin/env bash
# Calls through function pointers that are members of structures (at
# offset 0 and above, of a named object and of an element at a computed
# index) and through a function's own pointer parameter (two targets, which
# share one parameter block); bit-fields of an automatic structure and of
# a structure parameter (on the software stack under the reentrant
# model) stored, changed in place and read; elements of automatic arrays
# at computed indexes (1-byte addresses at -Og9 under the compiled
# model); products of a byte parameter (in W under the compiled model)
# and a constant; values of 1 to 4 bytes and structure members read
# through pointers that reach program memory and RAM; a negative
# constant stored to 3-bit fields; run as whole programs on the
# simulator.  Each case runs under both stack models, plain and at -Og9,
# each image also after the assembler's optimizer; the bytes left in RAM
# are those C gives.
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
# Indexes summed from a global, parameters and constants, read and
# changed in place, of bytes, words and longs.
IDX="unsigned char a = 1, arr[5] = {10, 20, 30, 40, 50};\nint r1, r2, r3; long r4;\nstatic int f(unsigned char n, unsigned char q) { unsigned char tab[4]; int w[4]; long l[3]; tab[0] = 1; tab[1] = 2; tab[2] = 3; tab[3] = 4; w[0] = 100; w[1] = 200; w[2] = 300; w[3] = -400; l[0] = 7; l[1] = 70000; l[2] = -9;\n tab[a + 1] += 5; r2 = w[n + q] + w[a + 1]; r4 = l[n - q + 1] + l[a]; return tab[a + 1] + tab[n + q] + tab[n - q + 1]; }\nstatic unsigned char g(unsigned char *b, unsigned char n, unsigned char q) { return b[n + q]; }\nvoid main(void) { r1 = f(2, 1); r3 = g(arr, 1, 3); }"
# A byte times constants below and above 256 (the product of 2 bytes and
# one widened to 4), alone and in a sum.
MULW="unsigned int x1, x2, x3; unsigned long x4; unsigned char g = 9;\nstatic void f(unsigned char k) { x1 = k * 4099u; x2 = k * 300 + k; x3 = k * 7; x4 = k * 4099u; }\nvoid main(void) { f(g); }"
# Through pointers that take constant tables and RAM objects: an int,
# a long at an index, and the members of a structure of each kind (under
# the compiled model plain only: at -Og9 the 2-byte pointer's element at
# an offset and a member read through it have no row yet); an int and a
# long through the pointer itself.
MIXP="const int ci[3] = {1000, -2, 3};\nint ri[3] = {7000, 8, 9};\nconst long cl[2] = {100000, -5};\nlong rl[2] = {-7, 12345678};\nstruct S { int w; long l; unsigned char c; };\nconst struct S cs = {300, 70000, 9};\nstruct S rs = {-300, -70000, 19};\nint r1, r2; long r3, r4; int r5, r6; long r7, r8; unsigned char r9, r10;\nstatic int rdw(const int *p) { return *p; }\nstatic long rdl(const long *p) { return p[1]; }\nstatic int mw(const struct S *p) { return p->w; }\nstatic long ml(const struct S *p) { return p->l; }\nstatic unsigned char mc(const struct S *p) { return p->c; }\nvoid main(void) { r1 = rdw(ci); r2 = rdw(ri + 1); r3 = rdl(cl); r4 = rdl(rl); r5 = mw(\&cs); r6 = mw(\&rs); r7 = ml(\&cs); r8 = ml(\&rs); r9 = mc(\&cs); r10 = mc(\&rs); }"
MIXW="const int ci[3] = {1000, -2, 3};\nint ri[3] = {7000, 8, 9};\nconst long cl[2] = {100000, -5};\nlong rl[2] = {-7, 12345678};\nint r1, r2; long r3, r4;\nstatic int rdw(const int *p) { return *p; }\nstatic long rdl(const long *p) { return *p; }\nvoid main(void) { r1 = rdw(ci); r2 = rdw(ri + 1); r3 = rdl(cl + 1); r4 = rdl(rl); }"
cases=(
  "fnptr|$FPTR|--dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:2 --dump=_r5:1 --dump=_r6:1|_r1 = 07 00|_r2 = 7a 00|_r3 = 76 00|_r4 = 0b 00|_r5 = 08|_r6 = 07"
  "index|$IDX|--dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:4|_r1 = 14 00|_r2 = 9c ff|_r3 = 32 00|_r4 = 67 11 01 00"
  "mulbyte|$MULW|--dump=_x1:2 --dump=_x2:2 --dump=_x3:2 --dump=_x4:4|_x1 = 1b 90|_x2 = 95 0a|_x3 = 3f 00|_x4 = 1b 90 00 00"
  "mixptr/reentrant|$MIXP|--dump=_r1:2 --dump=_r2:2 --dump=_r3:4 --dump=_r4:4 --dump=_r5:2 --dump=_r6:2 --dump=_r7:4 --dump=_r8:4 --dump=_r9:1 --dump=_r10:1|_r1 = e8 03|_r2 = 08 00|_r3 = fb ff ff ff|_r4 = 4e 61 bc 00|_r5 = 2c 01|_r6 = d4 fe|_r7 = 70 11 01 00|_r8 = 90 ee fe ff|_r9 = 09|_r10 = 13"
  "mixptr:/compiled|$MIXP|--dump=_r1:2 --dump=_r2:2 --dump=_r3:4 --dump=_r4:4 --dump=_r5:2 --dump=_r6:2 --dump=_r7:4 --dump=_r8:4 --dump=_r9:1 --dump=_r10:1|_r1 = e8 03|_r2 = 08 00|_r3 = fb ff ff ff|_r4 = 4e 61 bc 00|_r5 = 2c 01|_r6 = d4 fe|_r7 = 70 11 01 00|_r8 = 90 ee fe ff|_r9 = 09|_r10 = 13"
  "mixword|$MIXW|--dump=_r1:2 --dump=_r2:2 --dump=_r3:4 --dump=_r4:4|_r1 = e8 03|_r2 = 08 00|_r3 = fb ff ff ff|_r4 = f9 ff ff ff"
  "bitstack|$BITS|--dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:2 --dump=_r5:2 --dump=_r6:1 --dump=_r7:1 --dump=_r8:1|_r1 = 19 00|_r2 = 09 00|_r3 = 16 00|_r4 = 37 00|_r5 = 14 00|_r6 = 03|_r7 = 04|_r8 = 07"
)
# The automatic structure is assigned member by member: the possible
# use before assignment is reported as a warning.
c_quiet="748"
c_libs="$ORVIK_STAGE/nyx/lib/c90/nyx18-intlib-mrb-d24-f24-sz.lpp"
c_runCases NYX18ZQT1
# Bit-fields are unsigned (a signed one is made so, with a warning of the
# front end): -2 stored to a 3-bit field converts to 6, a constant
# changed by the store, which the code generator reports.
BFNEG="struct Q { signed a : 3; unsigned u : 3; unsigned v : 2; } q;\nint r1, r2, r3;\nvoid main(void) { q.v = 3; q.a = -2;\n q.u = -2; r1 = q.a; r2 = q.u; r3 = q.v; }"
c_quiet="762"
c_run NYX18ZQT1 bfneg "$BFNEG" --- --dump=_r1:2 --dump=_r2:2 --dump=_r3:2
check "bfneg" "0|_r1 = 06 00|_r2 = 06 00|_r3 = 03 00|762 762" \
  "$st|$(printf '%s\n' "$c_out" | grep -v '^stop ' | paste -sd '|')|$(msgnums "$tmp/c_bfneg/cg.out")"
e2e_summary nyx18_cover4 "computed-operand"
