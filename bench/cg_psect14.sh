#!/usr/bin/env bash
# Times cgnyx on generated units of 500, 2,000 and 8,000 small functions
# for NYX14ZQ01 (each function one psect, so the psect-name table meets as
# many names), and prints per unit cgnyx's best time of three, the time per
# function, the growth beside the previous unit, the number of function
# psects written and, beside it, avr-gcc -O1 -S on the same unit.  Goal:
# the time per function stays flat (4x the functions at most 4.5x the
# time).  Run by hand:
#
#   bench/cg_psect14.sh [path/to/stage/nyx/bin]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-}
if [ -z "$bin" ]; then
  for p in "$here"/build*/stage/orvik/v*/nyx/bin; do
    [ -x "$p/cgnyx" ] && [ -x "$p/parn" ] && { bin=$p; break; }
  done
fi
[ -x "$bin/cgnyx" ] && [ -x "$bin/parn" ] && [ -x "$bin/preq" ] || { echo "no cgnyx, parn and preq found; give their directory" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# unit N: N functions, each storing to a global, all called from main.
unit() {
  local n=$1 i
  echo "unsigned char g;"
  for ((i = 0; i < n; i++)); do echo "void f$i(void) { g = $((i % 256)); }"; done
  echo "void main(void) {"
  for ((i = 0; i < n; i++)); do echo "  f$i();"; done
  echo "}"
}

# timed COMMAND...: the seconds of the best of three runs, whatever the status.
timed() {
  local best= t
  for _ in 1 2 3; do
    /usr/bin/time -f '%e' -o "$work/time" "$@" >"$work/out" 2>"$work/err" || true
    t=$(tail -n 1 "$work/time")
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; fi
  done
  echo "$best"
}

printf '%-10s %6s %8s %12s %7s %8s\n' program funcs seconds us_per_func growth psects
prev=
mapfile -t pms <"$here/tests/fixtures/cg14/nyx14zq01.pms"
for n in 500 2000 8000; do
  unit "$n" >"$work/u$n.c"
  "$bin/preq" "$work/u$n.c" "$work/u$n.i"
  "$bin/parn" --cfgdata=disabled -Gstrings,const -M -B -J -Y -r -RI --constauto "$work/u$n.i" "$work/u$n.parn"
  t=$(timed "$bin/cgnyx" -PNYX14ZQ01 "-C$bin/../dat/nyxc.ini" "${pms[@]}" "-A$work/u.as" "$work/u$n.parn")
  psects=$(grep -c ';psect for function' "$work/u.as" || true)
  growth=-
  [ -n "$prev" ] && growth=$(awk -v a="$t" -v b="$prev" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "-" }')
  printf '%-10s %6d %8s %12s %7s %8s\n' cgnyx "$n" "$t" "$(awk -v t="$t" -v n="$n" 'BEGIN { printf "%.1f", t * 1e6 / n }')" "$growth" "$psects"
  prev=$t
  if command -v avr-gcc >/dev/null; then
    t=$(timed avr-gcc -O1 -S -o "$work/u.s" "$work/u$n.c")
    printf '%-10s %6d %8s %12s\n' avr-gcc "$n" "$t" "$(awk -v t="$t" -v n="$n" 'BEGIN { printf "%.1f", t * 1e6 / n }')"
  fi
done
