#!/usr/bin/env bash
# The address of an automatic stored to a pointer (or an int) at a fixed
# place, then written and read through: under the reentrant model the
# automatic is on the software stack and its address is FSR1 plus its frame
# address (once refused with 707, "bad SX", by the row for a constant
# address).  Runs under both stack models, plain and at -Og9.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup

# Each case: name | C text | simulator options | the dumps (joined by "|").
ADDR="int *p;\nunsigned char *q;\nint a;\nint r1;\nunsigned char r2, r3;\nvoid main(void) {\n  int b = 5;\n  unsigned char c[3] = {1, 2, 3};\n  p = &b;\n  *p = 0x1234;\n  r1 = b;\n  a = (int)&b;\n  p = 0;\n  p = (int *)a;\n  r2 = *p == 0x1234;\n  q = &c[1];\n  *q = 9;\n  r3 = c[1] + c[2];\n}"
cases=(
  "stkaddr|$ADDR|--dump=_r1:2 --dump=_r2:1 --dump=_r3:1|_r1 = 34 12|_r2 = 01|_r3 = 0c"
)
c_runCases NYX18ZQT1
e2e_summary nyx18_stkaddr "addresses of automatics"
