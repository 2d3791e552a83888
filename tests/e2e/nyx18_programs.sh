#!/usr/bin/env bash
# Whole programs run: the C programs of bench/cg_size/ that loop over
# arrays indexed by variables (a CRC-16 over a buffer, an insertion sort
# through a pointer parameter, a fixed-point filter whose long arithmetic
# takes elements read through pointer parameters, a state machine over a
# switch whose cases share a block), a string copy and compare through
# pointers (from program memory, also through a pointer parameter, and
# from RAM; the compare's difference of two widened bytes keeps its
# borrow, as that of two signed bytes does), string literals (copied into
# RAM and measured through pointer parameters, compared with each other
# and with RAM, held in 2- and 3-byte pointers and read back, one the
# initialiser of a pointer), a table of array forms and
# one of elements at 2-byte indexes (signed and unsigned), of arrays
# across banks and of elements of 300 and 600 bytes, one of signed
# 4-byte shifts right in place (negative values), words widened and
# shifted by 8, the middle bytes of a shifted long, and byte pointers
# moved on by one over 300 bytes, elements at indexes on the
# software stack, bytes rotated and shifted both ways and combined, and
# byte elements at byte indexes (plus or minus a
# constant) as operands of arithmetic, shifts, widenings and relations,
# as arguments and return values, changed in place and stepped for their
# values, also at byte and int indexes on the software stack.  Each is compiled,
# assembled with and without the assembler's optimizer, linked and run on
# the simulator under each stack model it is listed for; the bytes it
# left in RAM are compared with those the same C gives on the host.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup
bench=$(cd "$(dirname "$0")/../../bench/cg_size" && pwd)

