#!/usr/bin/env bash
# The dump shows where parameters and autos live: storage, register and
# offset after each par and auto line (statics keep the short form).
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg.bash"
e2e_scratch

cparn par 'int add(int a, int b) { int t; static int s; t = a + b; s = t; return t; } void main(void) { add(1, 2); }'
cgrun par "$tmp/par.parn"
check "par status" 0 "$st"
check "par and auto lines" "  par add@a i st=1 reg=0 off=0
  par add@b i st=1 reg=0 off=0
  auto add@t i st=2 reg=0 off=0
  static add@s i" "$(dumped par '^  (par|auto|static) ')"

e2e_summary cg_frames "frames"
