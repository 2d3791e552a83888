#!/usr/bin/env bash
# Whether a line compiles must not depend on the rest of the file: arrays
# indexed by computed values (buf[a & 15], buf[a >> 4], an int index,
# through a pointer), one array of 16 bytes per function, in a generated
# file of enough functions that the later arrays lie past bank 0 (where the
# address of an element takes two bytes, not one).  Every function writes
# an element and reads it back; main keeps each value in r.  Runs under
# both stack models, plain and at -Og9.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup

# 24 arrays of 16 bytes: more than bank 0 holds.  Function i stores
# i * 7 + 1 at index i % 16 and reads it back; the forms of the index take
# turns over i.
n=24
text="unsigned char r[$n];\\n"
calls=""
want="_r ="
for ((i = 0; i < n; i++)); do
  text+="unsigned char b$i[16];\n"
  case $((i % 4)) in
  0) text+="void w$i(unsigned char a, unsigned char v) { b$i[a & 15] = v; }\nunsigned char r$i(unsigned char a) { return b$i[a & 15]; }\n"
     arg=$((i + 16)) ;;
  1) text+="void w$i(unsigned char a, unsigned char v) { b$i[a >> 4] = v; }\nunsigned char r$i(unsigned char a) { return b$i[a >> 4]; }\n"
     arg=$(((i % 16) * 16 + 5)) ;;
  2) text+="void w$i(int a, unsigned char v) { b$i[a & 15] = v; }\nunsigned char r$i(int a) { return b$i[a & 15]; }\n"
     arg=$((i + 0x120)) ;;
  3) text+="void w$i(unsigned char a, unsigned char v) { unsigned char *p = b$i; p[(int)(a & 15)] = v; }\nunsigned char r$i(unsigned char a) { unsigned char *p = b$i; return p[(int)(a & 15)]; }\n"
     arg=$((i + 32)) ;;
  esac
  calls+="  w$i($arg, $((i * 7 + 1)));\n  r[$i] = r$i($arg);\n"
  want+=$(printf ' %02x' $((i * 7 + 1)))
done
text+="void main(void) {\n$calls}"

cases=("bankidx|$text|--dump=_r:$n|$want")
c_runCases NYX18ZQT1
e2e_summary nyx18_bankidx "computed indexes of arrays in every bank"