# Each case: name (with ":OPTION" for a code generator option, then
# "/MODEL" when it runs under that stack model only) | C text, or "@FILE" for a program of bench/cg_size | simulator options
# | the dumps (joined by "|"; "??" stands for any byte); a "|" of the C
# text is written \x7c.  Under the
# reentrant model locals and parameters are operands on the software
# stack: the CRC, the sort and "stkindex" (elements at stack indexes,
# through stack pointer parameters, of arrays on the stack, a[i + 1] =
# a[i], a stack array's address passed) and "intindex" (an int index on
# the stack) run under both models.
# Arrays of 1-, 2- and 4-byte integers in RAM and in program memory, at
# byte and word indexes held in variables (and at indexes the optimiser
# makes constant): read, written, and changed by compound assignments.
ARR="unsigned char b[8];\nunsigned int w[8];\nunsigned long l[4];\nconst unsigned char cb[8] = {1, 2, 3, 4, 5, 6, 7, 8};\nconst unsigned int cw[4] = {0x1111, 0x2222, 0x3333, 0x4444};\nconst unsigned long cl[3] = {0x01020304, 0x05060708, 0x090A0B0C};\nunsigned char i, j, x, y;\nunsigned int k, u, v;\nunsigned long m;\nvoid main(void) {\n  for (i = 0; i < 8; i++) {\n    b[i] = cb[i];\n    j = i & 3;\n    w[i] = cw[j];\n    b[i] += i;\n  }\n  j = 3;\n  w[j] += 0x0101;\n  x = b[j];\n  u = w[j];\n  j = 2;\n  l[j] = cl[j];\n  m = l[j];\n  k = 5;\n  b[k] = 0x55;\n  y = b[k];\n  v = w[k];\n  w[k] = u;\n  j = 3;\n  b[j] ^= 0xF0;\n  w[j] -= 0x0201;\n  k = 1;\n  l[k] = m;\n  u = cw[k];\n}"
# String literals through pointers of every size the literals and RAM give
# them (at -Og2 a pointer to literals alone is 1 byte, and a narrower
# pointer argument is widened to its parameter's size).
STRLIT="char a[8], b[8], c[8];\nunsigned char n, m, x3, y3, z2;\nint r1, r2, r3;\nconst char *p2;\nconst char *p3;\nconst char *gi = \"qr\";\nunsigned char k, w3, w4;\nvoid scopy(char *d, const char *s) {\n  while ((*d = *s) != 0) { d++; s++; }\n}\nunsigned char slen(const char *s) {\n  unsigned char k = 0;\n  while (*s != 0) { s++; k++; }\n  return k;\n}\nunsigned char at(const char *s) { return *s; }\nunsigned char g3(void) {\n  const char *q;\n  q = \"mn\";\n  if (k == 200) q = p3;\n  return *q;\n}\nint scmp(const char *s, const char *t) {\n  while (*s != 0 && *s == *t) { s++; t++; }\n  return (unsigned char)*s - (unsigned char)*t;\n}\nvoid main(void) {\n  scopy(a, \"hello\");\n  p2 = \"abc\";\n  scopy(b, p2);\n  scopy(c, a);\n  z2 = p2[2];\n  n = slen(\"world!\");\n  m = slen(p2);\n  r1 = scmp(\"help\", \"hello\");\n  r2 = scmp(a, \"hello\");\n  r3 = scmp(\"hello\", b);\n  p3 = \"xyz\";\n  w3 = at(p3 + 1);\n  w4 = g3();\n  x3 = *p3;\n  p3 += 2;\n  y3 = *p3;\n  k = *gi;\n}\nvoid f(void) { p3 = (const char *)0xFFFFFF; }"
# Byte elements at byte indexes (globals, then parameters on the stack
# under the reentrant model): at -Og9 the optimiser narrows an index plus
# a constant to a signed byte; ELEM4 has three elements in a statement.
ELEM1="unsigned char buf[8] = {10, 20, 30, 40, 250, 128, 7, 1};\nsigned char sb[4] = {-5, 3, -128, 127};\nunsigned char i, j, k, c, r[16];\nsigned char s;\nunsigned int w, w2, k2;\nint iw;\nvoid seti(void) { i = 1; j = 2; k = 4; c = 3; k2 = 5; s = -100; }\nvoid main(void) {\n  seti();\n  buf[i + 1] = buf[i] + 1;\n  r[0] = sb[i] < 0;\n  r[1] = sb[j] < 0;\n  w = (unsigned int)buf[i] << 8 \x7c buf[j];\n  r[2] = buf[k] + c;\n  r[3] = c - buf[k];\n  r[4] = buf[k] & buf[j];\n  r[5] = buf[k] ^ c;\n  r[6] = buf[k] << 2;\n  r[7] = buf[k] >> c;\n  r[8] = buf[i] < buf[j];\n  r[9] = sb[j] < sb[i];\n  iw = sb[j];\n  w2 = (unsigned int)buf[k] + buf[k + 1];\n  r[12] = buf[k] > c;\n  if (sb[k - 1] >= s) r[13] = 1;\n  if (sb[j] >= s) r[13] += 2;\n  if (buf[j + 1] != 40) r[13] += 4;\n  r[14] = buf[i] + buf[j];\n  r[15] = sb[i] > sb[i - 1];\n  buf[j - 1] += c;\n  buf[k] -= buf[i];\n  buf[k + 1] >>= 2;\n  sb[k - 1] >>= 1;\n  sb[0] >>= c;\n  buf[i + 5] <<= c;\n  buf[k2] \x7c= buf[j];\n  r[10] = buf[k2 + 1] \x7c c;\n  if (buf[i] == buf[j]) r[11] = 1; else r[11] = 2;\n}"
ELEM2="unsigned char buf[8] = {10, 20, 30, 40, 250, 128, 7, 1};\nsigned char sb[4] = {-5, 3, -128, 100};\nunsigned char i, j, k, c, r[16];\nsigned char s;\nunsigned int w, w2;\nint iw, iw2;\nlong l;\nunsigned char id(unsigned char x) { return x; }\nunsigned char at(void) { return buf[k]; }\nvoid seti(void) { i = 1; j = 2; k = 4; c = 3; s = -100; iw = 1000; iw2 = -7; w2 = 65535; }\nvoid main(void) {\n  seti();\n  r[0] = buf[i]++;\n  r[1] = --buf[j];\n  r[2] = buf[i] += c;\n  iw = iw - sb[j];\n  iw2 += sb[i];\n  w2 += buf[k];\n  r[3] = id(buf[k]) + 1;\n  r[4] = at();\n  r[5] = -buf[j];\n  r[6] = ~buf[k];\n  r[7] = !buf[i];\n  l = sb[j];\n  r[8] = buf[k] ? c : 9;\n  r[9] = 1 - buf[i];\n  r[10] = (buf[k] & 0x80) != 0;\n  if (buf[i] & 4) r[11] = 3;\n  w = buf[i] * 256 + buf[j];\n  r[12] = sb[3] > 5;\n  r[13] = sb[i] <= s;\n  r[14] = buf[k] >= 200;\n  r[15] = buf[j] * 3;\n  sb[i] = -sb[i];\n  sb[0] += s;\n  buf[5] = buf[j] << c;\n  buf[6] = buf[k] >> 1;\n  k = 0;\n  while (buf[k] != 0xfa) k++;\n}"
ELEM3="unsigned char buf[8] = {10, 20, 30, 40, 250, 128, 7, 1};\nsigned char sb[4] = {-5, 3, -128, 100};\nunsigned char c = 3, r[8];\nint iw;\nvoid f1(unsigned char x) { buf[x + 1] = buf[x] + 1; r[0] = buf[x] < buf[x + 1]; }\nvoid f2(unsigned char x) { r[1] = sb[x] < 0; iw = sb[x]; }\nvoid f3(unsigned char x) { buf[x] += buf[x + 2]; buf[x - 1] <<= c; }\nvoid f4(unsigned char x) { r[2] = c - buf[x]; r[3] = buf[x]++; r[4] = buf[x] > buf[x - 1]; }\nvoid f5(int x) { buf[x] = buf[x + 1] ^ c; r[5] = sb[x - 1] >= sb[x]; }\nvoid main(void) { f1(2); f2(2); f3(4); f4(5); f5(2); }"
ELEM4="unsigned char buf[8] = {10, 20, 30, 40, 250, 128, 7, 1};\nunsigned char i, j, k, r[8];\nvoid seti(void) { i = 1; j = 2; k = 4; }\nvoid main(void) {\n  seti();\n  buf[i + 2] = buf[j - 1] ^ buf[i];\n  buf[i] = buf[j] + buf[k];\n  buf[k + 1] = buf[j] - buf[i + 5];\n  r[0] = buf[i] == buf[k - 1];\n  r[1] = buf[j + 3] < buf[i + 3];\n  buf[0] += buf[k] + buf[j];\n}"
# Elements of 2, 3 and 4 bytes (words, longs, 3-byte integers and floats)
# at byte indexes held in variables and parameters, or a byte variable
# plus or minus a constant (arrays in bank 0, reached through 1-byte
# address sums): copied between elements, given call
# values, constants and variables, changed in place by values, variables
# and other elements, shifted by one and by larger counts (signed and
# unsigned), stepped, read into computed values, and compared with
# constants, variables, other elements and 0 ("\x7c" is the C text's bar,
# which would end the case's field).
ELEMW="unsigned int wb[8] = {0x1111, 0x2222, 0x8001, 0x4444, 0x5555, 0x6666, 0x7777, 0xF00F};\nint sw[4] = {-300, 1000, -2, 7};\nlong lb[4] = {0x12345678L, -0x1000L, 0x7F00FF01L, -5L};\nunsigned long ul[4] = {0x80000001UL, 3UL, 0xFFFFFFFEUL, 9UL};\n__int24 sl[4] = {0x123456, -2, 0x7FFFFF, 100};\nfloat fa[4] = {1.5, 2.0, -0.75, 3.25};\nfloat fx = 0.5, fy;\nunsigned char a0 = 0, a1 = 1, a2 = 2, a3 = 3, a4 = 4, a5 = 5, a6 = 6, a7 = 7;\nunsigned int w = 0x0F0F, rw[2];\nlong l = 0x01020304L, rl[4];\n__int24 m = -7, rm;\nunsigned char rc[4], n;\nunsigned int rv[4];\nlong g(long x) { return x + 1; }\nunsigned int gw(void) { return 0xABCD; }\nfloat gf(void) { return 3.5; }\nvoid cmps(unsigned char k) {\n  if (wb[a0] == 0x1111) rc[k] \x7c= 1;\n  if (wb[a1] == 0x2211) rc[k] \x7c= 2;\n  if (wb[a1] == 0x1122) rc[k] \x7c= 4;\n  if (wb[a0] != w) rc[k] \x7c= 8;\n  if (wb[a2] != wb[a7]) rc[k] \x7c= 16;\n  if (wb[a3] == wb[a3]) rc[k] \x7c= 32;\n  if (wb[a2] < w) rc[k] \x7c= 64;\n  if (wb[a0] >= w) rc[k] \x7c= 128;\n  if (sw[a0] < 0) rc[k + 1] \x7c= 1;\n  if (sw[a1] < 0) rc[k + 1] \x7c= 2;\n  if (sw[a3] >= 0) rc[k + 1] \x7c= 4;\n  if (sw[a2] >= 0) rc[k + 1] \x7c= 8;\n}\nvoid words(void) {\n  wb[a1] = wb[a2];\n  wb[a3] += wb[a2];\n  wb[a0] -= wb[a3];\n  wb[a4] &= wb[a7];\n  wb[a5] \x7c= wb[a7];\n  wb[a6] ^= wb[a7];\n  wb[a7] += w;\n  wb[a6] -= w;\n  wb[a5] ^= w;\n  wb[a4] \x7c= w;\n  wb[a3] &= w;\n  wb[a2] <<= 1;\n  wb[a1] >>= 1;\n  sw[a0] >>= 1;\n  sw[a2] >>= 1;\n  sw[a1] <<= 1;\n  rw[a0] = wb[a1] + wb[a2];\n  wb[a0] = gw();\n  wb[a1]--;\n  wb[a2]++;\n  w = wb[a3];\n}\nvoid longs(void) {\n  lb[a1] = g(5);\n  lb[a2] = lb[a3] << 1;\n  lb[a0]++;\n  lb[a3]--;\n  rl[a0] = lb[a2];\n  rl[a1] = lb[a1];\n  lb[a1] += lb[a2];\n  lb[a2] -= lb[a0];\n  lb[a3] &= lb[a2];\n  lb[a0] \x7c= l;\n  lb[a1] ^= l;\n  lb[a2] += l;\n  lb[a3] -= l;\n  lb[a0] &= l;\n  lb[a1] += 5;\n  lb[a2] = l + 1;\n  rl[a2] = lb[a0] + lb[a1];\n  l = lb[a3] + l;\n  lb[a0] >>= 1;\n  lb[a3] >>= 1;\n  ul[a0] >>= 1;\n  ul[a1] <<= 1;\n  lb[a3] <<= 1;\n  rl[a3] = wb[a1];\n  ul[a2] = sw[a0];\n}\nvoid tris(void) {\n  sl[a1] = sl[a0];\n  sl[a2] += m;\n  sl[a3]++;\n  sl[a0] = m;\n  rm = sl[a2];\n  sl[a1] -= 1;\n  sl[a3] ^= m;\n  sl[a2] = 5;\n  fa[a0] = fx;\n  fy = fa[a2];\n  fa[a1] = fa[a3];\n  fa[a2] = gf();\n  fa[a3] = 1.5;\n}\nvoid shifts(void) {\n  wb[a4] <<= 3;\n  wb[a5] >>= 4;\n  sw[a0] >>= 3;\n  sw[a1] <<= 2;\n  lb[a1] >>= 9;\n  lb[a2] >>= 5;\n  sl[a1] <<= 5;\n  sl[a2] >>= 2;\n  sl[a3] >>= 1;\n  sl[a0] <<= 1;\n}\nvoid par(unsigned char k) {\n  wb[k] += w;\n  lb[k] = lb[a0];\n  fa[k] = fx;\n  sl[k] = m;\n  if (wb[k] == w) rc[3] \x7c= 16;\n}\nvoid comp(void) {\n  for (n = 0; n < 4; n++) rv[n] = wb[n + 4];\n  wb[a1] = wb[a1 + 1];\n  lb[a0] = lb[a0 + 1];\n  fa[a0] = fa[a0 + 1];\n  sl[a2] = sl[a2 + 1];\n  wb[a7 - 1] = w;\n}\nvoid main(void) {\n  cmps(0);\n  words();\n  longs();\n  tris();\n  shifts();\n  cmps(2);\n  par(a2);\n  comp();\n}"
# The same for 4-byte floats (IEEE single): copies between elements and
# variables, a call value and a constant stored into elements.
ELEMF4="float fa[4] = {1.5, 2.0, -0.75, 3.25};\nfloat fx = 0.5, fy;\nunsigned char a0 = 0, a1 = 1, a2 = 2, a3 = 3;\nfloat gf(void) { return 3.5; }\nvoid main(void) {\n  fa[a0] = fx;\n  fy = fa[a2];\n  fa[a1] = fa[a3];\n  fa[a2] = gf();\n  fa[a3] = -6.125;\n}"
sorted=$(for i in $(seq 0 15); do printf '%02x 00 ' "$i"; done)
cases=(
  "arrays|$ARR|--dump=_b:8 --dump=_w:16 --dump=_l:16 --dump=_x:1 --dump=_y:1 --dump=_u:2 --dump=_v:2 --dump=_m:4|_b = 01 03 05 f7 09 55 0d 0f|_w = 11 11 22 22 33 33 44 43 11 11 45 45 33 33 44 44|_l = 00 00 00 00 0c 0b 0a 09 0c 0b 0a 09 00 00 00 00|_x = 07|_y = 55|_u = 22 22|_v = 22 22|_m = 0c 0b 0a 09"
  "index2/compiled|unsigned char b[300];\nunsigned int w[200];\nunsigned long l[70], lv;\nconst unsigned char cb[300] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};\nstruct S { unsigned char d[300]; } s[3];\nstruct T { unsigned char e[600]; } t[2];\nunsigned int k, m, n, p, u, v;\nint j, h;\nunsigned char x, y, z, q, i, g, r[4];\nvoid seti(void) { k = 280; j = 290; m = 150; h = 151; n = 60; p = 6; i = 2; g = 1; }\nvoid main(void) {\n  seti();\n  b[k] = 0x5A;\n  x = b[k];\n  b[j] = 0xA5;\n  y = b[j];\n  b[k] += 2;\n  w[m] = 0x1234;\n  u = w[m];\n  w[h] = 0x4321;\n  v = w[h];\n  l[n] = 0x11223344UL;\n  lv = l[n];\n  z = cb[p];\n  q = cb[h];\n  s[i].d[5] = 3;\n  r[0] = s[i].d[5];\n  s[g].d[299] = 9;\n  r[1] = s[g].d[299];\n  t[g].e[599] = 0x77;\n  r[2] = t[g].e[599];\n  r[3] = b[280];\n}|--dump=_x:1 --dump=_y:1 --dump=_z:1 --dump=_q:1 --dump=_r:4 --dump=_u:2 --dump=_v:2 --dump=_lv:4|_x = 5a|_y = a5|_z = 07|_q = 00|_r = 03 09 77 5c|_u = 34 12|_v = 21 43|_lv = 44 33 22 11"
  "ptrdiff1:-Og2|unsigned char b[4];\nunsigned char *p, *q;\nint d, e;\nvoid main(void) {\n p = &b[0];\n q = &b[3];\n d = q - p;\n e = p - q;\n}|--dump=_d:2 --dump=_e:2 --dump=_p:1|_d = 03 00|_e = fd ff|_p = ??"
  "strcmp|unsigned char a[4] = {1, 2, 3, 0}, b[4] = {1, 2, 4, 0};\nunsigned char *s, *t;\nunsigned char n, r[2];\nvoid sets(void) { s = &a[0]; t = &b[0]; }\nvoid sett(void) { s = &b[0]; t = &a[0]; }\nvoid main(void) {\n sets();\n while (*s != 0 && *s == *t) { s++; t++; n++; }\n if (*s != *t) r[0] = 1;\n if (*s == *t) r[1] = 1;\n}|--dump=_n:1 --dump=_r:2|_n = 02|_r = 01 00"
  "strcopy/compiled|const char src[6] = {'h', 'e', 'l', 'l', 'o', 0};\nchar a[8], b[8];\nchar *cd;\nconst char *cs;\nint r1, r2, r3, r4, r5;\nunsigned char x = 3, y = 250;\nvoid rcopy(char *d, const char *s) {\n  while ((*d = *s) != 0) { d++; s++; }\n}\nint scmp(const char *s, const char *t) {\n  while (*s != 0 && *s == *t) { s++; t++; }\n  return (unsigned char)*s - (unsigned char)*t;\n}\nvoid main(void) {\n  cd = a;\n  cs = src;\n  while ((*cd = *cs) != 0) { cd++; cs++; }\n  rcopy(b, a);\n  b[3] = 'p';\n  b[4] = 0;\n  r1 = scmp(a, b);\n  r2 = scmp(a, a);\n  r4 = scmp(b, a);\n  r3 = x - y;\n  r5 = y - x;\n}|--dump=_a:8 --dump=_b:8 --dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:2 --dump=_r5:2|_a = 68 65 6c 6c 6f 00 00 00|_b = 68 65 6c 70 00 00 00 00|_r1 = fc ff|_r2 = 00 00|_r3 = 09 ff|_r4 = 04 00|_r5 = f7 00"
  "sxdiff|signed char a = 100, b = -100, c = -128, d = 127; int r1, r2, r3, r4;\nvoid main(void) {\n r1 = a - b; r2 = b - a; r3 = c - d; r4 = d - d;\n}|--dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:2|_r1 = c8 00|_r2 = 38 ff|_r3 = 01 ff|_r4 = 00 00"
  "romparam/compiled|const char src[6] = {'h', 'e', 'l', 'l', 'o', 0};\nchar a[8];\nunsigned char n;\nconst char *keep;\nvoid scopy(char *d, const char *s) {\n  while ((*d = *s) != 0) { d++; s++; n++; }\n  keep = s;\n}\nvoid main(void) {\n  scopy(a, src);\n}|--dump=_a:8 --dump=_n:1|_a = 68 65 6c 6c 6f 00 00 00|_n = 05"
  "strlit|$STRLIT|--dump=_a:8 --dump=_b:8 --dump=_c:8 --dump=_n:1 --dump=_m:1 --dump=_z2:1 --dump=_x3:1 --dump=_y3:1 --dump=_w3:1 --dump=_w4:1 --dump=_k:1 --dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_p3:3|_a = 68 65 6c 6c 6f 00 00 00|_b = 61 62 63 00 00 00 00 00|_c = 68 65 6c 6c 6f 00 00 00|_n = 06|_m = 03|_z2 = 63|_x3 = 78|_y3 = 7a|_w3 = 79|_w4 = 6d|_k = 71|_r1 = 04 00|_r2 = 00 00|_r3 = 07 00|_p3 = ?? ?? 00"
  "strlit1:-Og2|$STRLIT|--dump=_a:8 --dump=_b:8 --dump=_c:8 --dump=_n:1 --dump=_m:1 --dump=_z2:1 --dump=_x3:1 --dump=_y3:1 --dump=_w3:1 --dump=_w4:1 --dump=_k:1 --dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_p3:3|_a = 68 65 6c 6c 6f 00 00 00|_b = 61 62 63 00 00 00 00 00|_c = 68 65 6c 6c 6f 00 00 00|_n = 06|_m = 03|_z2 = 63|_x3 = 78|_y3 = 7a|_w3 = 79|_w4 = 6d|_k = 71|_r1 = 04 00|_r2 = 00 00|_r3 = 07 00|_p3 = ?? ?? 00"
  "elemw|$ELEMW|--dump=_wb:16 --dump=_sw:8 --dump=_lb:16 --dump=_ul:16 --dump=_sl:12 --dump=_fa:12 --dump=_fy:3 --dump=_rw:4 --dump=_rl:16 --dump=_rm:3 --dump=_w:2 --dump=_l:4 --dump=_rc:4 --dump=_rv:8|_wb = cd ab 08 04 08 04 05 04 78 f8 96 0f 05 04 1e ff|_sw = ed ff 40 1f ff ff 07 00|_lb = fe 7e ff ff fe 7e ff ff 82 01 81 00 74 a6 c9 ec|_ul = 00 00 00 40 06 00 00 00 6a ff ff ff 09 00 00 00|_sl = f2 ff ff a0 8a 46 ce ff ff ce ff ff|_fa = 00 50 40 00 50 40 00 00 3f 00 c0 3f|_fy = 00 40 bf|_rw = 02 40 00 00|_rl = f6 ff ff ff 06 00 00 00 01 00 00 00 ff 3f 00 00|_rm = f8 ff 7f|_w = 05 04|_l = 78 a9 cb ed|_rc = b9 05 f8 05|_rv = 78 f8 96 0f 69 78 1e ff"
  "elemf4:-MIEEE_FLT|$ELEMF4|--dump=_fa:16 --dump=_fy:4|_fa = 00 00 00 3f 00 00 50 40 00 00 60 40 00 00 c4 c0|_fy = 00 00 40 bf"
  "crc16|@crc16.c|--dump=_crc:2|_crc = 6b 57"
  "isort|@isort.c|--dump=_a:32|_a = ${sorted% }"
  "stkindex|unsigned char gb[6] = {5, 6, 7, 8, 9, 10}, r[6];\nunsigned int gw[4], rw[6];\nunsigned int sum(unsigned int *w, unsigned char n) {\n  unsigned char i;\n  unsigned int s = 0;\n  for (i = 0; i < n; i++) s += w[i];\n  return s;\n}\nvoid put(unsigned char *p, unsigned int *q, unsigned char n) {\n  unsigned char i, t;\n  for (i = 0; i < n; i++) {\n    p[i] = i + 1;\n    q[i] = i;\n    gb[i] += p[i];\n    gw[i] = q[i];\n  }\n  i = 2;\n  t = p[i];\n  p[i + 1] = p[i];\n  q[i + 1] = q[i];\n  r[0] = t;\n  r[1] = gb[i];\n}\nvoid loc(void) {\n  unsigned char i;\n  unsigned int lw[4];\n  unsigned char lb[5];\n  for (i = 0; i < 4; i++) lw[i] = i + 0x100;\n  for (i = 0; i < 3; i++) lw[i + 1] = lw[i];\n  for (i = 0; i < 5; i++) lb[i] = i;\n  for (i = 4; i > 0; i--) lb[i] = lb[i - 1];\n  for (i = 0; i < 4; i++) r[i + 2] += lb[i];\n  rw[4] = sum(lw, 4);\n}\nunsigned char b1[4];\nunsigned int w1[4];\nvoid main(void) {\n  put(b1, w1, 4);\n  loc();\n  rw[5] = sum(gw, 4);\n}|--dump=_b1:4 --dump=_w1:8 --dump=_gb:6 --dump=_r:6 --dump=_rw:12|_b1 = 01 02 03 03|_w1 = 00 00 01 00 02 00 02 00|_gb = 06 08 0a 0c 09 0a|_r = 03 0a 00 00 01 02|_rw = 00 00 00 00 00 00 00 00 00 04 06 00"
  "intindex|unsigned char gb[6], r[4];\nunsigned int gw[4];\nvoid f(unsigned char *p, unsigned int *q, int n) {\n  int i;\n  for (i = 0; i < n; i++) { gb[i] = i + 1; p[i] = gb[i]; q[i] = i; gw[i] = q[i]; }\n  r[0] = p[n - 1];\n}\nunsigned char b1[4];\nunsigned int w1[4];\nvoid main(void) { f(b1, w1, 4); }|--dump=_gb:6 --dump=_r:4 --dump=_gw:8 --dump=_b1:4 --dump=_w1:8|_gb = 01 02 03 04 00 00|_r = 04 00 00 00|_gw = 00 00 01 00 02 00 03 00|_b1 = 01 02 03 04|_w1 = 00 00 01 00 02 00 03 00"
  "filter/compiled|@filter.c|--dump=_out:32|_out = 00 00 32 00 64 00 96 00 c8 00 fa 00 2c 01 5e 01 90 01 5e 01 2c 01 fa 00 c8 00 96 00 64 00 32 00"
  "fsm/compiled|@fsm.c|--dump=_ons:1 --dump=_offs:1|_ons = 02|_offs = 02"
  "shifts8|long s1 = -1, s2 = -2, s3 = -0x12345678L, s4 = 0x40000001L, s5 = -0x7F00FF01L, s6 = -3, r1, r2;\nint v = -300, n1, n2, d1, d2;\nunsigned int uv = 0xFEDC;\nint wa[2] = {-300, 1000}, wo[2];\nunsigned int ua[2] = {0xFEDC, 5};\nlong r3, r4;\nunsigned char buf[300], c[4], i, j;\nunsigned char *p, *q;\nunsigned char k0, k1;\nvoid seti(void) { k0 = 0; k1 = 1; }\nvoid main(void) {\n s1 >>= 1; s2 >>= 1; s3 >>= 3; s4 >>= 7; s5 >>= 5; s6 >>= 1;\n r1 = (long)v << 8;\n r2 = (long)uv << 8;\n n1 = (int)(s3 >> 8);\n n2 = (int)(r1 >> 8);\n seti();\n r3 = (long)wa[k0] << 8;\n r4 = (long)ua[k0] << 8;\n wo[k1] = (int)(s3 >> 8);\n p = buf; q = buf;\n for (i = 0; i < 3; i++)\n  for (j = 0; j < 100; j++) { *p = j; p += 1; }\n d1 = p - q;\n p = buf;\n for (i = 0; i < 3; i++)\n  for (j = 0; j < 100; j++) { *p += 1; p++; }\n d2 = p - q;\n c[0] = buf[0]; c[1] = buf[255]; c[2] = buf[256]; c[3] = buf[299];\n}|--dump=_s1:4 --dump=_s2:4 --dump=_s3:4 --dump=_s4:4 --dump=_s5:4 --dump=_s6:4 --dump=_r1:4 --dump=_r2:4 --dump=_r3:4 --dump=_r4:4 --dump=_wo:4 --dump=_n1:2 --dump=_n2:2 --dump=_d1:2 --dump=_d2:2 --dump=_c:4|_s1 = ff ff ff ff|_s2 = ff ff ff ff|_s3 = 31 75 b9 fd|_s4 = 00 00 80 00|_s5 = 07 f8 07 fc|_s6 = fe ff ff ff|_r1 = 00 d4 fe ff|_r2 = 00 dc fe 00|_r3 = 00 d4 fe ff|_r4 = 00 dc fe 00|_wo = 00 00 75 b9|_n1 = 75 b9|_n2 = d4 fe|_d1 = 2c 01|_d2 = 2c 01|_c = 01 38 39 64"
  "byteelem|$ELEM1|--dump=_buf:8 --dump=_sb:4 --dump=_r:16 --dump=_w:2 --dump=_w2:2 --dump=_iw:2|_buf = 0a 17 15 28 e3 35 38 01|_sb = ff 03 80 3f|_r = 00 01 fd 09 10 f9 e8 1f 01 01 3b 02 01 01 29 01|_w = 15 14|_w2 = 7a 01|_iw = 80 ff"
  "byteelem1:-Og9|$ELEM1|--dump=_buf:8 --dump=_sb:4 --dump=_r:16 --dump=_w:2 --dump=_w2:2 --dump=_iw:2|_buf = 0a 17 15 28 e3 35 38 01|_sb = ff 03 80 3f|_r = 00 01 fd 09 10 f9 e8 1f 01 01 3b 02 01 01 29 01|_w = 15 14|_w2 = 7a 01|_iw = 80 ff"
  "byteelem2|$ELEM2|--dump=_buf:8 --dump=_sb:4 --dump=_r:16 --dump=_k:1 --dump=_w:2 --dump=_w2:2 --dump=_iw:2 --dump=_iw2:2 --dump=_l:4|_buf = 0a 18 1d 28 fa e8 7d 01|_sb = 97 fd 80 64|_r = 14 1d 18 fb fa e3 05 00 03 e9 01 00 01 00 01 57|_k = 04|_w = 1d 18|_w2 = f9 00|_iw = 68 04|_iw2 = fc ff|_l = 80 ff ff ff"
  "stkelem|$ELEM3|--dump=_buf:8 --dump=_r:8 --dump=_iw:2|_buf = 0a 14 fb f8 01 81 07 01|_r = 01 01 83 80 01 01 00 00|_iw = 80 ff"
  "stkelem1:-Og9|$ELEM3|--dump=_buf:8 --dump=_r:8 --dump=_iw:2|_buf = 0a 14 fb f8 01 81 07 01|_r = 01 01 83 80 01 01 00 00|_iw = 80 ff"
  "elem3|$ELEM4|--dump=_buf:8 --dump=_r:8|_buf = 22 18 1e 00 fa 17 07 01|_r = 00 01 00 00 00 00 00 00"
  "elem31:-Og9|$ELEM4|--dump=_buf:8 --dump=_r:8|_buf = 22 18 1e 00 fa 17 07 01|_r = 00 01 00 00 00 00 00 00"
  "rotates|unsigned char xs[4] = {0x81, 0x5a, 0xff, 0x00}, r[16];\nunsigned char i, x;\nvoid main(void) {\n  for (i = 0; i < 4; i++) {\n    x = xs[i];\n    r[i] = x << 1 \x7c x >> 7;\n    r[i + 4] = (x << 1) + (x >> 7);\n    r[i + 8] = (x << 2) - (x >> 6);\n    r[i + 12] = (x << 4) ^ (x >> 4);\n  }\n}|--dump=_r:16|_r = 03 b4 ff 00 03 b4 ff 00 02 67 f9 00 18 a5 ff 00"
)
# The flow analysis warns of locals it takes for unassigned in these loops
# (748); the programs are sound.
c_quiet=748
# parn writes the initialisers of automatics as assignments (-R): the code
# generator does not yet take an automatic's initial-value record.
c_parnopts=-R
for model in compiled reentrant; do
  for c in "${cases[@]}"; do
    IFS='|' read -r name text sim want <<<"$c"
    [[ $name == */* && $name != */$model ]] && continue
    name=${name%/*}
    copt=()
    [[ $name == *:* ]] && copt=("${name#*:}") && name=${name%%:*}
    [[ $text == @* ]] && text=$(<"$bench/${text#@}")
    want=${c#*|*|*|}
    # shellcheck disable=SC2086
    c_run NYX18ZQT1 "$name-$model" "$text" "--stack=$model" "${copt[@]}" --- $sim
    got=$(printf '%s\n' "$c_out" | grep -v '^stop ' | paste -sd '|')
    # shellcheck disable=SC2053
    [[ "$st|$got" == 0\|$want ]] || check "$name ($model)" "0|$want" "$st|$got"
  done
done

e2e_summary nyx18_programs "whole programs run"
