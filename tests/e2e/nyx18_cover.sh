#!/usr/bin/env bash
# Statements of ordinary C whose operands are computed values, run as
# whole programs on the simulator: sums, differences and bitwise results
# of two computed values of 2 and 3 bytes, relations of two computed
# bytes and 3-byte values, byte shifts by a computed count, elements at
# computed indexes, values loaded through computed pointers, steps in
# conditions and a word product of computed words, a float against an
# int, a string literal against null; products of a widened byte and a
# constant beside other computed operands, a 4-byte product plus a
# widened word, elements of 2-D arrays at two computed indexes read and
# written, elements of tables in program memory at a byte index; pointers
# read through pointers and members (a list walk), and pointer members of
# objects at fixed places given addresses and pointers; a string literal
# as a variable argument; elements of automatic arrays at computed
# indexes; rotates written with shifts; bit-field values; calls through
# tables of function pointers at computed indexes; pointers returned;
# 4-byte products in place at destinations that are not variables;
# quotients and remainders in place of automatics used as values.
# These take the general rows of the rule source (or, for the literal,
# the comparison folded away).  Each case runs under both stack models,
# plain and at -Og9, each image also after the assembler's optimizer; the
# bytes left in RAM are those C gives.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup

# Each case: name (with "/MODEL" when it runs under that stack model only,
# ":OPT" when only plain or at -Og9) | C text | simulator options | the
# dumps (joined by "|"); a "|" of the C text is written \x7c.
G="unsigned char b[10], i = 2, j = 3, k = 1, x;\n"
# Two computed words: both operands widened, and a difference.
WORDS="${G}unsigned char uc = 200, ud = 100;\nint si = -6, r1, r2, r3, r4;\nvoid main(void) { r1 = uc + ud; r2 = (i + 1) \& (j + 2); r3 = (i + 1000) - (j + 2); r4 = (si << 1) - (si >> 1); }"
# Two computed 3-byte values under each operator, signed and unsigned.
TRI="__uint24 a = 0x123456, c = 0x010101, r1, r2, r3, r4, r5;\n__int24 s = -5, q = 7, r6;\nvoid main(void) { r1 = (a + 1) + (c + 2); r2 = (a + 1) - (c + 2); r3 = (a + 1) \& (c + 2); r4 = (a + 1) \x7c (c + 2); r5 = (a + 1) ^ (c + 2); r6 = (s - 1) - (q + 1); }"
# Relations of two computed bytes (a signed pair whose unsigned order
# differs) and of two computed 3-byte values; > and <= come swapped.
BCMP="${G}unsigned char y[8];\nsigned char sa = -5, sb = 3;\nvoid main(void) {\n if ((unsigned char)(i + 1) == (unsigned char)(j \x7c 1)) y[0] = 1; else y[0] = 2;\n if ((unsigned char)(i + 1) != (unsigned char)(j \x7c 4)) y[1] = 1; else y[1] = 2;\n if ((unsigned char)(i + 200) < (unsigned char)(j \x7c 4)) y[2] = 1; else y[2] = 2;\n if ((unsigned char)(i + 1) >= (unsigned char)(j \x7c 4)) y[3] = 1; else y[3] = 2;\n if ((signed char)(sa + 1) < (signed char)(sb \x7c 1)) y[4] = 1; else y[4] = 2;\n if ((signed char)(sa - 100) >= (signed char)(sb \x7c 1)) y[5] = 1; else y[5] = 2;\n if ((signed char)(sb \x7c 1) > (signed char)(sa + 1)) y[6] = 1; else y[6] = 2;\n if ((signed char)(sb \x7c 1) <= (signed char)(sa + 1)) y[7] = 1; else y[7] = 2;\n}"
TCMP="__uint24 a = 0x123456, c = 0x010101;\n__int24 s = -5, q = 7;\nunsigned char y[6];\nvoid main(void) {\n if (s + 1 < q + 2) y[0] = 1; else y[0] = 2;\n if (s + 1 >= q - 20) y[1] = 1; else y[1] = 2;\n if (a + 1 == c + 0x113356) y[2] = 1; else y[2] = 2;\n if (a + 1 != c + 0x113356) y[3] = 1; else y[3] = 2;\n if (a + 1 < c + 2) y[4] = 1; else y[4] = 2;\n if (q + 2 > s - 1) y[5] = 1; else y[5] = 2;\n}"
# A byte shifted by a computed count, left, right, and right with sign.
BSHIFT="${G}unsigned char t = 200, x1, x2;\nsigned char sa = -5, x3;\nvoid main(void) { x1 = (unsigned char)(t >> (k + 1)); x2 = (unsigned char)((unsigned char)(t + 1) << (k + 2)); x3 = (signed char)(sa >> (k + 1)); }"
# Elements at computed indexes, through a pointer, and a long loaded
# through an element of a local pointer array (plain only: at -Og9 the
# pointers are of 1 byte, whose computed forms have no row yet).
INDEX="${G}unsigned char v[4] = {1, 2, 3, 4}, *p = v, r3, r4;\nint iv[4] = {10, 20, 30, 40}, r5;\nvoid main(void) { b[7] = 5; x = b[9 - i]; r3 = v[j - 2]; r4 = p[1]; r5 = iv[j - 1]; }"
PARR="long g = 5, r;\nvoid main(void) { long l = 2; long *tt[2] = { \&g, \&l }; r = *tt[0] + *tt[1]; }"
# Steps in conditions; a float against an int; a string literal against
# null (never equal).
STEPS="${G}unsigned char q[3] = {2, 3, 4}, *p = q, y, z = 20;\nvoid main(void) { if (*(p++) != 2) y = 1; else y = 2; if (++z > 20) x = 1; }"
# A step of a signed and of an unsigned byte compared as it is taken, and
# a word product of two computed words.
LOOPS="signed char sn = 2;\nunsigned char u = 1, c1, c2;\nint wa = 7, wb = 9, wp;\nvoid main(void) { while (sn-- > 0) c1++; while (u++ < 3) c2++; wp = (wa + 1) * (wb - 2); }"
# A signed byte widened to unsigned int against a computed 0: no longer
# ordered as the byte, so the relation stays unsigned.
SIGNW="signed char g0 = -7;\nsigned char *gq = \&g0;\nunsigned int r;\nstatic void f(void) { char l1; l1 = 2; r = (((unsigned int)(*gq)) > (!l1)) ? 104 : 340; }\nvoid main(void) { f(); }"
FLT="float f = 3.0;\nint fa = 3, r1, r2;\nvoid main(void) { r1 = (f == fa) + 41; r2 = (\"abc\" == (void *)0) + 42; }"
# Products the multiplier forms (a byte widened, times a constant below
# 256 or below 0x10000) added to computed and widened operands, at 2, 3
# and 4 bytes, from fixed places and from parameters and automatics (on
# the stack under the reentrant model).
MULB="unsigned int ui = 1000, w = 10, r1, r4, r5;\nunsigned char uc = 7, h = 4, c = '5', x = 3, t = 9, g = 200;\nint r2; unsigned long l1, l2, l3; __uint24 t1, t2;\nvoid f(unsigned char p, unsigned char q) { unsigned char a = p; r5 = (unsigned int)a * 7 + q; l2 = (unsigned long)a * 250 + (unsigned long)q * 3; l3 = (unsigned long)q * 65535 + (unsigned long)a * 4097; t2 = (__uint24)a * 60001; }\nvoid main(void) { r1 = ui * 3 + uc; r2 = h * 10 + (c - '0'); w = w * 3 + x; r4 = (unsigned int)t * 3; l1 = (unsigned long)g * 300; t1 = (__uint24)t * 200; f(201, 53); }"
# A 4-byte product (a runtime call) plus a widened word.
MULL="unsigned long ul = 100000, r1, r2; unsigned int ui = 7; long sl = -5, r3; int si = -3;\nvoid main(void) { r1 = ul * 3 + ui; r2 = ui + ul * 3; r3 = sl * 3 + si; }"
# Elements of 2-D arrays at two computed indexes, read and written, of
# bytes, words, 3- and 4-byte integers, at fixed and at stack indexes.
TWOD="unsigned char m[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}, i = 2, j = 3, r1;\nint A[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, -12}, {13, 14, 15, 16}}, r2;\nvoid main(void) { r1 = m[i][j]; r2 = A[i][j] + A[j][i]; m[i - 1][j - 1] = r1 + 1; A[j][i - 1] = -300; }"
# The same at indexes that are parameters (plain only: at -Og9 the
# compiled model's byte parameter times the row size is a runtime call,
# whose value as an address sum has no row yet).
TWODP="unsigned char m[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}, {13, 14, 15, 16}}, i = 2, j = 3, r1, r3, r5;\nint A[4][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, -12}, {13, 14, 15, 16}}, r2, r4;\nlong L[3][2] = {{1, 2}, {3, -4}, {5, 6}}, r6; __uint24 T[2][2];\nvoid f(unsigned char a, unsigned char b) { r3 = m[a][b]; r4 = A[a][b] + A[b][a]; r5 = m[a + 1][b - 1]; r6 = L[a - 1][b - 2]; m[a - 1][b - 1] = r3 + 1; A[b][a - 1] = -300; L[a - 2][b - 2] = 0x12345678; T[a - 2][b - 2] = 0xabcdef; }\nvoid main(void) { r1 = m[i][j]; r2 = A[i][j]; f(i, j); m[i][j] = 99; A[i][j] = r1; }"
# Two members of one bank-0 structure reached through a pointer whose
# one target the optimizer knows, compared: each through FSR0 in turn
# (a general row once read the second into FSR0 while the first's address
# was still wanted there).
MEMB="struct dts { char f0; unsigned char f1; unsigned char f2; __int24 f3; unsigned char f4; };\nstruct dts gs = {7, 50, 32, -7875164, 222};\nstruct dts *gp = \&gs;\nint r1, r2;\nvoid main(void) { r1 = (gp->f1 >= gp->f4); r2 = (gp->f4 >= gp->f1); }"
# Tables in program memory at a byte variable's index, plain and at -Og9
# (where the address sum of a small constant table is of 1 byte).
ROMT="const unsigned char tab[4] = {1, 1, 0, 1};\nconst unsigned char t2[6] = {10, 20, 30, 40, 50, 60};\nunsigned char i = 2, j = 3, k = 5, x, y, z;\nint s;\nvoid main(void) { x = tab[i]; y = tab[j]; z = t2[k]; s = tab[j] + t2[k] + t2[i]; }"
# Pointers read through pointers (of 2 bytes, of 1 at -Og9: the type the
# read was first built with was of 3), written through, and in a function
# that names only the outer pointer; through a parameter; member chains.
PTRPTR="struct T { int x; };\nstruct U { struct T *p; };\nstruct S { struct U *p; } s;\nstruct T t = {42};\nstruct U u;\nint x = 5, y = 6, *p = \&x, **pp = \&p, *q, r1, r2, r3, r4, r5, r6, r8;\nstatic void f(void) { r5 = **pp; }\nstatic int deref2(int **a) { return **a + 1; }\nvoid main(void) { q = *pp; r1 = *q; r2 = **pp; **pp = 9; r3 = (q == \&x); *pp = \&y; q = *pp; r4 = *q + x; f(); r6 = deref2(pp); u.p = \&t; s.p = \&u; r8 = s.p->p->x; s.p->p->x = 7; }"
# A list walked by its next members, and pointer members of objects at
# fixed places given addresses, null and other pointers (RAM and program
# memory targets), read back through.
LIST="struct N { struct N *next; int v; } n[3], *p;\nstruct S { int *ip; struct S *s; } s1, s2;\nstruct C { const char *cp; } c1, c2;\nint x = 5, y = 6, *q = \&y, r1, r2, r3, r4, r5, r6;\nconst char tab[3] = {7, 8, 9};\nchar buf[2] = {3, 4};\nunsigned char cnt;\nvoid main(void) {\n n[0].next = \&n[1]; n[1].next = \&n[2]; n[2].next = 0; n[2].v = 77;\n s1.ip = \&x; s1.s = \&s2; s2.ip = q; c1.cp = \&tab[1]; c2.cp = buf;\n p = \&n[0]; p = p->next; p = p->next; r1 = p->v;\n for (p = \&n[0]; p; p = p->next) cnt++;\n r2 = *s1.ip + *s1.s->ip; r3 = c1.cp[1] + *c2.cp; r4 = (n[2].next == 0); r5 = (s1.s->s == 0); r6 = n[0].next->next->v;\n}"
# Elements of automatic arrays (on the software stack under the reentrant
# model) at computed indexes, a call's value among them, as arguments of a
# call (pushed between the two addresses), read and written.
STKIDX="unsigned char k = 1, j = 2;\nint r1, r2, r3, r4;\nstatic int id(int a) { return a; }\nstatic int sum2(int a, int b) { return a - b; }\nstatic void f(unsigned char n) { int la[4]; char lc[3]; long ll[2]; la[0] = 10; la[1] = 20; la[2] = 30; la[3] = 40; lc[0] = 5; lc[1] = 6; lc[2] = 7; ll[0] = 100000; ll[1] = -3;\n r1 = la[4 - k]; r2 = sum2(la[4 - k], la[4 - j]); r3 = la[id(2)] + lc[n - 1]; la[3 - k] = 99; r4 = la[2] + (int)ll[n - 1]; }\nvoid main(void) { f(2); }"
# Rotates written with shifts (in place, at fixed places and, under the
# reentrant model, on the stack), left and right, of 1 to 4 bytes, and a
# rotate by a variable count (shifts the optimiser leaves as they are).
ROT="unsigned char b = 0x81, b2 = 0x96, n = 3;\nunsigned int w = 0x1234, w2 = 0x8001, v = 0x8001, r0, r1;\n__uint24 t = 0x800001, t2 = 0x123456;\nunsigned long l = 0x80000001, l2 = 0x12345678, r2;\nunsigned char r3;\n__uint24 r4;\nstatic void f(unsigned int a, unsigned long c, unsigned char d, __uint24 e) { unsigned int x = a; unsigned long y = c; unsigned char z = d; __uint24 q = e;\n x = (x << 5) \x7c (x >> 11); y = (y >> 12) \x7c (y << 20); z = (z >> 2) \x7c (z << 6); q = (q << 9) \x7c (q >> 15); r1 = x; r2 = y; r3 = z; r4 = q; }\nvoid main(void) {\n b = (b << 1) \x7c (b >> 7); b2 = (b2 >> 3) \x7c (b2 << 5); w = (w << 3) \x7c (w >> 13); w2 = (w2 >> 1) \x7c (w2 << 15);\n t = (t << 4) \x7c (t >> 20); t2 = (t2 >> 8) \x7c (t2 << 16); l = (l << 1) \x7c (l >> 31); l2 = (l2 >> 16) \x7c (l2 << 16);\n r0 = (v << n) \x7c (v >> (16 - n)); f(0x1234, 0x12345678, 0x96, 0x812345);\n}"
# Bit-field values (fields at offsets 0 and above, in a second byte, of a
# static structure in a function) in byte and word contexts, added to a
# byte in place.
BITF="struct { unsigned f : 3; unsigned g : 5; } s;\nstruct B { unsigned char pad; unsigned a : 2; unsigned b : 6; unsigned c : 7; } gb;\nunsigned char t = 10, u, t2 = 1, r4, r6;\nint r1, r2, r3, r5;\nstatic void f(void) { static struct B lb; lb.a = 3; lb.b = 40; lb.c = 100; r5 = lb.b + lb.c; r6 = lb.a; }\nvoid main(void) {\n s.f = 5; s.g = 27; t += s.g; u = s.f + s.g;\n gb.a = 2; gb.b = 63; gb.c = 77; r1 = gb.b + gb.c + gb.a; t2 -= gb.c; r2 = (gb.b << 2) \x7c gb.a; r3 = s.g * 3 + gb.a; r4 = gb.b ^ s.f; f();\n}"
# Calls through tables of function pointers at computed indexes: in RAM
# and in program memory, with a byte argument (in W under the compiled
# model), none, and (reentrant only: under the compiled model 1466 yet)
# two word arguments and a call's value among them.
FTAB="static unsigned char inc(unsigned char a) { return a + 1; }\nstatic unsigned char dec(unsigned char a) { return a - 1; }\nunsigned char (*bt[2])(unsigned char);\nstatic unsigned char cnt;\nstatic void s1(void) { cnt += 1; }\nstatic void s2(void) { cnt += 10; }\nvoid (*const vf[2])(void) = { s1, s2 };\nunsigned char i = 1, k = 0, c = 20, r3, r4, r6;\nvoid main(void) { bt[0] = inc; bt[1] = dec; r3 = bt[i](c); r4 = bt[k](c + 5); vf[i](); vf[k](); vf[i](); r6 = cnt; }"
FTABW="static int add(int a, int b) { return a + b; }\nstatic int sub(int a, int b) { return a - b; }\nstatic int (*const ops[2])(int, int) = { add, sub };\nunsigned char i = 1, k = 0;\nint r1, r2, r5;\nvoid main(void) { r1 = ops[i](50, 8); r2 = ops[k](50, 8) + 1; r5 = ops[k](ops[i](9, 2), 100); }"
# Pointers returned (of 1 byte at -Og9): a sum, a conditional, and a step
# after the value (under the reentrant model at -Og9 the value was in W
# before the step's code changed it), of byte and int pointers.
PRET="unsigned char buf[4] = {1, 2, 3, 4}, *gp = buf, k = 1;\nstatic unsigned char *f1(unsigned char *a) { return a + 1; }\nstatic unsigned char *f3(unsigned char *a) { return k ? a + 1 : a; }\nunsigned char r1, r4, r5;\nvoid main(void) { r1 = *f1(buf); r4 = *f3(buf + 2); k = 0; r5 = *f3(buf + 2); }"
PSTEP="unsigned char buf[4] = {1, 2, 3, 4}, *gp = buf;\nint ibuf[3] = {10, 20, 30}, *ip = ibuf + 2, r6, r7;\nstatic unsigned char *f2(void) { return gp++; }\nstatic int *g1(void) { return ip--; }\nunsigned char r2, r3;\nvoid main(void) { r2 = *f2(); r3 = *f2(); r6 = *g1(); r7 = *g1(); }"
# 4-byte products in place at destinations that are not plain variables:
# an element at a computed index, a member, an element through a
# parameter, and one whose index steps (that keeps the routine given the
# destination's address).
LMULAS="unsigned long arr[3] = {1, 2, 3}, b = 5, r1, r2, r3;\nstruct S { long m; } s = {-7};\nlong lr;\nunsigned char i = 1;\nstatic void f(unsigned long *p) { p[1] *= b; }\nvoid main(void) { arr[i] *= b; r1 = arr[1]; s.m *= 3; lr = s.m; arr[i++] *= 2; r2 = arr[1]; f(arr); r3 = arr[1]; }"
# Quotients and remainders in place of automatics (a runtime call's value
# stored to the stack under the reentrant model) used as values: assigned
# on, as a condition, as arguments of a call between other arguments.
DIVAS="unsigned int w = 7, r2; int r3, r4, r5; unsigned long r1; __uint24 r6;\nunsigned char ga0[2] = {3, 5}, gi0 = 1, f2 = 9; int g9 = 2;\nstatic int sum3(int a, int b, int c) { return a - b + c; }\nstatic __uint24 id3(__uint24 v) { return v; }\nstatic void f(void) { unsigned short s0; __uint24 s1; int s2; unsigned int s5; unsigned long s4;\n r2 = (s0 = ((unsigned short)32767L), s0 %= ((unsigned short)0x6967L));\n if (!(s1 = ((__uint24)5120757L), s1 /= (ga0[gi0] \x7c ((unsigned short)14L)))) r1 = 24; else r1 = s1;\n r3 = (s2 = (-0x5E8D), s2 /= (f2 - g9));\n r4 = sum3(100, (s0 = 1000, s0 /= w), 5); r5 = sum3((s0 = 999, s0 %= w), 3, (s5 = 50, s5 /= w)) + s0 + s5;\n r6 = id3((s1 = 0x123456, s1 /= w)) + (s4 = 100000, s4 %= w); }\nvoid main(void) { f(); }"
cases=(
  "divplace|$DIVAS|--dump=_r1:4 --dump=_r2:2 --dump=_r3:2 --dump=_r4:2 --dump=_r5:2 --dump=_r6:3|_r1 = 87 35 05 00|_r2 = 98 16|_r3 = 7f f2|_r4 = db ff|_r5 = 15 00|_r6 = c8 99 02"
  "lmulplace|$LMULAS|--dump=_r1:4 --dump=_r2:4 --dump=_r3:4 --dump=_lr:4 --dump=_i:1|_r1 = 0a 00 00 00|_r2 = 14 00 00 00|_r3 = 64 00 00 00|_lr = eb ff ff ff|_i = 02"
  "ptrret|$PRET|--dump=_r1:1 --dump=_r4:1 --dump=_r5:1|_r1 = 02|_r4 = 04|_r5 = 03"
  "ptrstep|$PSTEP|--dump=_r2:1 --dump=_r3:1 --dump=_r6:2 --dump=_r7:2|_r2 = 01|_r3 = 02|_r6 = 1e 00|_r7 = 14 00"
  "rotate|$ROT|--dump=_b:1 --dump=_b2:1 --dump=_w:2 --dump=_w2:2 --dump=_t:3 --dump=_t2:3 --dump=_l:4 --dump=_l2:4 --dump=_r0:2 --dump=_r1:2 --dump=_r2:4 --dump=_r3:1 --dump=_r4:3|_b = 03|_b2 = d2|_w = a0 91|_w2 = 00 c0|_t = 18 00 00|_t2 = 34 12 56|_l = 03 00 00 00|_l2 = 34 12 78 56|_r0 = 0c 00|_r1 = 82 46|_r2 = 45 23 81 67|_r3 = a5|_r4 = 02 8b 46"
  "bitfield|$BITF|--dump=_t:1 --dump=_u:1 --dump=_r1:2 --dump=_t2:1 --dump=_r2:2 --dump=_r3:2 --dump=_r4:1 --dump=_r5:2 --dump=_r6:1|_t = 25|_u = 20|_r1 = 8e 00|_t2 = b4|_r2 = fe 00|_r3 = 53 00|_r4 = 3a|_r5 = 8c 00|_r6 = 03"
  "fntable|$FTAB|--dump=_r3:1 --dump=_r4:1 --dump=_r6:1|_r3 = 13|_r4 = 1a|_r6 = 15"
  "fntablew/reentrant|$FTABW|--dump=_r1:2 --dump=_r2:2 --dump=_r5:2|_r1 = 2a 00|_r2 = 3b 00|_r5 = 6b 00"
  "stkindex|$STKIDX|--dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:2|_r1 = 28 00|_r2 = 0a 00|_r3 = 24 00|_r4 = 60 00"
  "ptrptr|$PTRPTR|--dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:2 --dump=_r5:2 --dump=_r6:2 --dump=_r8:2 --dump=_t:2 --dump=_x:2|_r1 = 05 00|_r2 = 05 00|_r3 = 01 00|_r4 = 0f 00|_r5 = 06 00|_r6 = 07 00|_r8 = 2a 00|_t = 07 00|_x = 09 00"
  "list|$LIST|--dump=_r1:2 --dump=_cnt:1 --dump=_r2:2 --dump=_r3:2 --dump=_r4:2 --dump=_r5:2 --dump=_r6:2|_r1 = 4d 00|_cnt = 03|_r2 = 0b 00|_r3 = 0c 00|_r4 = 01 00|_r5 = 01 00|_r6 = 4d 00"
  "romtab|$ROMT|--dump=_x:1 --dump=_y:1 --dump=_z:1 --dump=_s:2|_x = 00|_y = 01|_z = 3c|_s = 5b 00"
  "members|$MEMB|--dump=_r1:2 --dump=_r2:2|_r1 = 00 00|_r2 = 01 00"
  "mulbyte|$MULB|--dump=_r1:2 --dump=_r2:2 --dump=_w:2 --dump=_r4:2 --dump=_l1:4 --dump=_t1:3 --dump=_r5:2 --dump=_l2:4 --dump=_l3:4 --dump=_t2:3|_r1 = bf 0b|_r2 = 2d 00|_w = 21 00|_r4 = 1b 00|_l1 = 60 ea 00 00|_t1 = 08 07 00|_r5 = b4 05|_l2 = e9 c4 00 00|_l3 = 94 90 41 00|_t2 = 29 06 b8"
  "mullong|$MULL|--dump=_r1:4 --dump=_r2:4 --dump=_r3:4|_r1 = e7 93 04 00|_r2 = e7 93 04 00|_r3 = ee ff ff ff"
  "twodim|$TWOD|--dump=_r1:1 --dump=_r2:2 --dump=_m:16 --dump=_A:32|_r1 = 0c|_r2 = 03 00|_m = 01 02 03 04 05 06 0d 08 09 0a 0b 0c 0d 0e 0f 10|_A = 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 09 00 0a 00 0b 00 f4 ff 0d 00 d4 fe 0f 00 10 00"
  "twodimp:|$TWODP|--dump=_r1:1 --dump=_r2:2 --dump=_r3:1 --dump=_r4:2 --dump=_r5:1 --dump=_r6:4 --dump=_m:16 --dump=_A:32 --dump=_L:8 --dump=_T:6|_r1 = 0c|_r2 = f4 ff|_r3 = 0c|_r4 = 03 00|_r5 = 0f|_r6 = fc ff ff ff|_m = 01 02 03 04 05 06 0d 08 09 0a 0b 63 0d 0e 0f 10|_A = 01 00 02 00 03 00 04 00 05 00 06 00 07 00 08 00 09 00 0a 00 0b 00 0c 00 0d 00 d4 fe 0f 00 10 00|_L = 01 00 00 00 78 56 34 12|_T = 00 00 00 ef cd ab"
  "words|$WORDS|--dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:2|_r1 = 2c 01|_r2 = 01 00|_r3 = e5 03|_r4 = f7 ff"
  "tri|$TRI|--dump=_r1:3 --dump=_r2:3 --dump=_r3:3 --dump=_r4:3 --dump=_r5:3 --dump=_r6:3|_r1 = 5a 35 13|_r2 = 54 33 11|_r3 = 03 00 00|_r4 = 57 35 13|_r5 = 54 35 13|_r6 = f2 ff ff"
  "bcmp|$BCMP|--dump=_y:8|_y = 01 01 02 02 01 02 01 02"
  "tcmp|$TCMP|--dump=_y:6|_y = 01 01 01 02 02 01"
  "bshift|$BSHIFT|--dump=_x1:1 --dump=_x2:1 --dump=_x3:1|_x1 = 32|_x2 = 48|_x3 = fe"
  "index:|$INDEX|--dump=_x:1 --dump=_r3:1 --dump=_r4:1 --dump=_r5:2|_x = 05|_r3 = 02|_r4 = 02|_r5 = 1e 00"
  "ptrarray:|$PARR|--dump=_r:4|_r = 07 00 00 00"
  "steps|$STEPS|--dump=_y:1 --dump=_x:1 --dump=_z:1|_y = 02|_x = 01|_z = 15"
  "loops|$LOOPS|--dump=_c1:1 --dump=_c2:1 --dump=_wp:2 --dump=_sn:1 --dump=_u:1|_c1 = 02|_c2 = 02|_wp = 38 00|_sn = ff|_u = 04"
  "signwide|$SIGNW|--dump=_r:2|_r = 68 00"
  "float|$FLT|--dump=_r1:2 --dump=_r2:2|_r1 = 2a 00|_r2 = 2a 00"
)
# The float comparison and the product call the staged runtime library.
c_libs="$ORVIK_STAGE/nyx/lib/c90/nyx18-intlib-mrb-d24-f24-sz.lpp"
c_runCases NYX18ZQT1

# A string literal as a variable argument is its first character's
# address: read back as an unsigned int, it is the literal's address (the
# first object of the small constants, after their leading zero byte).
VASTR="#include <stdarg.h>\nint r3;\nunsigned int u;\nstatic int f1(int n, ...) { va_list ap; va_start(ap, n); u = va_arg(ap, unsigned int); va_end(ap); return n; }\nvoid main(void) { r3 = f1(44, \"abc\"); }"
for model in compiled reentrant; do
  for opt in "" -Og9; do
    c_run NYX18ZQT1 vastr "$VASTR" "--stack=$model" ${opt:+"$opt"} --- --dump=_u:2 --dump=_r3:2
    a=$(sed -n 's/^\([0-9A-Fa-f]*\) __smallconst$/\1/p' "$tmp/c_vastr/plain.sym")
    a=$((16#${a:-0} + 1))
    got=$(printf '%s\n' "$c_out" | grep -v '^stop ' | paste -sd '|')
    check "vastr ($model$opt)" "0|$(printf '_u = %02x %02x' $((a & 255)) $((a >> 8)))|_r3 = 2c 00" "$st|$got"
  done
done
e2e_summary nyx18_cover "computed-operand"
