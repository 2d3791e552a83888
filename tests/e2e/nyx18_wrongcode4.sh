#!/usr/bin/env bash
# Values the code generator once got wrong, run as whole programs on the
# simulator: the temporaries of a compiled function when callees fill the
# common bank (the code reaches them through the access bank), products
# of signed operands widened, operators whose left operand lost a
# conversion to the other signedness, casts of comma expressions,
# compound divisions by a wider element, and returned values converted to
# the function's type.  Each case runs under both stack models, plain and
# at -Og9, each image also after the assembler's optimizer; the bytes left
# in RAM are those C gives.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup

# Each case: name (with "/MODEL" when it runs under that stack model only,
# ":OPT" when only plain or at -Og9) | C text | simulator options | the
# dumps (joined by "|"); a "|" of the C text is written \x7c.
# main's temporary (the top byte of a signed comparison) above callees
# whose locals would fill the common bank; 120 bytes of locals below it in
# BANK0 put a banked address at an SFR when reached through the access bank.
COMRAM="long la[4] = {1, -2, 3, 4};\nunsigned char i = 1, j = 2;\nunsigned char r[4];\nunsigned char fill(unsigned char a) { unsigned char k[86]; k[0] = a; k[i] = a + 1; return k[j - 1]; }\nunsigned char fill2(unsigned char a) { unsigned char k[120]; k[0] = a; k[i] = a + 1; return k[j - 1]; }\nvoid main(void) {\n  r[3] = fill(7) + fill2(1);\n  if (la[i] < la[j]) r[0] = 1; else r[0] = 2;\n  if (la[j] < la[i]) r[1] = 1; else r[1] = 2;\n  if (la[0] < la[i]) r[2] = 1; else r[2] = 2;\n}"
# Products of signed ints (the runtime's multiplication is unsigned) and a
# long product cast to int, widened to long: sign-extended.
PRODL="int i = 8, j = -37;\nunsigned char c = 8;\nshort s = -37;\nunsigned long l = 0x1234E774UL;\nint one = 1;\nlong r1, r2, r3, r4, r5;\nvoid main(void) {\n  r1 = i * j;\n  r2 = (long)(i * j);\n  r3 = c * s;\n  r4 = j * 8;\n  r5 = (int)(l * one);\n}"
# An operator whose left operand lost a conversion to unsigned int
# (signed char -> int -> unsigned int): the sum, difference, or and a call's
# value plus 1U are unsigned ints, zero-extended when widened.
SIGNU="signed char sc = -24;\nunsigned int ui = 1;\nint x = -24;\nunsigned long r1, r2, r3, r4, r5;\nstatic signed char id(signed char v) { return v; }\nvoid main(void) {\n  r1 = sc + ui;\n  r2 = id(x) + 1U;\n  r3 = x + ui;\n  r4 = (unsigned)(int)sc - ui;\n  r5 = sc \x7c ui;\n}"
# A cast of a comma expression converts its right operand.
COMMA="unsigned long l = 65536UL, m = 0x8DB5A159UL;\nshort g = 3;\nunsigned long r1, r2;\nvoid main(void) {\n  r1 = (short)(g, l);\n  r2 = (signed char)(g, m);\n}"
# x /= y and x %= y by a wider element or member: taken at y's width.
DIVW="unsigned int ga[2] = {0xFFFE, 1};\nunsigned long la[2] = {2871026039UL, 5};\nunsigned char gi = 0;\nstruct S { unsigned int u; } s = {0xFFFE}, *sp = &s;\nsigned char r1 = -27, r2 = -27, r3 = -27;\nunsigned long r4;\nvoid main(void) {\n  __uint24 t;\n  r1 /= ga[gi];\n  r2 %= ga[gi];\n  r3 /= sp->u;\n  t = 16564727UL;\n  t /= la[gi];\n  r4 = t;\n}"
# Returned values: a runtime routine's int quotient or remainder returned
# as a char (in W), a 3-byte quotient returned as an unsigned long (sign-
# extended), and the || of a long and a call's value, and of a long and
# a variable, returned as a char.
RETS="int m2 = -2, m3 = 3, one = 1;\nunsigned long l = 0xE3B71827UL;\n__int24 z = 0;\nchar r1, r2, r3, r5, r6;\nint r4;\nunsigned long r7;\nstatic char h(int p1) { return p1 % m2; }\nstatic char k(int p1) { return p1 % m3; }\nstatic char q(int p1) { return p1 / m3; }\nstatic int hi(int p1) { return p1 % m2; }\nstatic unsigned long f(void) { __int24 la[2]; unsigned char li; la[0] = 3; la[1] = -7; li = 1; return la[li] / one; }\nstatic __int24 get1(void) { return z; }\nstatic char f2(void) { return l \x7c\x7c get1(); }\nstatic char f3(void) { return l \x7c\x7c z; }\nvoid main(void) {\n  r1 = h(-5626);\n  r2 = k(7);\n  r3 = q(7);\n  r4 = hi(-5626);\n  r5 = f2();\n  r6 = f3();\n  r7 = f();\n}"
# A word operand zero-extended and then ORed with a constant whose upper
# bytes are set is no zero-extended operand: the XOR with it stays 4 bytes.
ZEXT="unsigned long r1;\nunsigned char g = 255;\nunsigned char gl = 113;\nstatic unsigned char get1(void) { return g; }\nstatic void f(unsigned int p2) {\n  unsigned char l0;\n  l0 = gl;\n  r1 = ((-0x13L) \x7c p2) ^ (l0 % get1());\n}\nvoid main(void) { f(0x28); }"
cases=(
  "returns|$RETS|--dump=_r1:1 --dump=_r2:1 --dump=_r3:1 --dump=_r4:2 --dump=_r5:1 --dump=_r6:1 --dump=_r7:4|_r1 = 00|_r2 = 01|_r3 = 02|_r4 = 00 00|_r5 = 01|_r6 = 01|_r7 = f9 ff ff ff"
  "comma|$COMMA|--dump=_r1:4 --dump=_r2:4|_r1 = 00 00 00 00|_r2 = 59 00 00 00"
  "divwide|$DIVW|--dump=_r1:1 --dump=_r2:1 --dump=_r3:1 --dump=_r4:4|_r1 = 00|_r2 = e5|_r3 = 00|_r4 = 00 00 00 00"
  "signu|$SIGNU|--dump=_r1:4 --dump=_r2:4 --dump=_r3:4 --dump=_r4:4 --dump=_r5:4|_r1 = e9 ff 00 00|_r2 = e9 ff 00 00|_r3 = e9 ff 00 00|_r4 = e7 ff 00 00|_r5 = e9 ff 00 00"
  "comram:|$COMRAM|--dump=_r:4|_r = 01 02 02 0a"
  "zextconst|$ZEXT|--dump=_r1:4|_r1 = 9c ff ff ff"
  "prodlong|$PRODL|--dump=_r1:4 --dump=_r2:4 --dump=_r3:4 --dump=_r4:4 --dump=_r5:4|_r1 = d8 fe ff ff|_r2 = d8 fe ff ff|_r3 = d8 fe ff ff|_r4 = d8 fe ff ff|_r5 = 74 e7 ff ff"
)
# Each case runs plain and at -Og9, or with the option its name gives
# (c_runCases).
# The products call the staged runtime library's multiplication.
c_libs="$ORVIK_STAGE/nyx/lib/c90/nyx18-intlib-mrb-d24-f24-sz.lpp"
c_runCases NYX18ZQT1
e2e_summary nyx18_wrongcode4 "wrong-code"
