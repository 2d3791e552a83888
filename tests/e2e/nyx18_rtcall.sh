#!/usr/bin/env bash
# Operators that become calls of the runtime routines (data/sources/nyx18/rt):
# the routines' module read from a library given to the code generator, as
# the driver passes the shipped runtime, and no module defining them at all,
# which names the routine (2164) instead of stopping on the call's missing
# declaration.  The values of every operator and width are nyx18_exec's.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
e2e_scratch
for p in preq parn cgnyx18 asnyx18 linkra romgen nyx18sim libwrite; do
  [ -x "$ORVIK_STAGE/nyx/bin/$p" ] || { echo "SKIP: $p is not staged"; exit 0; }
done
rt=$ORVIK_SOURCE_DIR/data/sources/nyx18/rt
prog='unsigned int a = 300, b = 7, p, q, r;\nlong sa = -300000L, sb = 7, sq, sr;\n__uint24 t = 70000;\nunsigned char c = 200, cq;\n'
prog+='void main(void) {\n  p = a * b; q = a / b; r = a % b; sq = sa / sb; sr = sa % sb;\n  t %= (__uint24)9; cq = c; cq *= 3;\n}'
dumps=(--dump=_p:2 --dump=_q:2 --dump=_r:2 --dump=_sq:4 --dump=_sr:4 --dump=_t:3 --dump=_cq:1)
want='_p = 34 08|_q = 2a 00|_r = 06 00|_sq = 97 58 ff ff|_sr = ff ff ff ff|_t = 07 00 00|_cq = 58'

c_extra="$rt/mul.c $rt/div.c $rt/mod.c" c_extralib=1
c_run NYX18ZQT1 fromlib "$prog" --stack=compiled --- "${dumps[@]}"
check "routines from a library" "0|$want" "$st|$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')"

c_extra="" c_extralib=0
c_run NYX18ZQT1 none "$prog" --stack=compiled
check "no module defines the routines" "99|2164" "$st|$(msgnums "$tmp/c_none/cg.out" | tr ' ' '\n' | sort -u | paste -sd' ')"
grep -qF 'runtime routine "__wmul" is not defined by any module or library given' "$tmp/c_none/cg.out" ||
  fail "2164 text: $(cat "$tmp/c_none/cg.out")"

e2e_summary nyx18_rtcall "runtime call"
