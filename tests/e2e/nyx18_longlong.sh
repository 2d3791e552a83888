#!/usr/bin/env bash
# long long (64 bits: parn --longlong=on, cgnyx18 --ll=1) in whole
# programs on the simulator: constants, copies, negation and the in-place
# sum, difference, and, or and exclusive or with a variable and with a
# constant, on pairs whose carries and borrows run through all eight bytes;
# the bytes are compared with Python's results.  Compiled and reentrant
# stack models, each image also after the assembler's optimizer.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
e2e_scratch
for p in preq parn cgnyx18 asnyx18 linkra romgen nyx18sim; do
  [ -x "$ORVIK_STAGE/nyx/bin/$p" ] || { echo "SKIP: $p is not staged"; exit 0; }
done
command -v python3 >/dev/null || { echo "SKIP: python3 is missing"; exit 0; }

# x and y per case; k is a constant for the constant forms.
cases=(
  '0x123456789ALL|-0x0FEDCBA987654321LL|0x7F'
  '-1LL|1LL|0x00FF00FF00FF00FFLL'
  '0x7FFFFFFFFFFFFFFFLL|-0x7FFFFFFFFFFFFFFFLL - 1|-2LL'
  '0x8000000000000000LL - 1|0x00000000FFFFFFFFLL|0x0123456789ABCDEFLL'
)
c_parnopts=--longlong=on
for c in "${cases[@]}"; do
  IFS='|' read -r x y k <<<"$c"
  ops=("+" "-" "&" "|" "^")
  decl="long long x, y, n" body="x = $x; y = $y; n = -x;\n" dumps=(--dump=_x:8 --dump=_y:8 --dump=_n:8)
  for i in "${!ops[@]}"; do
    decl+=", v$i, c$i"
    body+="v$i = x; v$i ${ops[$i]}= y; c$i = y; c$i ${ops[$i]}= $k;\n"
    dumps+=("--dump=_v$i:8" "--dump=_c$i:8")
  done
  want=$(python3 - "$x" "$y" "$k" <<'PY'
import sys
x, y, k = (eval(a.replace('LL', '')) for a in sys.argv[1:])
m = (1 << 64) - 1
def b(v):
    return ' '.join('%02x' % ((v & m) >> (8 * i) & 255) for i in range(8))
ops = [lambda a, c: a + c, lambda a, c: a - c, lambda a, c: a & c, lambda a, c: a | c, lambda a, c: a ^ c]
out = ['_x = ' + b(x), '_y = ' + b(y), '_n = ' + b(-x)]
for i, f in enumerate(ops):
    out += ['_v%d = %s' % (i, b(f(x, y))), '_c%d = %s' % (i, b(f(y, k)))]
print('|'.join(out))
PY
)
  for model in compiled reentrant; do
    c_run NYX18ZQT1 "ll-$model" "$decl;\nvoid main(void) {\n${body}}" "--stack=$model" --ll=1 --- "${dumps[@]}"
    got=$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')
    check "$x, $y, $k ($model)" "0|$want" "$st|$got"
  done
done

e2e_summary nyx18_longlong "long long on the simulator"
