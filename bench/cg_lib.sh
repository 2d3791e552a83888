#!/usr/bin/env bash
# Times the code generator's library selection: libraries of 100, 1,000 and
# 5,000 intermediate-code modules where module k calls module k+1, read
# against one main that calls module 1, so that every module is pulled in
# by the one read before it.  Prints the time and peak memory per size and
# the ratio 5,000/1,000; the goal is linear growth (within 6x).  Uses the
# staged test-only library writer.  Run by hand:
#
#   bench/cg_lib.sh [path/to/stage/nyx/bin]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-}
if [ -z "$bin" ]; then
  for p in "$here"/build*/stage/orvik/v*/nyx/bin; do
    [ -x "$p/cgnyx18-tt" ] && [ -x "$p/libwrite" ] && { bin=$p; break; }
  done
fi
[ -x "$bin/cgnyx18-tt" ] && [ -x "$bin/libwrite" ] || { echo "no cgnyx18-tt and libwrite found; give their directory" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }
bin=$(cd "$bin" && pwd)
dat="$bin/../dat/nyxc-18.ini"
chip=(-PNYX18ZQ01 "-C$dat" "-PMS1:data:0@COMRAM=0h-05Fh" "-PMS1:data:0@BANK0=060h-0FFh")
. "$(dirname "$0")/lib/timing.bash"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'void f1(void);\nvoid main(void) { f1(); }\n' >main.c
"$bin/preq" main.c main.i
"$bin/parn" --cfgdata=disabled main.i main.parn
declare -A took
for n in 100 1000 5000; do
  mods=()
  for ((k = 1; k <= n; k++)); do
    if ((k < n)); then
      printf 'void f%d(void);\nvoid f%d(void) { f%d(); }\n' $((k + 1)) "$k" $((k + 1)) >m$k.c
    else
      printf 'void f%d(void) { }\n' "$k" >m$k.c
    fi
    "$bin/preq" m$k.c m$k.i
    "$bin/parn" --cfgdata=disabled m$k.i m$k.parn
    mods+=("m$k.parn:m$k.parn:0:_f$k")
  done
  "$bin/libwrite" lib$n.lpp "${mods[@]}"
  read -r t m < <(run "$bin/cgnyx18-tt" "${chip[@]}" -Aout$n.as main.parn lib$n.lpp)
  took[$n]=$t
  printf '%5d modules: %6.2f s  %8d KiB peak\n' "$n" "$t" "$m"
done
awk -v a="${took[5000]}" -v b="${took[1000]}" 'BEGIN { if (b > 0) printf "5000/1000: %.2f (goal: at most 6)\n", a / b; else print "5000/1000: too fast to time" }'
