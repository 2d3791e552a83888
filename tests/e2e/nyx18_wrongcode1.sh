#!/usr/bin/env bash
# Values the code generator once got wrong, run as whole programs on the
# simulator: post-increments and post-decrements in conditions (ints,
# unsigned ints, longs and pointers, in if and while, with every relation),
# as pushed arguments and as bytes returned, the value being the one
# before the step; a call's value cast to the other signedness and
# widened; the value of "||", "&&" and "!" over a call's value stored into
# an element; products that stay live across another multiplication; and
# arguments that call the function they are passed to.  Each case runs
# under both stack models, plain and at -Og9, each image also after the
# assembler's optimizer; the bytes left in RAM are those C gives.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup

# Each case: name (with "/MODEL" when it runs under that stack model only)
# | C text | simulator options | the dumps (joined by "|"); a "|" of the C
# text is written \x7c.
# Steps in conditions: r[k] is 42 when the test saw the value before the
# step; the counts are those of a loop that stops when the value before
# the step fails the test.
STEP="int n, m;\nunsigned int un;\nlong ln;\nunsigned char r[12], c[4];\nint w[4];\nint count(int k) { int q = 0; while (k-- > 0) q++; return q; }\nunsigned char lcount(long k) { unsigned char q = 0; while (k-- > 0) q++; return q; }\nint id(int a) { return a; }\nvoid main(void) {\n  n = 1;\n  if (n-- > 0) r[0] = 42; else r[0] = 2;\n  n = 2;\n  if (n++ < 3) r[1] = 42; else r[1] = 2;\n  n = 0;\n  if (n-- >= 0) r[2] = 42; else r[2] = 2;\n  n = 3;\n  if (n++ <= 3) r[3] = 42; else r[3] = 2;\n  ln = 1;\n  if (ln-- > 0) r[4] = 42; else r[4] = 2;\n  un = 0;\n  if (un-- > 5) r[5] = 2; else r[5] = 42;\n  un = 0xFFFF;\n  if (un++ >= 2) r[6] = 42; else r[6] = 2;\n  m = 5;\n  if (m-- > 5) r[7] = 2; else r[7] = 42;\n  n = 0;\n  m = 0;\n  while (n++ < 4) m++;\n  c[0] = count(3);\n  c[1] = lcount(3);\n  c[2] = m;\n  c[3] = n;\n  n = 7;\n  w[0] = id(n++);\n  w[1] = id(n--);\n  w[2] = n;\n}"
# The same steps in the other places of a condition: "?:", "&&", "||",
# "!", do-while and for.
SFORMS="int n, m;\nunsigned char r[6];\nvoid main(void) {\n  n = 1;\n  r[0] = (n-- > 0) ? 42 : 2;\n  n = 1; m = 2;\n  if (n-- > 0 && m++ < 3) r[1] = 42; else r[1] = 2;\n  n = 0; m = 3;\n  if (n-- > 0 \x7c\x7c m-- >= 3) r[2] = 42; else r[2] = 2;\n  n = 3; m = 0;\n  do m++; while (n-- > 1);\n  r[3] = m;\n  for (n = 3, m = 0; n-- > 0;) m++;\n  r[4] = m;\n  n = 1;\n  r[5] = !(n-- > 0) ? 2 : 42;\n}"
# Bytes returned in W with a step after the value is taken.
RETSTEP="unsigned char u = 9, r[4];\nsigned char sc = -4;\nunsigned char up(void) { return u++; }\nunsigned char down(void) { return u--; }\nunsigned char upsum(void) { return u++ + 1; }\nsigned char sdown(void) { return sc--; }\nvoid main(void) {\n  r[0] = up();\n  r[1] = down();\n  r[2] = upsum();\n  r[3] = (unsigned char)sdown();\n}"
# Pointers stepped in conditions: 1-byte pointers at -Og9 (the plain
# form's 2-byte pointer has no row for a byte read through a stepped
# pointer).
PSTEP="char buf[6] = \"Hello\";\nchar *gs;\nunsigned char r[4];\nunsigned char slen(char *s) { unsigned char q = 0; while (*s++) q++; return q; }\nunsigned char glen(void) { unsigned char q = 0; gs = buf; while (*gs++) q++; return q; }\nvoid main(void) {\n  char *s = buf;\n  r[0] = slen(buf);\n  r[1] = glen();\n  if (*s++) r[2] = *s;\n}"
# A call's value cast to the other signedness at its size (the cast made
# the call's own type) and then widened: zero- or sign-extended by the
# cast's type, not by the function's.
CASTS="int v = -864;\nunsigned int uw = 0xFFFE;\nsigned char sc = -3;\nunsigned long r1;\nlong r2;\nint r3;\nstatic int id(int a) { return a; }\nstatic unsigned uid(unsigned a) { return a; }\nstatic signed char cid(signed char a) { return a; }\nvoid main(void) {\n  r1 = (unsigned)id(v);\n  r2 = (int)uid(uw);\n  r3 = (unsigned char)cid(sc);\n}"
# The value of "||", "&&" and "!" over a call's value stored into an
# element: the temporary of the value is not the call's.
LOGIC="int g = 1, z = 0;\nlong lg = 1;\nint r[3];\nlong lr[3];\nunsigned char br[3];\nstatic int id(int a) { return a; }\nstatic long lid(long a) { return a; }\nvoid main(void) {\n  r[2] = id(0x1234) \x7c\x7c g;\n  r[1] = id(0x1234) && g;\n  r[0] = !id(0x1234);\n  lr[2] = lid(0x12345678L) \x7c\x7c lg;\n  lr[1] = lid(0x12345678L) && lg;\n  lr[0] = !lid(0x12345678L);\n  br[0] = lid(0x5678L) \x7c\x7c z;\n  br[1] = id(0x100) && g;\n  br[2] = !id(0x100);\n}"
# Byte products of parameters (the runtime's multiplication, its value in
# W) combined with other products, and 4-byte ones; the compiled model
# only for products of two parameters, which the reentrant one cannot
# yet select.
PROD="unsigned char rb[4];\nunsigned long rl[2];\nunsigned char f3(unsigned char a, unsigned char b, unsigned char c) { return a * 10 + b * 3 + c; }\nunsigned long l3(unsigned long a, unsigned long b, unsigned long c) { return a * 10 + b * 3 + c; }\nunsigned long l4(unsigned long a, unsigned long b, unsigned long c, unsigned long d) { return a * b + c * d; }\nvoid main(void) {\n  rb[0] = f3(1, 2, 3);\n  rb[1] = f3(25, 0, 6);\n  rl[0] = l3(100000, 200000, 3);\n  rl[1] = l4(70000, 3, 5, 90000);\n}"
# Both operands of one operator byte values of runtime routines (the
# right one waits in a temporary): quotients and remainders.
RTBOTH="unsigned char rb[2];\nunsigned char d1(unsigned char a, unsigned char b, unsigned char c, unsigned char d) { return a / b + c / d; }\nunsigned char d2(unsigned char a, unsigned char b, unsigned char c) { return a / 7 - b % 5 + c; }\nvoid main(void) {\n  rb[0] = d1(100, 7, 50, 3);\n  rb[1] = d2(100, 13, 1);\n}"
# Calls whose arguments hold a call of the same compiled function (its
# one parameter block), in the argument passed in W and in one to memory,
# and a product of two products (two calls of the runtime's
# multiplication).
NESTED="unsigned char rb[4];\nint rw[2];\nunsigned char x = 9, y = 2;\nunsigned char f(unsigned char a, unsigned char b) { return a - b; }\nunsigned char f3(unsigned char a, unsigned char b, unsigned char c) { return a - b - c; }\nint w3(int a, int b, int c) { return a - b - c; }\nunsigned char m4(unsigned char a, unsigned char b) { return (a * 10) * (b * 3); }\nvoid main(void) {\n  rb[0] = f(f(x, y), 3);\n  rb[1] = f3(f3(50, 5, 1), 100, 7);\n  rb[2] = f3(100, f3(50, 5, 1), 7);\n  rb[3] = m4(1, 2);\n  rw[0] = w3(1000, w3(500, 5, 1), 7);\n  rw[1] = w3(w3(500, 5, 1), 1000, 7);\n}"
PROD2="unsigned char rb[4];\nunsigned char g3(unsigned char a, unsigned char b, unsigned char c, unsigned char d) { return a * b + c * d; }\nunsigned char h3(unsigned char a, unsigned char b, unsigned char c, unsigned char d) { return a * b - c * d; }\nunsigned char k3(unsigned char a, unsigned char b, unsigned char c, unsigned char d) { return (a * b) ^ (c * d); }\nvoid main(void) {\n  rb[0] = g3(3, 4, 5, 6);\n  rb[1] = h3(10, 9, 4, 5);\n  rb[2] = k3(3, 5, 2, 7);\n}"
cases=(
  "steps|$STEP|--dump=_r:8 --dump=_c:4 --dump=_n:2 --dump=_ln:4 --dump=_un:2 --dump=_w:6|_r = 2a 2a 2a 2a 2a 2a 2a 2a|_c = 03 03 04 05|_n = 07 00|_ln = 00 00 00 00|_un = 00 00|_w = 07 00 08 00 07 00"
  "stepforms|$SFORMS|--dump=_r:6|_r = 2a 2a 2a 03 03 2a"
  "pointers:-Og9|$PSTEP|--dump=_r:4|_r = 05 05 65 00"
  "returns|$RETSTEP|--dump=_r:4 --dump=_u:1 --dump=_sc:1|_r = 09 0a 0a fc|_u = 0a|_sc = fb"
  "casts|$CASTS|--dump=_r1:4 --dump=_r2:4 --dump=_r3:2|_r1 = a0 fc 00 00|_r2 = fe ff ff ff|_r3 = fd 00"
  "logic|$LOGIC|--dump=_r:6 --dump=_lr:12 --dump=_br:3|_r = 00 00 01 00 01 00|_lr = 00 00 00 00 01 00 00 00 01 00 00 00|_br = 01 01 00"
  "products|$PROD|--dump=_rb:2 --dump=_rl:8|_rb = 13 00|_rl = 03 6a 18 00 20 12 0a 00"
  "products2/compiled|$PROD2|--dump=_rb:3|_rb = 2a 46 01"
  "rtboth|$RTBOTH|--dump=_rb:2|_rb = 1e 0c"
  "nested|$NESTED|--dump=_rb:4 --dump=_rw:4|_rb = 04 c1 31 3c|_rw = f3 01 ff fd"
)
# Each case runs plain and at -Og9, or with the option its name gives
# (c_runCases).
# The byte products call the staged runtime library's multiplication.
c_libs="$ORVIK_STAGE/nyx/lib/c90/nyx18-intlib-mrb-d24-f24-sz.lpp"
c_runCases NYX18ZQT1
e2e_summary nyx18_wrongcode1 "wrong-code"
