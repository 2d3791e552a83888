#!/usr/bin/env bash
# Pointers and structures run: C programs that write and read bytes and
# words through RAM pointers (2 bytes, and 1 byte into bank 0), read
# constant tables through program-memory pointers (2 bytes, and 1 byte
# into the small constants) and through mixed pointers (2 and 3 bytes)
# aimed at RAM and at a table, widen pointers, convert them to integers
# and back, widen pointer variables at run time (2-byte RAM, 1-byte
# small-constant, 2-byte mixed and volatile ones), move pointers on, copy
# structures (also through pointers,
# from program memory and from a function's return value; one in program
# memory is not returned) and use members of structures (plain, in
# arrays, nested, through a pointer); compare pointers of 1, 2 and 3 bytes
# with each other, with addresses and with 0 and subtract them (also
# pointers aimed at one object each, which become that object's address,
# and two addresses); read,
# write, step and shift the 1-, 2- and 4-byte members of a structure
# through 1-byte pointers; call
# through tables of 2- and 3-byte function pointers in RAM and in program
# memory (also at an index held in a variable); read bytes through a
# pointer at a byte index; read and change bytes and words of named
# sections (their banks the linker's); shift every byte value right by 7; and read constant tables on
# NYX18J02 (128K) through 1-, 2- and 3-byte pointers, the last one above
# 64K; and use automatics and parameters as pointers of each kind (on the
# software stack under the reentrant model), also storing bytes and words
# through pointer parameters of 1 and 2 bytes and one aimed at a member,
# updating bytes and storing members through them, and storing into an
# array at a byte index parameter; copy structures through pointer
# parameters of 1 and 2 bytes into each other, a byte between them, and
# between a pointer parameter and a pointer variable; pass 1-byte
# bank-0 and small-constant pointers, 2-byte RAM and mixed pointers and
# string literals (also null pointers) to mixed parameters of 2 and 3
# bytes, which convert them as an assignment would; copy through a
# mixed pointer parameter aimed at RAM and at a constant structure (and
# bytes through one, also changed on the way), the same through 3-byte
# mixed pointers (parameters and a variable) on NYX18J02 with the
# constants above 64K (also a byte read through one), the same through
# 2-byte mixed pointers with the constants above 0x0FFF, and
# copy 300 bytes between pointer targets and between a pointer target
# and a structure.  Each is compiled, assembled with
# and without the assembler's optimizer, linked and run on the simulator
# under the compiled and the reentrant stack models; what the program
# left in RAM is compared.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup

