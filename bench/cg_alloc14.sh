#!/usr/bin/env bash
# Times cgnyx's global allocation on generated units of 100, 1,000 and
# 5,000 globals of mixed sizes (1 to 64 bytes, each written once by main)
# for NYX14ZQ01 and NYX16ZQ01, and prints per unit cgnyx's time and peak
# memory, how many objects it placed and, from the developer trace, the
# bytes used in each bank space beside the lower bound (the sum of the
# sizes of the objects placed there).  Objects that do not fit the
# device's RAM are reported (1250) and counted as not placed.  Beside it,
# the time of avr-gcc -O1 -c on the same units.  Run by hand:
#
#   bench/cg_alloc14.sh [path/to/stage/nyx/bin]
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

# unit N: N globals of sizes 1-64 in a fixed mixed order, each written.
unit() {
  local n=$1 i
  for ((i = 0; i < n; i++)); do echo "unsigned char g$i[$(((i * 37 + i / 7) % 64 + 1))];"; done
  echo "void main(void) {"
  for ((i = 0; i < n; i++)); do echo "  g$i[0] = $((i % 256));"; done
  echo "}"
}

# timed COMMAND...: "seconds kilobytes" of the best of three runs, whatever
# the status.
timed() {
  local best= mem= t m
  for _ in 1 2 3; do
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$work/out" 2>"$work/err" || true
    read -r t m < <(tail -n 1 "$work/time")
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then best=$t; mem=$m; fi
  done
  echo "$best $mem"
}

printf '%-10s %6s %8s %8s %7s  %s\n' device globals seconds peak_kB placed "bank: used/bound"
for n in 100 1000 5000; do
  unit "$n" >"$work/u$n.c"
  "$bin/preq" "$work/u$n.c" "$work/u$n.i"
  "$bin/parn" --cfgdata=disabled -Gstrings,const -M -B -J -Y -r -RI --constauto "$work/u$n.i" "$work/u$n.parn"
  for dev in NYX14ZQ01 NYX16ZQ01; do
    mapfile -t pms <"$here/tests/fixtures/cg14/${dev,,}.pms"
    args=(-P$dev "-C$bin/../dat/nyxc.ini" "${pms[@]}" "-A$work/u.as" "$work/u$n.parn")
    read -r t m < <(timed "$bin/cgnyx" "${args[@]}")
    "$bin/cgnyx" --zeldebug=on,out:"$work/trace" "${args[@]}" >/dev/null 2>&1 || true
    # The last dump: objects by space (sum of sizes) and each space's use.
    banks=$(awk '/^=== dump wpa ===/ { delete b; delete u; placed = 0 }
      $1 == "obj" && $4 != "-" { b[$4] += $5; placed++ }
      $1 == "space" { u[$2] = $5 }
      END { for (s in b) if (s ~ /^(BANK|COMMON|BIGRAM)/) printf "%s:%d/%d ", s, u[s], b[s]; print "placed=" placed }' "$work/trace")
    grep -q '(1250)' "$work/err" && banks="(1250: RAM full) placed=-"
    printf '%-10s %6d %8s %8s %7s  %s\n' "$dev" "$n" "$t" "$m" "${banks##*placed=}" "${banks%placed=*}"
  done
  if command -v avr-gcc >/dev/null; then
    read -r t m < <(timed avr-gcc -O1 -c -o "$work/u.o" "$work/u$n.c")
    printf '%-10s %6d %8s %8s\n' avr-gcc "$n" "$t" "$m"
  fi
done
