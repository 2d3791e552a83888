#!/usr/bin/env bash
# Programs the code generator once got wrong, run on the simulator: calls
# through a pointer that may reach two functions of two byte parameters
# (the second parameter is not passed in W, so every target must read it
# from where the call stored it: the targets share one parameter block),
# also when one target has a frame of its own above a callee's or calls a
# runtime routine, and calls through such a pointer whose value is a word
# or a long (read from the shared block, where the code generator had no
# row for it); and a store through a local pointer in a function whose
# unused local array of pointers has an initialiser.  Each is compiled,
# assembled with and without the assembler's optimizer, linked and run
# under each stack model it is listed for, plain and at -Og9; the values
# the program wrote to LATA or left in RAM are those C gives.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup
rt=$ORVIK_SOURCE_DIR/data/sources/nyx18/rt
LATA='volatile unsigned char LATA @ 0xF63;\n'
FP='unsigned char (*op)(unsigned char, unsigned char);\n'
# Each case: name ("/MODEL" when it runs under that stack model only) | C
# text | runtime modules it needs (words of $rt) | simulator options | what
# the simulator printed, joined by "|" (stop lines aside).
cases=(
  "fpmul|${LATA}unsigned char add(unsigned char a, unsigned char b) { return a + b; }\nunsigned char mul(unsigned char a, unsigned char b) { return a * b; }\n${FP}void main(void) { op = add; LATA = op(3, 4); op = mul; LATA = op(6, 5); }|mul.c|--out=LATA|LATA 0x07|LATA 0x1E"
  "fpframe|${LATA}unsigned char g;\nvoid h(unsigned char x, unsigned char y) { g += x + y; }\nunsigned char add(unsigned char a, unsigned char b) { h(a, b); return a + b; }\nunsigned char sub(unsigned char a, unsigned char b) { return a - b; }\n${FP}void main(void) { op = add; LATA = op(3, 4); op = sub; LATA = op(6, 5); LATA = g; }||--out=LATA|LATA 0x07|LATA 0x01|LATA 0x07"
  "fpthree|${LATA}unsigned char g;\nvoid h(unsigned char x, unsigned char y) { g = x ^ y; }\nunsigned char f1(unsigned char a, unsigned char b) { h(b, a); return a - b; }\nunsigned char f2(unsigned char a, unsigned char b) { return b; }\nunsigned char f3(unsigned char a, unsigned char b) { h(a, 1); return a + b + g; }\n${FP}unsigned char k;\nvoid main(void) {\n  for (k = 0; k < 3; k++) {\n    op = k == 0 ? f1 : k == 1 ? f2 : f3;\n    LATA = op(9, k + 2);\n  }\n}||--out=LATA|LATA 0x07|LATA 0x03|LATA 0x15"
  "fpword|unsigned int r1, r2;\nunsigned int add(unsigned int a, unsigned int b) { return a + b; }\nunsigned int sub(unsigned int a, unsigned int b) { return a - b; }\nunsigned int (*op)(unsigned int, unsigned int);\nvoid main(void) { op = add; r1 = op(300, 4); op = sub; r2 = op(6, 500); }||--dump=_r1:2 --dump=_r2:2|_r1 = 30 01|_r2 = 12 fe"
  "fplong|long r1, r2;\nunsigned char g;\nvoid h(unsigned char x, unsigned char y) { g = x + y; }\nlong f1(long a, long b) { h(1, 2); return a + b; }\nlong f2(long a, long b) { return a - b; }\nlong (*lp)(long, long);\nvoid main(void) { lp = f1; r1 = lp(70000L, 5); lp = f2; r2 = lp(5, 70000L); }||--dump=_r1:4 --dump=_r2:4 --dump=_g:1|_r1 = 75 11 01 00|_r2 = 95 ee fe ff|_g = 03"
  "unusedarr/reentrant|int result;\nint g_4;\nvoid main(void) {\n  int *l_3;\n  int *l_arr[5][4][7] = {{{0}}};\n  l_3 = &g_4;\n  *l_3 = 0x62;\n  result = g_4;\n}||--dump=_result:2 --dump=_g_4:2|_result = 62 00|_g_4 = 62 00"
  "unusedarr2|int result;\nint g_4;\nvoid f(void) {\n  int *l_3;\n  int *l_arr[2][4][7] = {{{&g_4}}};\n  l_3 = &g_4;\n  *l_3 = 0x62;\n}\nvoid main(void) { f(); result = g_4; }||--dump=_result:2 --dump=_g_4:2|_result = 62 00|_g_4 = 62 00"
)
# The simulator's port is outside the modelled RAM (1262); the unused
# arrays are named (1090).
c_quiet="1262 1090"
for model in compiled reentrant; do
  for c in "${cases[@]}"; do
    IFS='|' read -r name text mods sim want <<<"$c"
    [[ $name == */* && $name != */$model ]] && continue
    name=${name%/*}
    want=${c#*|*|*|*|}
    c_extra=""
    for m in $mods; do c_extra+=" $rt/$m"; done
    c_extralib=0
    [ -n "$c_extra" ] && c_extralib=1
    for og in "" -Og9; do
      # shellcheck disable=SC2086
      c_run NYX18ZQT1 "$name-$model$og" "$text" "--stack=$model" $og --- $sim
      got=$(printf '%s\n' "$c_out" | grep -v '^stop ' | sed 's/ @[0-9]*$//' | paste -sd '|')
      [[ "$st|$got" == "0|$want" ]] || check "$name ($model${og:+ $og})" "0|$want" "$st|$got"
    done
  done
done
e2e_summary nyx18_wrongcode3 "wrong-code"
