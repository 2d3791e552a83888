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
# An identity operation (| 0, ^ 0, * 1, / 1, - 0, + 0, << 0, >> 0) of a
# signed operand and an unsigned one of its rank is unsigned: widened, it
# takes zeros, not the signed operand's sign (the operation was dropped,
# leaving the signed operand's type).  3- and 2-byte operands, the
# constant on either side, and a signed char, global and local, that C
# takes to the unsigned 3-byte type.
IDENT="__int24 t = -28;\nint i = -28;\nsigned char g = -28;\nunsigned long r[18];\nvoid main(void) {\n  signed char c;\n  c = -28;\n  r[14] = (unsigned long)(((__uint24)0L) ^ c);\n  r[15] = (unsigned long)(g \\x7c (__uint24)0);\n  r[16] = (unsigned long)(c * (__uint24)1);\n  r[17] = (unsigned long)((__uint24)0 + g);\n  r[0] = (unsigned long)(((__uint24)0L) ^ t);\n  r[1] = (unsigned long)(t ^ (__uint24)0);\n  r[2] = (unsigned long)((__uint24)0 \\x7c t);\n  r[3] = (unsigned long)(t \\x7c (__uint24)0);\n  r[4] = (__uint24)0 + t;\n  r[5] = t * (__uint24)1;\n  r[6] = 0U ^ i;\n  r[7] = i \\x7c 0U;\n  r[8] = i * 1U;\n  r[9] = i / 1U;\n  r[10] = i - 0U;\n  r[11] = 0U + i;\n  r[12] = (unsigned)i << 0;\n  r[13] = (unsigned)i >> 0;\n}"
U24="e4 ff ff 00" U16="e4 ff 00 00"
cases=(
  "ident|$IDENT|--dump=_r:72|_r = $U24 $U24 $U24 $U24 $U24 $U24 $U16 $U16 $U16 $U16 $U16 $U16 $U16 $U16 $U24 $U24 $U24 $U24"
)
c_runCases NYX18ZQT1
e2e_summary nyx18_wrongcode11 "wrong-code"
