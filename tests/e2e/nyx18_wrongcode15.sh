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
# A signed operand narrower than the unsigned type it is taken to, "^" all
# ones of that type, as a truth value: the operand's sign fills the upper
# bytes, so -1 gives 0 (the test became ~x, then x against ~0 in the
# operand's own signed type, a constant out of its reach).  A call value,
# globals, locals and parameters, 2, 3 and 4 bytes, under if, while, "?:" and "!", and
# "==", "!=" and "-" of the same operands; ^ 0xFFFE stays true.
XNOT="signed char gc = -1;\nshort gs = -1;\nint g = 32767;\nunsigned int r[13];\nstatic signed char id(signed char x) { return x; }\nstatic void t(signed char c) {\n  unsigned short l0;\n  l0 = 65535U;\n  r[0] = 275; while (id(g) ^ l0) { r[0] = 127; break; }\n  r[1] = 275; if (gc ^ 0xFFFFu) r[1] = 127;\n  r[2] = (c ^ 0xFFFFu) ? 127 : 275;\n  r[3] = !(gc ^ 0xFFFFu);\n  r[4] = 275; if ((gc ^ 0xFFFFu) == 0) r[4] = 127;\n  r[5] = 275; if (gs ^ 0xFFFFFFFFUL) r[5] = 127;\n  r[6] = 275; if (gc ^ (__uint24)0xFFFFFF) r[6] = 127;\n  r[7] = 275; if (c ^ 0xFFFFFFFFUL) r[7] = 127;\n  r[8] = 275; if (gc ^ 0xFFFEu) r[8] = 127;\n  r[9] = 275; if (~(unsigned)gc != 0) r[9] = 127;\n  r[10] = 275; if (gc - 0xFFFFu) r[10] = 127;\n  r[11] = 275; if (gc != 0xFFFFu) r[11] = 127;\n  r[12] = 275; if (id(g) ^ 0xFFFFu) r[12] = 127;\n}\nvoid main(void) {\n  t(-1);\n}"
N="13 01"
cases=(
  "xnot|$XNOT|--dump=_r:26|_r = $N $N $N 01 00 7f 00 $N $N $N 7f 00 $N $N $N $N"
)
c_runCases NYX18ZQT1
e2e_summary nyx18_wrongcode15 "wrong-code"
