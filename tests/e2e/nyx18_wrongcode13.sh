#!/usr/bin/env bash
# Values the code generator once got wrong, run as whole programs on the
# simulator under both stack models, plain and at -Og9.  The bytes left in
# RAM are those C gives.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup
# The runtime routines of the products, quotients and remainders.
c_libs="$ORVIK_STAGE/nyx/lib/c90/nyx18-intlib-mrb-d24-f24-sz.lpp"

# Each case: name (with "/MODEL" when it runs under that stack model only,
# ":OPT" when only plain or at -Og9) | C text | simulator options | the
# dumps (joined by "|"), so a "|" in the C text is written \x7c.
# "&" or "|" of two comparisons, one of them with a call's value, is the
# truth value "&&" or "||" of them, and as an operand of a product (a
# runtime routine's argument: "||" over a local and a parameter times it,
# as in the first two) it must be that argument, 0 or 1, at every width
# and signedness; a quotient and a remainder by it too.
OPERAND="unsigned long r[14];\nint k = 7;\nunsigned int u = 40000;\nsigned char n = -11;\nlong kl = -9;\n__uint24 kt = 11;\n__int24 st = -5;\nunsigned char kc = 5;\nsigned char sc = -3;\nsigned char g = 120, *pg = &g;\nstatic int id(int x) { return x; }\nstatic unsigned long idl(unsigned long x) { return x; }\nstatic void f(int p, unsigned char q) {\n  signed char l;\n  l = -11;\n  r[0] = (long)((kt \\x7c\\x7c q) * ((l >= (unsigned char)0) & (p != idl(*pg))));\n  r[1] = (long)((kt \\x7c\\x7c q) * ((l < (unsigned char)0) \\x7c (p != idl(*pg))));\n}\nvoid main(void) {\n  f(40, 0xD8);\n  r[2] = k * ((n < 0) & (k != id(3)));\n  r[3] = u * ((n < 0) \\x7c (k == id(3)));\n  r[4] = kl * ((n < 0) & (k != id(3)));\n  r[5] = kt * ((n < 0) & (kt != idl(3)));\n  r[6] = st * ((n < 0) & (k != id(3)));\n  r[7] = kc * ((n < 0) & (k != id(3)));\n  r[8] = sc * ((n < 0) & (k != id(3)));\n  r[9] = (n < 0) * ((n >= 0) \\x7c (k != id(3)));\n  r[10] = 100 / ((n < 0) & (k != id(3)));\n  r[11] = kl % ((n < 0) \\x7c (k == id(3)));\n  r[12] = kt / ((n < 0) & (kt != idl(3)));\n  r[13] = 0x12345678L * ((n >= 0) & (k != id(3)));\n}"
OPW="00 00 00 00 01 00 00 00 07 00 00 00 40 9c 00 00 f7 ff ff ff 0b 00 00 00 fb ff ff ff 05 00 00 00 fd ff ff ff 01 00 00 00 64 00 00 00 00 00 00 00 0b 00 00 00 00 00 00 00"
# The same truth values passed to functions: an int, two ints, a long, a
# byte (which goes in W) and a 3-byte value.
ARGS="unsigned long r[7];\nint k = 7;\nsigned char n = -11;\nstatic int id(int x) { return x; }\nstatic int two(int a, int b) { return a * 10 + b; }\nstatic long idl(long x) { return x; }\nstatic unsigned char idc(unsigned char x) { return x + 1; }\nstatic __uint24 idt(__uint24 x) { return x; }\nvoid main(void) {\n  r[0] = id((n < 0) & (k != id(3)));\n  r[1] = two((n < 0) \\x7c (k == id(3)), (n < 0) & (k != id(3)));\n  r[2] = two((n >= 0) & (k != id(3)), (n >= 0) \\x7c (k == id(3)));\n  r[3] = idl((n < 0) & (k != id(3))) * 3;\n  r[4] = id((n >= 0) \\x7c (k == id(3)));\n  r[5] = idc((n < 0) & (k != id(3)));\n  r[6] = idt((n < 0) \\x7c (k == id(3))) + 0x10000;\n}"
ARGW="01 00 00 00 0b 00 00 00 00 00 00 00 03 00 00 00 00 00 00 00 02 00 00 00 01 00 01 00"
cases=(
  "operand|$OPERAND|--dump=_r:56|_r = $OPW"
  "args|$ARGS|--dump=_r:28|_r = $ARGW"
)
c_runCases NYX18ZQT1
e2e_summary nyx18_wrongcode13 "wrong-code"