# Each case: name (with "/compiled" when it runs under that model only,
# with ":OPTION" for a code generator option, then "@DEVICE" for another
# device than NYX18ZQT1 and "+CLASSES" for other memory classes) | C text | simulator options | the dumps (joined by "|";
# "??" stands for any byte, where the linker's placement decides it).
S='struct S { unsigned char a; unsigned int b; unsigned char c; };'
# A table of 300 bytes, too large for the small constants: (7i + 3) & 255.
T300=$(for i in $(seq 0 299); do printf '%d, ' $(((i * 7 + 3) & 255)); done)
cases=(
  "ptrstore|unsigned char buf[4];\nunsigned char *p;\nvoid main(void) {\n p = &buf[1];\n *p = 7;\n p += 2;\n *p = 9;\n p -= 3;\n *p = 0xC3;\n}|--dump=_buf:4|_buf = c3 07 00 09"
  "ptrsum|unsigned char buf[3] = {11, 22, 33};\nunsigned char *p;\nunsigned char x, y;\nvoid main(void) {\n p = &buf[0];\n x = *p;\n p += 1;\n x += *p;\n p += 1;\n x += *p;\n y = x;\n *p = y;\n}|--dump=_x:1 --dump=_buf:3|_x = 42|_buf = 0b 16 42"
  "member|$S\nstruct S s;\nunsigned char x;\nvoid main(void) {\n s.a = 3;\n s.b = 0x1234;\n s.c = 9;\n x = s.c;\n}|--dump=_s:4 --dump=_x:1|_s = 03 34 12 09|_x = 09"
  "array|$S\nstruct S a[5];\nvoid main(void) {\n a[0].a = 1;\n a[3].b = 0x55AA;\n a[4].c = 0x7E;\n a[2].c = a[4].c;\n}|--dump=_a:20|_a = 01 00 00 00 00 00 00 00 00 00 00 7e 00 aa 55 00 00 00 00 7e"
  "nested|$S\nstruct O { unsigned char k; struct S in; unsigned char z; } o;\nvoid main(void) {\n o.k = 1;\n o.in.b = 0xBEEF;\n o.in.c = 5;\n o.z = o.in.c;\n}|--dump=_o:6|_o = 01 00 ef be 05 05"
  "table|const unsigned char t[3] = {0x11, 0x22, 0x33};\nconst unsigned char *cp;\nunsigned char x, y;\nvoid main(void) {\n cp = &t[1];\n x = *cp;\n cp += 1;\n y = *cp;\n}|--dump=_x:1 --dump=_y:1|_x = 22|_y = 33"
  "mixed|const unsigned char t[2] = {0x44, 0x55};\nunsigned char r = 0x66;\nconst unsigned char *mp;\nunsigned char x, y;\nvoid main(void) {\n mp = &r;\n x = *mp;\n mp = &t[1];\n y = *mp;\n}|--dump=_x:1 --dump=_y:1|_x = 66|_y = 55"
  "copy|struct T { unsigned char a; unsigned int b; unsigned char c[4]; };\nstruct T s1 = {1, 0x0203, {4, 5, 6, 7}}, s2;\nstruct O { unsigned char k; struct T in; } o;\nvoid main(void) {\n s2 = s1;\n s2.b = 0x1111;\n s2.c[3] = 9;\n o.in = s2;\n o.k = 0x77;\n}|--dump=_s1:7 --dump=_s2:7 --dump=_o:8|_s1 = 01 03 02 04 05 06 07|_s2 = 01 11 11 04 05 06 09|_o = 77 01 11 11 04 05 06 09"
  "widen|unsigned char r;\nconst unsigned char *p3, *q3;\nvoid main(void) {\n p3 = &r;\n q3 = 0;\n}\nvoid f(void) { p3 = (const unsigned char *)0xFFFFFF; q3 = p3; }|--dump=_p3:3 --dump=_q3:3|_p3 = ?? 00 20|_q3 = 00 00 00"
  "return/compiled|struct T { unsigned char a; unsigned int b; unsigned char c[4]; };\n$S\nstruct T s, t;\nstruct S k, m;\nstruct T get(void) { return s; }\nstruct S small(void) { return k; }\nvoid main(void) {\n s.a = 1;\n s.b = 0x2233;\n s.c[3] = 7;\n k.c = 0x5A;\n t = get();\n m = small();\n}|--dump=_t:7 --dump=_m:4|_t = 01 33 22 00 00 00 07|_m = 00 00 00 5a"
  "romcopy|struct T { unsigned char a; unsigned int b; unsigned char c[4]; };\nconst struct T cs = {1, 0x0203, {4, 5, 6, 7}};\nstruct T t;\nunsigned char x;\nvoid main(void) {\n x = cs.c[2];\n t = cs;\n}|--dump=_t:7 --dump=_x:1|_t = 01 03 02 04 05 06 07|_x = 06"
  "onebyte:-Og2|const unsigned char t[3] = {0x11, 0x22, 0x33};\nconst unsigned char *cp;\nunsigned char r = 0x44, q = 0x66;\nunsigned char *rp;\nunsigned char x, y, z;\nvoid setr(void) { rp = &r; }\nvoid setq(void) { rp = &q; }\nvoid main(void) {\n cp = &t[2];\n x = *cp;\n setr();\n y = *rp;\n *rp = 0x55;\n setq();\n z = *rp;\n}|--dump=_x:1 --dump=_y:1 --dump=_z:1 --dump=_r:1 --dump=_rp:1|_x = 33|_y = 44|_z = 66|_r = 55|_rp = ??"
  "words|unsigned int w[4];\nunsigned int *wp;\nunsigned int v, u;\nunsigned char buf[3] = {5, 6, 7};\nunsigned char *bp;\nunsigned char sum;\nvoid setb(void) { bp = &buf[0]; }\nvoid clrb(void) { bp = 0; }\nvoid main(void) {\n wp = &w[1];\n *wp = 0x1234;\n v = *wp;\n wp += 2;\n *wp = v;\n u = *wp;\n setb();\n sum = *bp;\n bp += 1;\n sum += *bp;\n bp += 1;\n sum += *bp;\n}|--dump=_w:8 --dump=_v:2 --dump=_u:2 --dump=_sum:1|_w = 00 00 34 12 00 00 34 12|_v = 34 12|_u = 34 12|_sum = 12"
  "words1:-Og2|unsigned int w[4];\nunsigned int *wp;\nunsigned int v, u;\nunsigned char buf[3] = {5, 6, 7};\nunsigned char *bp;\nunsigned char sum;\nvoid setb(void) { bp = &buf[0]; }\nvoid clrb(void) { bp = 0; }\nvoid main(void) {\n wp = &w[1];\n *wp = 0x1234;\n v = *wp;\n wp += 2;\n *wp = v;\n u = *wp;\n setb();\n sum = *bp;\n bp += 1;\n sum += *bp;\n bp += 1;\n sum += *bp;\n}|--dump=_w:8 --dump=_v:2 --dump=_u:2 --dump=_sum:1|_w = 00 00 34 12 00 00 34 12|_v = 34 12|_u = 34 12|_sum = 12"
  "convert|unsigned char buf[2];\nunsigned char *p, *p2;\nunsigned int a;\nvoid setp(void) { p = &buf[1]; }\nvoid clrp(void) { p = 0; }\nvoid main(void) {\n setp();\n a = (unsigned int)p;\n p2 = (unsigned char *)a;\n *p2 = 9;\n}|--dump=_buf:2 --dump=_a:2|_buf = 00 09|_a = ?? 00"
  "mixed3|const unsigned char t[2] = {0x44, 0x55};\nunsigned char r = 0x66;\nconst unsigned char *p3;\nunsigned char x, y;\nvoid main(void) {\n p3 = &t[1];\n x = *p3;\n p3 = &r;\n y = *p3;\n}\nvoid f(void) { p3 = (const unsigned char *)0xFFFFFF; }|--dump=_x:1 --dump=_y:1 --dump=_p3:3|_x = 55|_y = 66|_p3 = ?? 00 20"
  "pcopy|struct T { unsigned char a; unsigned int b; unsigned char c[4]; };\nstruct T s = {1, 0x0203, {4, 5, 6, 7}}, t, u;\nstruct T *ps;\nvoid sett(void) { ps = &t; }\nvoid setu(void) { ps = &u; }\nvoid main(void) {\n sett();\n *ps = s;\n t.c[1] = 0x42;\n s = *ps;\n setu();\n *ps = s;\n}|--dump=_s:7 --dump=_t:7 --dump=_u:7|_s = 01 03 02 04 42 06 07|_t = 01 03 02 04 42 06 07|_u = 01 03 02 04 42 06 07"
  "arrow2|struct T { unsigned char a; unsigned int b; unsigned char c[4]; };\nstruct T t, u;\nstruct T *ps;\nunsigned char x;\nvoid sett(void) { ps = &t; }\nvoid setu(void) { ps = &u; }\nvoid main(void) {\n sett();\n ps->c[1] = 0x42;\n x = ps->c[1];\n}|--dump=_t:7 --dump=_x:1|_t = 00 00 00 00 42 00 00|_x = 42"
  "arrow|$S\nstruct S s;\nstruct S *ps;\nunsigned char x;\nvoid main(void) {\n ps = &s;\n ps->c = 0x66;\n ps->a = 0x11;\n x = ps->c;\n}|--dump=_s:4 --dump=_x:1|_s = 11 00 00 66|_x = 66"
  "widenrun|const unsigned char t[2] = {0x44, 0x55};\nunsigned char r1 = 0x66;\nunsigned char *p2;\nconst unsigned char *m2, *p3, *q3, *s3;\nunsigned char x, y;\nvoid f(void) { p3 = (const unsigned char *)0xFFFFFF; q3 = p3; s3 = p3; }\nvoid setp(void) { p2 = &r1; }\nvoid clrp(void) { p2 = 0; }\nvoid setm(void) { m2 = &t[1]; }\nvoid setr(void) { m2 = &r1; }\nvoid main(void) {\n setp();\n p3 = p2;\n x = *p3;\n q3 = p3;\n clrp();\n q3 = p2;\n setm();\n s3 = m2;\n y = *s3;\n setr();\n p3 = m2;\n}|--dump=_p3:3 --dump=_q3:3 --dump=_s3:3 --dump=_x:1 --dump=_y:1|_p3 = ?? 00 20|_q3 = 00 00 00|_s3 = ?? ?? 00|_x = 66|_y = 55"
  "widen1:-Og2|const unsigned char t[2] = {0x44, 0x55};\nunsigned char r1 = 0x66;\nconst unsigned char *c1, *c2;\nunsigned char x, y;\nvoid setc(void) { c1 = &t[1]; }\nvoid clrc(void) { c1 = 0; }\nvoid setr(void) { c2 = &r1; }\nvoid main(void) {\n setc();\n c2 = c1;\n x = *c2;\n setr();\n y = *c2;\n clrc();\n c2 = c1;\n}|--dump=_c2:2 --dump=_x:1 --dump=_y:1|_c2 = 00 00|_x = 55|_y = 66"
  "volatile|unsigned char r1 = 0x66;\nunsigned char *volatile vp;\nconst unsigned char *p3;\nvolatile unsigned char *volatile vq;\nunsigned char x, y;\nvoid f(void) { p3 = (const unsigned char *)0xFFFFFF; }\nvoid main(void) {\n vp = &r1;\n p3 = vp;\n x = *p3;\n vq = &r1;\n *vq = 0x12;\n y = *vq;\n}|--dump=_p3:3 --dump=_x:1 --dump=_y:1 --dump=_r1:1|_p3 = ?? 00 20|_x = 66|_y = 12|_r1 = 12"
  "compare|unsigned char buf[4];\nconst unsigned char t[4] = {1, 2, 3, 4};\nunsigned int w[4];\nunsigned char *p, *q;\nconst unsigned char *cp, *cq;\nunsigned int *wp, *wq;\nunsigned char r[16];\nint d, e, g;\nvoid setp(void) { p = &buf[1]; q = &buf[3]; cp = &t[0]; cq = &t[2]; wp = &w[0]; wq = &w[3]; }\nvoid clrp(void) { p = 0; q = 0; }\nvoid main(void) {\n setp();\n if (p == q) r[0] = 1;\n if (p != q) r[1] = 1;\n if (p < q) r[2] = 1;\n if (p >= q) r[3] = 1;\n if (p > q) r[4] = 1;\n if (p <= q) r[5] = 1;\n if (p == &buf[1]) r[6] = 1;\n if (q != &buf[3]) r[7] = 1;\n if (p) r[8] = 1;\n if (!q) r[9] = 1;\n if (cp < cq) r[10] = 1;\n if (cq == &t[2]) r[11] = 1;\n if (wp < wq) r[12] = 1;\n if (wq != 0) r[13] = 1;\n if (wq == &w[3]) r[14] = 1;\n d = q - p;\n e = wq - wp;\n g = cp - cq;\n}|--dump=_r:16 --dump=_d:2 --dump=_e:2 --dump=_g:2|_r = 00 01 01 00 00 01 01 00 01 00 01 01 01 01 01 00|_d = 02 00|_e = 03 00|_g = fe ff"
  "compare1:-Og2|const unsigned char t[4] = {1, 2, 3, 4};\nunsigned char u = 1, v = 2;\nconst unsigned char *m, *n;\nunsigned char *p, *q;\nunsigned char r[8];\nvoid setp(void) { m = &t[1]; n = &t[3]; p = &u; q = &v; }\nvoid clrp(void) { m = 0; p = 0; }\nvoid main(void) {\n setp();\n if (m == n) r[0] = 1;\n if (m < n) r[1] = 1;\n if (m == &t[1]) r[2] = 1;\n if (n != 0) r[3] = 1;\n if (p == q) r[4] = 1;\n if (p == &u) r[5] = 1;\n if (q != 0) r[6] = 1;\n if (!p) r[7] = 1;\n}|--dump=_r:8|_r = 00 01 01 01 00 01 01 00"
  "compare3|const unsigned char t[4] = {1, 2, 3, 4};\nunsigned char ram[2] = {5, 6};\nconst unsigned char *m, *n;\nunsigned char r[8];\nvoid setm(void) { m = &t[1]; n = &ram[1]; }\nvoid setn(void) { m = &ram[1]; n = &t[2]; }\nvoid clrm(void) { m = 0; }\nvoid f(void) { m = (const unsigned char *)0xFFFFFF; n = m; }\nvoid main(void) {\n setm();\n if (m == n) r[0] = 1;\n if (m != n) r[1] = 1;\n if (m != 0) r[2] = 1;\n if (m == &t[1]) r[3] = 1;\n if (n == &ram[1]) r[4] = 1;\n n = m;\n if (m == n) r[5] = 1;\n clrm();\n if (!m) r[6] = 1;\n if (m < n) r[7] = 1;\n}|--dump=_r:8 --dump=_m:3|_r = 00 01 01 01 01 01 01 01|_m = 00 00 00"
  "ptrconst|unsigned char a[4], o1;\nunsigned int w[4], w1;\nconst unsigned char t[4] = {1, 2, 3, 4};\nconst unsigned char u1 = 5;\nunsigned char *p, *q, *pb;\nunsigned int *wp, *wq;\nconst unsigned char *cp, *cq, *mp, *mq;\nunsigned char r[24];\nvoid main(void) {\n p = &a[1]; q = &a[3]; pb = &o1;\n wp = &w[0]; wq = &w[2];\n cp = &t[2]; cq = &t[1];\n mp = &a[2]; mq = &u1;\n if (p == q) r[0] = 1;\n if (p != q) r[1] = 1;\n if (p < q) r[2] = 1;\n if (p >= q) r[3] = 1;\n if (p > q) r[4] = 1;\n if (p <= q) r[5] = 1;\n if (p == pb) r[6] = 1;\n if (p < &a[2]) r[7] = 1;\n if (q >= &a[3]) r[8] = 1;\n if (&a[2] < q) r[9] = 1;\n if (wp == wq) r[10] = 1;\n if (wp < wq) r[11] = 1;\n if (wq <= &w[1]) r[12] = 1;\n if (cp == cq) r[13] = 1;\n if (cp < cq) r[14] = 1;\n if (cp > cq) r[15] = 1;\n if (cq == &t[1]) r[16] = 1;\n if (mp == mq) r[17] = 1;\n if (mp != mq) r[18] = 1;\n if (mq == &u1) r[19] = 1;\n if (&t[3] >= cp) r[20] = 1;\n if (&a[0] == &a[1]) r[21] = 1;\n}|--dump=_r:24|_r = 00 01 01 00 00 01 00 01 01 01 00 01 00 00 00 01 01 00 01 01 01 00 00 00"
  "ptrconst1:-Og2|unsigned char a[4], o1;\nunsigned int w[4], w1;\nconst unsigned char t[4] = {1, 2, 3, 4};\nconst unsigned char u1 = 5;\nunsigned char *p, *q, *pb;\nunsigned int *wp, *wq;\nconst unsigned char *cp, *cq, *mp, *mq;\nunsigned char r[24];\nvoid main(void) {\n p = &a[1]; q = &a[3]; pb = &o1;\n wp = &w[0]; wq = &w[2];\n cp = &t[2]; cq = &t[1];\n mp = &a[2]; mq = &u1;\n if (p == q) r[0] = 1;\n if (p != q) r[1] = 1;\n if (p < q) r[2] = 1;\n if (p >= q) r[3] = 1;\n if (p > q) r[4] = 1;\n if (p <= q) r[5] = 1;\n if (p == pb) r[6] = 1;\n if (p < &a[2]) r[7] = 1;\n if (q >= &a[3]) r[8] = 1;\n if (&a[2] < q) r[9] = 1;\n if (wp == wq) r[10] = 1;\n if (wp < wq) r[11] = 1;\n if (wq <= &w[1]) r[12] = 1;\n if (cp == cq) r[13] = 1;\n if (cp < cq) r[14] = 1;\n if (cp > cq) r[15] = 1;\n if (cq == &t[1]) r[16] = 1;\n if (mp == mq) r[17] = 1;\n if (mp != mq) r[18] = 1;\n if (mq == &u1) r[19] = 1;\n if (&t[3] >= cp) r[20] = 1;\n if (&a[0] == &a[1]) r[21] = 1;\n}|--dump=_r:24|_r = 00 01 01 00 00 01 00 01 01 01 00 01 00 00 00 01 01 00 01 01 01 00 00 00"
  "fptab|unsigned char log[7];\nunsigned char *lp;\nvoid a(void) { *lp = 0xA1; lp += 1; }\nvoid b(void) { *lp = 0xB2; lp += 1; }\nvoid c(void) { *lp = 0xC3; lp += 1; }\nvoid (*const tab[3])(void) = {a, b, c};\nvoid (*ram[3])(void);\nvoid (*fp)(void);\nvoid main(void) {\n lp = &log[0];\n tab[1](); tab[2](); tab[0]();\n ram[0] = c; ram[1] = a; ram[2] = b;\n fp = ram[0]; fp();\n ram[0](); ram[1](); ram[2]();\n}|--dump=_log:7|_log = b2 c3 a1 c3 c3 a1 b2"
  "fptab2:-Promsize=0x8000|unsigned char log[7];\nunsigned char *lp;\nvoid a(void) { *lp = 0xA1; lp += 1; }\nvoid b(void) { *lp = 0xB2; lp += 1; }\nvoid c(void) { *lp = 0xC3; lp += 1; }\nvoid (*const tab[3])(void) = {a, b, c};\nvoid (*ram[3])(void);\nvoid (*fp)(void);\nvoid main(void) {\n lp = &log[0];\n tab[1](); tab[2](); tab[0]();\n ram[0] = c; ram[1] = a; ram[2] = b;\n fp = ram[0]; fp();\n ram[0](); ram[1](); ram[2]();\n}|--dump=_log:7|_log = b2 c3 a1 c3 c3 a1 b2"
  "fptabx|unsigned char log[6], i, g, h, b[4] = {9, 8, 7, 6};\nunsigned char *lp, *bp;\nvoid a(void) { *lp = 0xA1; lp += 1; }\nvoid b2(void) { *lp = 0xB2; lp += 1; }\nvoid c(void) { *lp = 0xC3; lp += 1; }\nvoid (*const tab[3])(void) = {a, b2, c};\nvoid main(void) {\n lp = &log[0];\n for (i = 3; i != 0; ) { i -= 1; tab[i](); }\n i = 1; tab[i]();\n bp = b;\n i = 2; g = bp[i];\n i = 3; h = bp[i];\n log[5] = g + h;\n}|--dump=_log:6|_log = c3 b2 a1 b2 00 0d"
  "fptabx2:-Promsize=0x8000|unsigned char log[6], i, g, h, b[4] = {9, 8, 7, 6};\nunsigned char *lp, *bp;\nvoid a(void) { *lp = 0xA1; lp += 1; }\nvoid b2(void) { *lp = 0xB2; lp += 1; }\nvoid c(void) { *lp = 0xC3; lp += 1; }\nvoid (*const tab[3])(void) = {a, b2, c};\nvoid main(void) {\n lp = &log[0];\n for (i = 3; i != 0; ) { i -= 1; tab[i](); }\n i = 1; tab[i]();\n bp = b;\n i = 2; g = bp[i];\n i = 3; h = bp[i];\n log[5] = g + h;\n}|--dump=_log:6|_log = c3 b2 a1 b2 00 0d"
  "section/compiled|__section(\"dsec\") unsigned char d = 3;\n__section(\"bsec\") unsigned char b;\n__section(\"bsec\") unsigned int w;\nunsigned char x; unsigned int y;\nvoid main(void) { b = d + 1; b += 2; x = b; d = b & 0x0F; if (d == 5) x = 9; w = y + 1; w += 3; y = w; }|--dump=_d:1 --dump=_b:1 --dump=_x:1 --dump=_y:2|_d = 06|_b = 06|_x = 06|_y = 04 00"
  "shift7|unsigned char i, x, bad, ones, negs;\nsigned char s;\nvoid main(void) {\n i = 0;\n do {\n  x = i;\n  x >>= 7;\n  s = (signed char)i;\n  s >>= 7;\n  if (i & 0x80) {\n   if (x != 1) bad += 1;\n   if (s != -1) bad += 1;\n  } else {\n   if (x != 0) bad += 1;\n   if (s != 0) bad += 1;\n  }\n  ones += x;\n  if (s == -1) negs += 1;\n  i += 1;\n } while (i != 0);\n}|--dump=_bad:1 --dump=_ones:1 --dump=_negs:1|_bad = 00|_ones = 80|_negs = 80"
  "table@NYX18J02|const unsigned char t[3] = {0x11, 0x22, 0x33};\nconst unsigned char *cp;\nunsigned char x, y;\nvoid main(void) {\n cp = &t[1];\n x = *cp;\n cp += 1;\n y = *cp;\n}|--dump=_x:1 --dump=_y:1|_x = 22|_y = 33"
  "table1:-Og2@NYX18J02|const unsigned char t[3] = {0x11, 0x22, 0x33};\nconst unsigned char *cp;\nunsigned char x, y;\nvoid main(void) {\n cp = &t[1];\n x = *cp;\n cp += 1;\n y = *cp;\n}|--dump=_x:1 --dump=_y:1|_x = 22|_y = 33"
  "table3@NYX18J02+nyx18j02hi|const unsigned char t[300] = {$T300};\nconst unsigned char *cp;\nunsigned char x, y, z;\nvoid main(void) {\n cp = &t[1];\n x = *cp;\n cp += 200;\n y = *cp;\n cp += 98;\n z = *cp;\n}|--dump=_x:1 --dump=_y:1 --dump=_z:1 --dump=_cp:3|_x = 0a|_y = 82|_z = 30|_cp = f7 ff 01"
  "autoptr|unsigned char buf[4] = {1, 2, 3, 4};\nconst unsigned char t[4] = {0x11, 0x22, 0x33, 0x44};\nunsigned int w[3];\nunsigned char big[2] @ 0x300;\nunsigned int wb @ 0x310;\nunsigned char r[12];\nunsigned char get(unsigned char *p, unsigned char i) { return p[i]; }\nunsigned char rd(const unsigned char *q) { return *q; }\nvoid run(void) {\n unsigned char *p;\n unsigned int *wp;\n const unsigned char *q;\n unsigned char i;\n p = &buf[1];\n *p = 9;\n r[0] = *p;\n p += 2;\n r[1] = *p;\n if (p == &buf[3]) r[2] = 1;\n wp = &w[1];\n *wp = 0x1234;\n r[3] = (unsigned char)(*wp >> 8);\n q = &t[2];\n r[4] = *q;\n q += 1;\n r[5] = *q;\n i = 2;\n r[6] = get(buf, i);\n r[7] = rd(&buf[2]);\n p = &big[1];\n *p = 5;\n r[9] = big[1];\n wp = &wb;\n *wp = 0xABCD;\n r[10] = (unsigned char)wb;\n if (q != &t[0]) r[11] = 1;\n}\nvoid main(void) { run(); }|--dump=_r:12 --dump=_buf:4 --dump=_w:6|_r = 09 04 01 12 33 44 03 03 00 05 cd 01|_buf = 01 09 03 04|_w = 00 00 34 12 00 00"
  "automix/reentrant|unsigned char buf[4] = {1, 2, 3, 4};\nconst unsigned char t[4] = {0x11, 0x22, 0x33, 0x44};\nunsigned char r[2];\nunsigned char rd(const unsigned char *q) { return *q; }\nvoid main(void) {\n r[0] = rd(t);\n r[1] = rd(&buf[2]);\n}|--dump=_r:2|_r = 11 03"
  "automix1:-Og2/reentrant|unsigned char buf[4] = {1, 2, 3, 4};\nconst unsigned char t[4] = {0x11, 0x22, 0x33, 0x44};\nunsigned char r[2];\nunsigned char rd(const unsigned char *q) { return *q; }\nvoid main(void) {\n r[0] = rd(t);\n r[1] = rd(&buf[2]);\n}|--dump=_r:2|_r = 11 03"
  "argwide|unsigned char buf[4] = {7, 8, 9, 10};\nunsigned char hi[2] @ 0x300;\nconst unsigned char tab[3] = {0x21, 0x22, 0x23};\nunsigned char *gb, *gf;\nconst unsigned char *gc, *gm, *k3;\nunsigned char r[17];\nunsigned char rd2(const unsigned char *q) { return q ? *q : 0x5A; }\nunsigned char rd3(const unsigned char *q) { k3 = q; return q ? *q : 0x5A; }\nvoid wide(void) { r[0] = rd3((const unsigned char *)0xFFFFFF); }\nvoid setp(void) { gb = &buf[1]; gc = &tab[2]; gf = &hi[1]; gm = &tab[1]; }\nvoid setm(void) { gm = &hi[0]; }\nvoid clrp(void) { gb = 0; gc = 0; gf = 0; }\nvoid main(void) {\n unsigned char *a = buf;\n const unsigned char *c = tab;\n hi[0] = 0x31; hi[1] = 0x32;\n setp();\n r[0] = rd2(a); r[1] = rd3(a);\n r[2] = rd2(c); r[3] = rd3(c);\n r[4] = rd2(gb); r[5] = rd3(gb);\n r[6] = rd2(gc); r[7] = rd3(gc);\n r[8] = rd2(gf); r[9] = rd3(gf);\n r[10] = rd3(gm);\n setm();\n r[11] = rd3(gm);\n clrp();\n r[15] = rd2(\"AB\"); r[16] = rd3(\"CD\");\n r[12] = rd2(gb); r[13] = rd3(gc); r[14] = rd3(gf);\n}|--dump=_r:17 --dump=_k3:3|_r = 07 07 21 21 08 08 23 23 32 32 22 31 5a 5a 5a 41 43|_k3 = 00 00 00"
  "argwide1:-Og2|unsigned char buf[4] = {7, 8, 9, 10};\nunsigned char hi[2] @ 0x300;\nconst unsigned char tab[3] = {0x21, 0x22, 0x23};\nunsigned char *gb, *gf;\nconst unsigned char *gc, *gm, *k3;\nunsigned char r[17];\nunsigned char rd2(const unsigned char *q) { return q ? *q : 0x5A; }\nunsigned char rd3(const unsigned char *q) { k3 = q; return q ? *q : 0x5A; }\nvoid wide(void) { r[0] = rd3((const unsigned char *)0xFFFFFF); }\nvoid setp(void) { gb = &buf[1]; gc = &tab[2]; gf = &hi[1]; gm = &tab[1]; }\nvoid setm(void) { gm = &hi[0]; }\nvoid clrp(void) { gb = 0; gc = 0; gf = 0; }\nvoid main(void) {\n unsigned char *a = buf;\n const unsigned char *c = tab;\n hi[0] = 0x31; hi[1] = 0x32;\n setp();\n r[0] = rd2(a); r[1] = rd3(a);\n r[2] = rd2(c); r[3] = rd3(c);\n r[4] = rd2(gb); r[5] = rd3(gb);\n r[6] = rd2(gc); r[7] = rd3(gc);\n r[8] = rd2(gf); r[9] = rd3(gf);\n r[10] = rd3(gm);\n setm();\n r[11] = rd3(gm);\n clrp();\n r[15] = rd2(\"AB\"); r[16] = rd3(\"CD\");\n r[12] = rd2(gb); r[13] = rd3(gc); r[14] = rd3(gf);\n}|--dump=_r:17 --dump=_k3:3|_r = 07 07 21 21 08 08 23 23 32 32 22 31 5a 5a 5a 41 43|_k3 = 00 00 00"
  "ptrparam|unsigned char buf[4];\nunsigned int w[2];\nunsigned char big[2] @ 0x300;\nunsigned int wb @ 0x310;\nstruct M { unsigned char a; unsigned int b; unsigned char c; } s;\nunsigned char r[2];\nvoid put(unsigned char *p, unsigned char v) { *p = v; }\nvoid putw(unsigned int *p, unsigned int v) { *p = v; }\nvoid putb2(unsigned char *p, unsigned char v) { *p = v; }\nvoid putw2(unsigned int *p, unsigned int v) { *p = v; }\nvoid putm(unsigned int *p) { *p = 0x1234; }\nvoid main(void) {\n put(&buf[0], 0x77);\n put(&buf[2], 0x55);\n r[0] = buf[0];\n r[1] = buf[2];\n putw(&w[1], 0xA55A);\n putb2(&big[1], 0x66);\n putb2(&big[0], 0x11);\n putw2(&wb, 0xBEEF);\n putm(&s.b);\n}|--dump=_buf:4 --dump=_r:2 --dump=_w:4 --dump=_big:2 --dump=_wb:2 --dump=_s:4|_buf = 77 00 55 00|_r = 77 55|_w = 00 00 5a a5|_big = 11 66|_wb = ef be|_s = 00 34 12 00"
  "ptrupd|unsigned char buf[4];\nunsigned char big[4] @ 0x300;\nstruct S { unsigned char a; unsigned int b; unsigned char c; } s;\nstruct S fs @ 0x310;\nvoid add(unsigned char *p, unsigned char v) { *p += 3; *p -= v; }\nvoid add2(unsigned char *p, unsigned char v) { *p += 3; *p ^= v; }\nvoid setm(struct S *m, unsigned char x, unsigned int w) { m->c = x; m->b = w; }\nvoid setm2(struct S *m, unsigned char x, unsigned int w) { m->c = x; m->b = w; }\nvoid put(unsigned char i, unsigned char v) { buf[i] = v; }\nvoid main(void) {\n buf[1] = 10;\n add(&buf[1], 4);\n big[0] = 0; big[1] = 0; big[3] = 0; fs.a = 0;\n big[2] = 0x10;\n add2(&big[2], 0x0F);\n setm(&s, 0x5A, 0x1234);\n setm2(&fs, 0xA5, 0xBEEF);\n put(0, 0x77);\n put(3, 0x33);\n}|--dump=_buf:4 --dump=_big:4 --dump=_s:4 --dump=_fs:4|_buf = 77 09 00 33|_big = 00 00 1c 00|_s = 00 34 12 5a|_fs = 00 ef be a5"
  "unpacked/compiled|struct N { unsigned char s; unsigned char k; int e; unsigned long m; };\nstruct N a, b;\nunsigned long l;\nint d;\nunsigned char c, q[4];\nvoid f(struct N *n, struct N *o) {\n n->m = 0x12345678UL;\n n->e = 100;\n n->k = 7;\n l = n->m;\n d = n->e;\n o->m = n->m + l;\n o->e = n->e;\n o->e++;\n o->e--;\n o->e--;\n n->m <<= 1;\n o->m >>= 1;\n l <<= 3;\n l >>= 1;\n o->k = n->k;\n c = o->k;\n if (n->m < 0x30000000UL) q[0] = 1;\n if (n->m >= 0x2468ACF1UL) q[1] = 1;\n if (o->m < 0x12345678UL) q[2] = 1;\n if (o->m >= 0x12345678UL) q[3] = 1;\n}\nvoid main(void) {\n a.s = 0x81;\n f(&a, &b);\n}|--dump=_a:8 --dump=_b:8 --dump=_l:4 --dump=_d:2 --dump=_c:1 --dump=_q:4|_a = 81 07 64 00 f0 ac 68 24|_b = 00 07 63 00 78 56 34 12|_l = e0 59 d1 48|_d = 64 00|_c = 07|_q = 01 00 00 01"
  "ptrcopy:-Og2|struct S { unsigned char a; unsigned int b; unsigned char c[5]; };\nstruct S s0, s1 = {1, 0x0203, {4, 5, 6, 7, 8}};\nstruct S far @ 0x300;\nstruct S far2 @ 0x320;\nstruct S *gp;\nunsigned char b0[2], bb[2] @ 0x340;\nunsigned char r[3];\nvoid cpy12(struct S *p, struct S *q) { *p = *q; }\nvoid cpy21(struct S *p, struct S *q) { *p = *q; }\nvoid cpyb(unsigned char *p, unsigned char *q) { *p = *q; }\nvoid cpyg(struct S *p) { *gp = *p; }\nvoid cpyh(struct S *p) { *p = *gp; }\nvoid main(void) {\n  far.a = 0x21; far.b = 0x2223; far.c[4] = 0x24;\n  cpy12(&s0, &far);\n  r[0] = s0.c[4];\n  s1.a = 0x31;\n  cpy21(&far2, &s1);\n  bb[0] = 0x41;\n  cpyb(&b0[0], &bb[0]);\n  r[1] = b0[0];\n  gp = &s1;\n  cpyh(&far);\n  far2.b = 0x5152;\n  gp = &s0;\n  cpyg(&far2);\n  r[2] = s0.a;\n}|--dump=_s0:8 --dump=_far:8 --dump=_far2:8 --dump=_r:3|_s0 = 31 52 51 04 05 06 07 08|_far = 31 03 02 04 05 06 07 08|_far2 = 31 52 51 04 05 06 07 08|_r = 24 41 31"
  "bytecopy|unsigned char a[4] = {1, 2, 3, 4};\nconst unsigned char t[2] = {0x55, 0x66};\nunsigned char r[4];\nvoid f1(unsigned char *p, unsigned char *q) { *p = *q + 1; }\nvoid f2(unsigned char *p, const unsigned char *q) { *p = *q; }\nvoid f4(unsigned char *p, const unsigned char *q) { *p = *q + 2; }\nvoid main(void) {\n  f1(&a[0], &a[1]);\n  f2(&a[2], &t[1]);\n  f2(&r[0], &a[3]);\n  f4(&r[1], &t[0]);\n  f4(&r[2], &a[0]);\n}|--dump=_a:4 --dump=_r:4|_a = 03 02 66 04|_r = 04 57 05 00"
  "mixcopy|struct S { unsigned char a; unsigned int b; unsigned char c[5]; };\nstruct S s0, s1 = {1, 0x0203, {4, 5, 6, 7, 8}};\nconst struct S cs = {9, 0x0A0B, {12, 13, 14, 15, 16}};\nstruct B { unsigned char k[300]; };\nstruct B b1 @ 0x600, b2 @ 0x400, b3 @ 0x800;\nstruct B *gp;\nunsigned char r[6];\nvoid cpym(struct S *p, const struct S *q) { *p = *q; }\nvoid cpp(struct B *p, struct B *q) { *p = *q; }\nvoid cpf(struct B *p) { b3 = *p; *p = b1; }\nvoid cpg(struct B *p) { *gp = *p; }\nvoid main(void) {\n  cpym(&s0, &cs);\n  cpym(&s1, &s0);\n  s0.c[4] = 0x77;\n  cpym(&s0, &s1);\n  b1.k[0] = 1; b1.k[255] = 2; b1.k[256] = 6; b1.k[299] = 3;\n  cpp(&b2, &b1);\n  r[0] = b2.k[0]; r[1] = b2.k[299];\n  b2.k[256] = 7;\n  cpf(&b2);\n  r[2] = b3.k[256]; r[3] = b2.k[256];\n  gp = &b2;\n  b1.k[299] = 9;\n  cpg(&b1);\n  r[4] = b2.k[299]; r[5] = b2.k[255];\n}|--dump=_s0:8 --dump=_s1:8 --dump=_r:6|_s0 = 09 0b 0a 0c 0d 0e 0f 10|_s1 = 09 0b 0a 0c 0d 0e 0f 10|_r = 01 03 07 06 09 02"
  "mix3copy@NYX18J02+nyx18j02hi|struct S { unsigned char a; unsigned int b; unsigned char c[5]; };\nstruct S s0, s1, s2, s3, s4;\nconst struct S cs = {9, 0x0A0B, {12, 13, 14, 15, 16}};\nconst struct S *gq;\nconst unsigned char *gb;\nunsigned char r[6];\nvoid cpym(struct S *p, const struct S *q) { *p = *q; }\nvoid cpf(const struct S *q) { s2 = *q; }\nvoid cpg(struct S *p) { s3 = *gq; *p = *gq; }\nunsigned char rb(const unsigned char *q) { return *q; }\nvoid main(void) {\n  gq = &cs;\n  cpym(&s0, gq);\n  s0.c[4] = 0x77;\n  gq = &s0;\n  cpym(&s1, gq);\n  gq = &cs;\n  cpf(gq);\n  r[0] = s2.c[4]; r[1] = s2.a;\n  cpg(&s4);\n  r[2] = s3.c[4]; r[3] = s4.b;\n  s1.a = 0x31;\n  gq = &s1;\n  cpf(gq);\n  gq = &s0;\n  cpg(&s4);\n  gb = &cs.c[4];\n  r[4] = rb(gb);\n  gb = &s0.b;\n  r[5] = rb(gb);\n}|--dump=_s0:8 --dump=_s1:8 --dump=_s2:8 --dump=_s3:8 --dump=_s4:8 --dump=_r:6|_s0 = 09 0b 0a 0c 0d 0e 0f 77|_s1 = 31 0b 0a 0c 0d 0e 0f 77|_s2 = 31 0b 0a 0c 0d 0e 0f 77|_s3 = 09 0b 0a 0c 0d 0e 0f 77|_s4 = 09 0b 0a 0c 0d 0e 0f 77|_r = 10 09 10 0b 10 0b"
  "mixhigh|struct S { unsigned char a; unsigned int b; unsigned char c[5]; };\nconst unsigned char pad[4200] = {1, 2, 3};\nstruct S s0, s1;\nconst struct S cs = {9, 0x0A0B, {12, 13, 14, 15, 16}};\nunsigned char r[3];\nvoid cpym(struct S *p, const struct S *q) { *p = *q; }\nunsigned char rd(const unsigned char *q) { return *q; }\nvoid main(void) {\n  cpym(&s0, &cs);\n  s0.a = 0x44;\n  cpym(&s1, &s0);\n  r[0] = rd(&cs.c[4]); r[1] = rd(&s0.c[0]); r[2] = pad[1];\n}|--dump=_s1:8 --dump=_r:3|_s1 = 44 0b 0a 0c 0d 0e 0f 10|_r = 10 0c 02"
)
for model in compiled reentrant; do
  for c in "${cases[@]}"; do
    IFS='|' read -r name text sim want <<<"$c"
    [[ $name == */* && $name != */$model ]] && continue
    dev=NYX18ZQT1 c_classes=""
    [[ $name == *@* ]] && dev=${name#*@} && name=${name%%@*}
    [[ $dev == *+* ]] && c_classes=${dev#*+} && dev=${dev%%+*}
    name=${name%/*}
    copt=()
    [[ $name == *:* ]] && copt=("${name#*:}") && name=${name%%:*}
    want=${c#*|*|*|}
    # shellcheck disable=SC2086
    c_run "$dev" "$name-$model" "$text" "--stack=$model" "${copt[@]}" --- $sim
    got=$(printf '%s\n' "$c_out" | grep -v '^stop ' | paste -sd '|')
    # shellcheck disable=SC2053
    [[ "$st|$got" == 0\|$want ]] || check "$name ($model)" "0|$want" "$st|$got"
  done
done

# The members of the floating-point routines' unpacked numbers through
# pointers, with the front end's options as the driver passes them (-B):
# bytes, words and 4-byte values at every offset of a structure compared
# with constants, with each other through two pointers (signed and
# unsigned words) and with a variable, worked into members and updated in
# place, and whole structures copied between pointer targets.  Through
# pointer parameters (2-byte pointers, 1-byte ones at -Og2; on the
# software stack under the reentrant model) and through pointer variables,
# under both models.
N='struct N { unsigned char s; unsigned char k; int e; unsigned long m; unsigned int z; };\nstruct N sa, sb, sr, w;\nunsigned long mb;\nunsigned char q[12];\nint d;'
F=' r->s = (unsigned char)(v >> 31);\n if (a->k == 2 || b->k == 2 || (a->k == 1 && b->k == 1 && a->s != b->s)) q[0] = 1;\n if (a->s == b->s) q[1] = 1;\n if (a->k != 3) q[2] = 1;\n if (a->e < b->e) q[3] = 1;\n if (a->e >= b->e) q[4] = 1;\n if (b->e >= a->e) q[5] = 1;\n if (a->m >= mb) q[6] = 1;\n if (a->m < mb) q[7] = 1;\n q[8] = a->s ^ b->s;\n if (a->z < b->z) q[9] = 1;\n if (a->z >= b->z) q[10] = 1;\n r->e = a->e - b->e + 127;\n d = a->e + b->e - 127;\n r->m = mb - a->m;\n r->k = (unsigned char)(a->s & b->s);\n r->s ^= 3;\n r->k++;\n r->m |= 0x100;\n r->m += 2;\n r->m--;\n *r = *r;\n'
I=' sa.s = 0x0D; sa.k = 1; sa.e = -5; sa.m = 0x12345678UL; sa.z = 0x8000;\n sb.s = 0x07; sb.k = 1; sb.e = 3; sb.m = 0x10; sb.z = 1;\n sr.z = 0x5555;\n mb = 0x12345679UL;\n'
fcases=(
  "params|$N\nvoid f(struct N *r, struct N *a, struct N *b, struct N *t) {\n unsigned long v = 0x80000001UL;\n$F *t = a->s == 0 ? *a : *b;\n t->k = 9;\n}\nvoid main(void) {\n$I f(&sr, &sa, &sb, &w);\n}"
  "params1:-Og2|$N\nvoid f(struct N *r, struct N *a, struct N *b, struct N *t) {\n unsigned long v = 0x80000001UL;\n$F *t = a->s == 0 ? *a : *b;\n t->k = 9;\n}\nvoid main(void) {\n$I f(&sr, &sa, &sb, &w);\n}"
  "globals|$N\nstruct N *r, *a, *b, *t;\nunsigned long v;\nvoid f(void) {\n$F if (a->s == 0) *t = *a; else *t = *b;\n t->k = 9;\n}\nvoid main(void) {\n$I v = 0x80000001UL;\n r = &sr; a = &sa; b = &sb; t = &w;\n f();\n}"
)
fwant='_sa = 0d 01 fb ff 78 56 34 12 00 80|_sb = 07 01 03 00 10 00 00 00 01 00|_sr = 02 06 77 00 02 01 00 00 55 55|_w = 07 09 03 00 10 00 00 00 01 00|_q = 01 00 01 01 00 01 00 01 0a 00 01 00|_d = 7f ff'
c_parnopts=-B c_classes=""
for model in compiled reentrant; do
  for c in "${fcases[@]}"; do
    name=${c%%|*} text=${c#*|}
    [[ $name == */* && $name != */$model ]] && continue
    name=${name%/*}
    copt=()
    [[ $name == *:* ]] && copt=("${name#*:}") && name=${name%%:*}
    c_run NYX18ZQT1 "unpacked-$name-$model" "$text" "--stack=$model" "${copt[@]}" --- --dump=_sa:10 --dump=_sb:10 \
      --dump=_sr:10 --dump=_w:10 --dump=_q:12 --dump=_d:2
    got=$(printf '%s\n' "$c_out" | grep -v '^stop ' | paste -sd '|')
    check "unpacked members $name ($model)" "0|$fwant" "$st|$got"
  done
done
c_parnopts=""

# A structure in program memory is not returned by value: the code
# generator refuses the copy into the return area.
c_classes=""
c_run NYX18ZQT1 romret 'struct T { unsigned char a; unsigned int b; unsigned char c[4]; };
const struct T cs = {1, 0x0203, {4, 5, 6, 7}};\nstruct T t;\nstruct T get(void) { return cs; }
void main(void) { t = get(); }'
check "return from program memory" "99|romret.c: 4: (1137) match() error: #error - a function cannot return a copy of \
structure which resides in rom" "$st|$c_out"

# Compound assignments and operators through pointers, against the same C
# compiled on the host: bytes, words and longs (and signed ones shifted
# right) through pointer parameters (on the software stack under the
# reentrant model), pointer variables and pointer automatics, as *p, p[k]
# and p->m, with a constant, a variable or a place through a second
# pointer as the other operand, and changed by widened and stack values
# and shifted by computed counts, places of other widths through a second
# pointer, and the values of ++, -- and compound assignments through
# pointers; bytes and words through pointers compared with constants,
# variables, stack operands and places through a second pointer.  Each
# function runs twice with its
# pointers swapped, so that every pointer has two targets and stays a
# pointer; with -Og2 the pointers into bank 0 are 1 byte.
command -v cc >/dev/null || { echo "SKIP: no host C compiler"; e2e_summary nyx18_ptrexec "pointers and structures run"; exit; }
U='struct S { u8 c, d; u16 z; u32 m; s32 sm; s16 sz; s8 sc; u8 e; };
struct S sa = {1, 0x81, 0x1234, 0x89ABCDEF, -123456789, -300, -7, 9}, sb = {2, 0x3C, 0xFEDC, 0x01020304, 987654, 1000, 100, 0x55};
u8 ab[4] = {10, 20, 30, 0xF0}, bb[4] = {0x81, 7, 0x33, 200};
u16 aw[4] = {1000, 0x8001, 0x00FF, 0xABCD}, bw[4] = {7, 0x1234, 0xFFFF, 0x0F0F};
u32 al[4] = {100000, 0x80000001, 0x0000FFFF, 0xDEADBEEF}, bl[4] = {3, 0x12345678, 0xFFFFFFFF, 0x00F0F0F0};
s8 sc[2] = {-100, 77}; s16 sw[2] = {-20000, 12345}; s32 sl[2] = {-1000000, 55555};
u8 vb = 0x5A, n = 3, rb[6]; u16 vw = 0x1234, rw[6]; u32 vl = 0x12345678, rl[6];
u16 *gpw, *gqw; u32 *gpl, *gql; struct S *gps, *gqs;
void fb(u8 *p, u8 *q, struct S *ps, struct S *qs, s8 *t) {
 *p += 5; p[1] -= vb; *p ^= *q; p[2] |= q[1]; q[3] &= *p; p[3] += q[2]; *q -= p[1];
 ps->d += qs->d; qs->c -= ps->d; ps->e ^= qs->c; qs->e |= 0x18; ps->c &= qs->e;
 *p <<= 3; p[1] >>= 2; q[2] <<= n; ps->d >>= n; *t >>= 3; t[1] >>= n;
 ++*p; q[1]--; ps->c++;
 rb[0] = *p - *q; rb[1] = p[1] + q[1]; rb[2] = ps->d & qs->d; rb[3] = *p | vb; rb[4] = ps->e - qs->c;
}
void fw(u16 *p, u16 *q, struct S *ps, struct S *qs, s16 *t) {
 *p += vw; p[1] -= *q; p[2] &= 0xF0F0; p[3] |= vw; *q ^= p[1]; q[1] += q[2]; q[2] ^= 0x0FF0; q[3] &= vw;
 ps->z += vw; ps->z -= qs->z; qs->z ^= 0x0FF0; ps->z |= qs->z; qs->z &= vw; ps->z += 0x0101;
 p[1] <<= 3; p[2] >>= n; ps->z <<= n; qs->z >>= 5; *t >>= 3; t[1] >>= n; ps->sz >>= n;
 ++*p; (*q)--;
 rw[0] = *p + *q; rw[1] = *p & *q; rw[2] = p[1] | qs->z; rw[3] = ps->z ^ vw; rw[4] = *p - *q;
 *q = *p + 1; p[3] = vw + q[2];
}
void fl(u32 *p, u32 *q, struct S *ps, struct S *qs, s32 *t) {
 *p += vl; p[1] -= *q; p[2] &= vl; p[3] |= q[3]; *q ^= p[1]; q[1] += 0x01010101; q[2] -= vl; q[3] ^= vl;
 ps->m += qs->m; qs->m -= vl; ps->m |= vl; qs->m &= ps->m; ps->m ^= qs->m;
 p[1] <<= 3; p[2] >>= n; ps->m <<= n; qs->m >>= 7; *t >>= 3; t[1] >>= n; ps->sm >>= n; qs->sm >>= 2;
 ++*p; (*q)--;
 rl[0] = *p + *q; rl[1] = *p & *q; rl[2] = p[1] | qs->m; rl[3] = ps->m ^ vl; rl[4] = *p - *q;
}
void g(void) {
 *gpw += vw; gpw[1] -= *gqw; gpw[2] <<= n; *gqw >>= 2; gps->z += gqs->z; gps->z ^= vw; gqs->z >>= n;
 *gpl += vl; gpl[1] ^= *gql; gpl[2] >>= n; gps->m -= gqs->m; gqs->m |= vl; gps->m += vl;
}
void h(u8 k) {
 u16 *p; u32 *l; struct S *ps;
 if (k) { p = aw; l = bl; ps = &sa; } else { p = bw; l = al; ps = &sb; }
 *p += vw; ps->z += *p; p[2] ^= ps->z; ps->m |= vl; ps->d <<= n; *l -= vl; l[1] >>= n; ps->m += *l; rw[5] += p[1];
}
void fv(u16 *p, u32 *l, u8 *b, struct S *ps, u16 v, u8 u, u32 w) {
 *p += u; p[1] -= v; p[2] ^= u; p[3] |= v; ps->z &= v; ps->z += vb; *b = u - *b; ps->e = u - ps->e;
 *l += u; l[1] -= v; l[2] |= w; l[3] ^= vw; ps->m += w; ps->m -= u; ps->sm ^= v; ps->sm += u;
 *p <<= u; p[1] >>= u; p[2] <<= u + 1; *l >>= u; ps->m <<= u + 2; ps->sz >>= u; ps->sc >>= u; b[1] <<= u; b[2] >>= u + 1;
}
void fx(u8 *b, u16 *p, u32 *l, s8 *c, s16 *t, s32 *m) {
 rb[0] += ++*b; rb[1] = (*b)--; rb[2] = b[1]++; rb[3] = *b += 3; rb[4] = b[2] -= vb; rb[5] ^= b[3] |= 0x11;
 rw[0] = ++*p; rw[1] = (*p)--; rw[2] = p[1]++; rw[3] = p[2] += 0x0102; rw[4] = p[3] -= 5;
 rl[0] = ++*l; rl[1] = (*l)--; rl[2] = l[1]++; rl[3] = l[2] += 0x01020304; rl[4] = l[3] -= 9;
 *p += *b; p[1] -= b[1]; *l += *p; l[1] ^= p[1]; l[2] -= *c; *t += *c; *m += *t; *b += *l; *c -= *m; *b = *p; *t = *l;
}
void fc(u8 *b, u16 *p, s8 *c, s16 *t, u8 u, s16 v) {
 u8 k = 0;
 if (*b == vb) k |= 1; if (b[1] != u) k |= 2; if (*b < b[2]) k |= 4; if (b[3] >= u) k |= 8;
 if (u > *b) k |= 16; if (*c < 5) k |= 32; if (c[1] >= *c) k |= 64; if (v > *c) k |= 128;
 rb[0] ^= k; k = 0;
 if (*p == 0x1234) k |= 1; if (p[1] != vw) k |= 2; if (*p < p[2]) k |= 4; if (p[3] >= 0x8000) k |= 8;
 if (vw > *p) k |= 16; if (*t < v) k |= 32; if (t[1] >= -5) k |= 64; if (*t <= t[1]) k |= 128;
 rb[1] ^= k;
 rb[2] += *p > 100; rb[3] += *t < 0; rb[4] ^= *c == c[1]; rb[5] += *b <= u;
}
void run(void) {
 fb(ab, bb, &sa, &sb, sc); fb(bb, ab, &sb, &sa, sc);
 rb[5] = ab[0] + bb[0];
 fw(aw, bw, &sa, &sb, sw); fw(bw, aw, &sb, &sa, sw);
 fl(al, bl, &sa, &sb, sl); fl(bl, al, &sb, &sa, sl);
 gpw = aw; gqw = bw; gpl = al; gql = bl; gps = &sa; gqs = &sb; g();
 gpw = bw; gqw = aw; gpl = bl; gql = al; gps = &sb; gqs = &sa; g();
 h(1); h(0);
 fv(aw, al, ab, &sa, 0x1357, 2, 0x24680ACE); fv(bw, bl, bb, &sb, 0xFEDC, 1, 7);
 fx(ab, aw, al, sc, sw, sl); fx(bb, bw, bl, sc + 1, sw + 1, sl + 1);
 fc(ab, aw, sc, sw, 0x20, -3); fc(bb, bw, sc, sw, 0xC5, 300); fc(bb, aw, sc, sw, 0x5A, 0);
}'
D='ab:4 bb:4 aw:8 bw:8 al:16 bl:16 sa:16 sb:16 sc:2 sw:4 sl:8 rb:6 rw:12 rl:24'
cat >"$tmp/host.c" <<C
#include <stdint.h>
#include <stdio.h>
typedef uint8_t u8; typedef uint16_t u16; typedef uint32_t u32;
typedef int8_t s8; typedef int16_t s16; typedef int32_t s32;
$U
static void dump(const char *s, const void *v, unsigned k) {
  const unsigned char *b = v;
  printf("_%s =", s);
  while (k--) printf(" %02x", *b++);
  printf("\n");
}
int main(void) {
  run();
$(for d in $D; do printf '  dump("%s", &%s, %s);\n' "${d%:*}" "${d%:*}" "${d#*:}"; done)
  return 0;
}
C
cc -std=c99 -o "$tmp/host" "$tmp/host.c" || fail "the host program does not compile"
want=$("$tmp/host" | paste -sd '|')
sims=() && for d in $D; do sims+=("--dump=_$d"); done
for model in compiled reentrant; do
  for opt in "" -Og2; do
    c_run NYX18ZQT1 "ptrops$opt-$model" "typedef unsigned char u8; typedef unsigned int u16; typedef unsigned long u32;
typedef signed char s8; typedef int s16; typedef long s32;
$U
void main(void) { run(); }" "--stack=$model" $opt --- "${sims[@]}"
    got=$(printf '%s\n' "$c_out" | grep -v '^stop ' | paste -sd '|')
    check "operators through pointers $opt ($model)" "0|$want" "$st|$got"
  done
done

e2e_summary nyx18_ptrexec "pointers and structures run"
