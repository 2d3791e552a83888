#!/usr/bin/env bash
# Whole C programs run: C through preq, parn and cgnyx18, assembled (with
# and without the assembler's optimizer), linked behind the test start-up
# module and run on the simulator from reset, under the compiled and the
# reentrant stack models.  The start-up code clears and initialises the
# data (the RAM starts filled with 0xA5), main's closing jump ends the run.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
e2e_scratch
for p in preq parn cgnyx18 asnyx18 linkra romgen nyx18sim; do
  [ -x "$ORVIK_STAGE/nyx/bin/$p" ] || { echo "SKIP: $p is not staged"; exit 0; }
done

# Each case: name | C text | simulator options | what the run prints (lines
# joined by "|", cycle counts and stop positions left out).
cases=(
  'store|unsigned char x; void main(void) { x = 5; }|--dump=_x:1|stop halt|_x = 05'
  'data|unsigned char a = 7, b;\nunsigned int c = 0x1234;\nvoid main(void) { }|--dump=_a:1 --dump=_b:1 --dump=_c:2|stop halt|_a = 07|_b = 00|_c = 34 12'
  'call|volatile unsigned char LATA @ 0xF63;\nunsigned char g;\nvoid f(void) { g = 3; }\nvoid main(void) { f(); LATA = g; }|--out=LATA|LATA 0x03|stop halt'
)
# LATA is declared in the program itself, outside the RAM spaces: 1262.
c_quiet=1262
for model in compiled reentrant; do
  for c in "${cases[@]}"; do
    IFS='|' read -r name text sim want <<<"$c"
    want=${c#*|*|*|}
    # shellcheck disable=SC2086
    c_run NYX18ZQT1 "$name-$model" "$text" "--stack=$model" --- $sim
    got=$(printf '%s\n' "$c_out" | sed 's/ @[0-9]*$//; s/ pc=.*//' | paste -sd '|')
    check "$name ($model)" "0|$want" "$st|$got"
  done
done

# A further C file goes into the same code-generator run (c_extra): main
# calls a function defined there, which sets a global of the main file.
printf '%s\n' 'extern unsigned char g;' 'void f(void) { g = 7; }' >"$tmp/other.c"
c_extra=("$tmp/other.c")
c_run NYX18ZQT1 extra 'unsigned char g;\nvoid f(void);\nvoid main(void) { f(); }' --- --dump=_g:1
c_extra=()
got=$(printf '%s\n' "$c_out" | grep '^_g')
check "extra C file" "0|_g = 07" "$st|$got"

e2e_summary nyx18_run "whole-program run"
