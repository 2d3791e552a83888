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
# dumps (joined by "|"), so a "|" in the C text is written \x7c.
# A truth value ("&&" with a comma and a compound assignment in its
# right operand) times a constant, under "!": the product is -128, so the
# else branch runs, and the assignments in the operand leave s2 = 0x8030.
# Then the same operand in the value of "&&", "||" and "?:": the comma's
# left is stored before the compound assignment reads it.
ANDMUL="unsigned short ga3[2] = {0xFFFE, 0};\nunsigned int gi0 = 0, gi1 = 1;\n__uint24 g8 = 7211673;\n__uint24 *gq0 = &g8;\n__uint24 f1 = 16007364;\nunsigned int r[2];\nstatic void t(unsigned int p2) {\n  int s2 = 1;\n  if (!((((__int24)ga3[gi0]) && ((s2 = 0x7FB0, s2 += p2) && (f1 > ga3[gi1]))) * (((*gq0) << 3), ((signed char)(-128L))))) r[0] = 303; else r[0] = 69;\n  r[1] = s2;\n}\nvoid main(void) { t(0x80); }"
NESTED="unsigned int g = 5, z;\nint r[6];\nstatic void t(unsigned int p2) {\n  int s2 = 1, s3 = 1, s4 = 1;\n  r[0] = g && ((s2 = 0x7FB0, s2 += p2) && g);\n  r[1] = s2;\n  r[2] = z \x7c\x7c ((s3 = 7, s3 += p2) \x7c\x7c g);\n  r[3] = s3;\n  r[4] = g ? ((s4 = 9, s4 -= p2) && g) : 3;\n  r[5] = s4;\n}\nvoid main(void) { t(0x80); }"
# A compound division or remainder by a divisor converted to a wider
# unsigned type: the operation is done in that type, so a negative int
# divisor is a huge unsigned value (the quotient 0, the remainder the
# dividend), never the int itself.
UDIV="signed char c = 34; unsigned char one = 1; int r1, r2, r3; long r4;\nvoid main(void) { short s0 = 21726; int k = 21726; s0 /= (unsigned long)(~c - one); r1 = s0; k /= (unsigned long)(c - 70); r2 = k;\n r3 = 21726; r3 %= (unsigned long)(~c); r4 = 100; r4 /= (unsigned long)(-c); }"
cases=(
  "udiv|$UDIV|--dump=_r1:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:4|_r1 = 00 00|_r2 = 00 00|_r3 = de 54|_r4 = 00 00 00 00"
  "andmul|$ANDMUL|--dump=_r:4|_r = 45 00 30 80"
  "nested|$NESTED|--dump=_r:12|_r = 01 00 30 80 01 00 87 00 01 00 89 ff"
)
c_libs="$ORVIK_STAGE/nyx/lib/c90/nyx18-intlib-mrb-d24-f24-sz.lpp"
c_runCases NYX18ZQT1
e2e_summary nyx18_wrongcode18 "wrong-code"
