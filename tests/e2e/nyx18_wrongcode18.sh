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
cases=(
  "andmul|$ANDMUL|--dump=_r:4|_r = 45 00 30 80"
  "nested|$NESTED|--dump=_r:12|_r = 01 00 30 80 01 00 87 00 01 00 89 ff"
)
c_runCases NYX18ZQT1
e2e_summary nyx18_wrongcode18 "wrong-code"
