#!/usr/bin/env bash
# Values of 2, 3 and 4 bytes read through pointers that may hold a RAM or
# a program-memory address (a const pointer given both), run as whole
# programs on the simulator: of 2-byte mixed pointers, and of 3-byte ones
# (a pointer that an integer also reaches, on a path never taken), in a
# sum, returned, and as a call's argument (a parameter of the compiled
# model, or pushed).  Each case runs under both stack models, plain and
# at -Og9, each image also after the assembler's optimizer; both the RAM
# and the program-memory target give the value C gives.  Assignments to
# automatics used as values, of 1 to 4 bytes.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup

# Each case: name | C text | simulator options | the dumps (joined by
# "|"); see nyx18_cover.sh.
T="const unsigned int ti[2] = {0x1234, 0xBEEF};\nconst __uint24 tt[2] = {0x10203, 0xABCDEF};\nconst unsigned long tl[2] = {9, 0x89ABCDEF};\nunsigned int gi = 0x4321;\n__uint24 gt = 0x123456;\nunsigned long gl = 0x01020304;\nunsigned int ri1, ri2;\n__uint24 rt1, rt2;\nunsigned long rl1, rl2, ra1, ra2;\n"
F="static unsigned int fi(const unsigned int *p) { return *p + 1; }\nstatic __uint24 ft(const __uint24 *p) { return *p + 1; }\nstatic unsigned long fl(const unsigned long *p, unsigned long b) { return *p + b; }\nstatic unsigned long add(unsigned long a, unsigned long b) { return a + b; }\nstatic unsigned long fa(const unsigned long *p) { return add(*p, 2); }\n"
RUN="void main(void) {\n ri1 = fi(\&gi); ri2 = fi(\&ti[1]); rt1 = ft(\&gt); rt2 = ft(\&tt[1]);\n rl1 = fl(\&gl, 1); rl2 = fl(\&tl[1], 1); ra1 = fa(\&gl); ra2 = fa(\&tl[1]);\n"
# The same pointers also given integers (a 3-byte mixed pointer).
WIDE="unsigned char never;\nunsigned int addr = 0x123;\n"
WIDECALLS=" if (never) { ri1 = fi((const unsigned int *)addr); rt1 = ft((const __uint24 *)addr); rl1 = fl((const unsigned long *)addr, 0); ra1 = fa((const unsigned long *)addr); }\n"
MIX2="${T}${F}${RUN}}"
MIX3="${T}${WIDE}${F}${RUN}${WIDECALLS}}"
D="--dump=_ri1:2 --dump=_ri2:2 --dump=_rt1:3 --dump=_rt2:3 --dump=_rl1:4 --dump=_rl2:4 --dump=_ra1:4 --dump=_ra2:4"
W="_ri1 = 22 43|_ri2 = f0 be|_rt1 = 57 34 12|_rt2 = f0 cd ab|_rl1 = 05 03 02 01|_rl2 = f0 cd ab 89|_ra1 = 06 03 02 01|_ra2 = f1 cd ab 89"
# Assignments to automatics (on the software stack under the reentrant
# model) used as values: a byte as a condition and as an operand of a
# conversion, and 2-, 3- and 4-byte values in sums.
ASG="unsigned char g = 5, r1, r2, r3;\nunsigned int w = 0x1234, rw;\n__uint24 t24 = 0x123456, rt;\nunsigned long l = 0x01020304, rl, rl2;\nstatic unsigned char f(unsigned char p, unsigned int q, __uint24 t, unsigned long m) {\n unsigned char s = 0; unsigned int sw; __uint24 st; unsigned long sl;\n if ((s = p) != 0) r1 = s;\n r2 = (s = ~g) ? 1 : 2;\n rl = (unsigned long)(s = p + 1);\n rw = (sw = q + 1) + 1; rt = (st = t + 1) + 1; rl2 = (sl = m + 1) + 1;\n return s + (unsigned char)sw + (unsigned char)st + (unsigned char)sl;\n}\nvoid main(void) { r3 = f(7, w, t24, l); }"
cases=(
  "mixed2|$MIX2|$D|$W"
  "mixed3|$MIX3|$D|$W"
  "assignval|$ASG|--dump=_r1:1 --dump=_r2:1 --dump=_r3:1 --dump=_rl:4 --dump=_rw:2 --dump=_rt:3 --dump=_rl2:4|_r1 = 07|_r2 = 01|_r3 = 99|_rl = 08 00 00 00|_rw = 36 12|_rt = 58 34 12|_rl2 = 06 03 02 01"
)
c_runCases NYX18ZQT1
e2e_summary nyx18_cover5 "mixed-pointer read"
