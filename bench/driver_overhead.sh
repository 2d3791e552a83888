#!/usr/bin/env bash
# The driver's own cost: nyxc18 -C --nodel on 200 one-line assembly sources,
# beside the same 200 assembler runs started from a shell loop on the
# command files the driver kept, and the time nyxc18 takes to classify
# 10,000 inputs (objects, so no pass runs).  Prints the driver's time per
# pass and its share of the build (goals: at most 5 ms and at most 10% per
# pass; the 10,000 inputs in under a second).  Run by hand:
#
#   bench/driver_overhead.sh [path/to/stage/orvik/v2.31]
#
# Without a path the plain build's stage is used, else the first other
# build*/stage tree with an nyxc18 (a sanitizer build is far slower).  When no
# asnyx18 is staged, passrec stands in for it (the driver's share then
# comes out larger than against the real assembler).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
stage=${1:-}
if [ -z "$stage" ]; then
  for p in "$here"/build/stage/orvik/v* "$here"/build*/stage/orvik/v*; do
    [ -x "$p/nyx/bin/nyxc18" ] && { stage=$p; break; }
  done
fi
[ -x "$stage/nyx/bin/nyxc18" ] || { echo "no staged nyxc18 found; give the stage directory" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ORVIK_STAGE=$stage
source "$here/tests/e2e/lib/drvtree.bash"
replaced=()
[ -x "$stage/nyx/bin/asnyx18" ] || replaced=(asnyx18)
drvtree "$work/tree" "${replaced[@]}"
nyxc18=$drvtree_nyxc18
asnyx18="$work/tree/nyx/bin/asnyx18"

now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

mkdir "$work/src" "$work/obj"
for i in $(seq 1 200); do printf ' nop\n' >"$work/src/s$i.as"; done
cd "$work/src"
t0=$(now)
"$nyxc18" -Q --chip=NYX18ZQ01 -C --nodel -V --outdir="$work/obj" s*.as >"$work/v.txt" 2>&1 || true
t1=$(now)
mapfile -t cmds < <(grep -o '/nyx/bin/asnyx18 @[^ ]*' "$work/v.txt" | cut -d@ -f2)
t2=$(now)
for c in "${cmds[@]}"; do "$asnyx18" "@$c" >/dev/null 2>&1 || true; done
t3=$(now)
for c in "${cmds[@]}"; do rm -rf "$(dirname "$c")"; done
driver=$(secs "$t0" "$t1")
direct=$(secs "$t2" "$t3")
awk -v d="$driver" -v a="$direct" -v n="${#cmds[@]}" 'BEGIN {
  if (n == 0) { print "no assembler runs recorded"; exit 1 }
  own = (d - a) / n * 1000
  printf "200 sources: nyxc18 %.3f s, %d assembler runs alone %.3f s\n", d, n, a
  printf "driver per pass %.2f ms (goal <= 5), share %.1f%% (goal <= 10)\n", own, (d - a) / d * 100
}'

mkdir "$work/many"
cd "$work/many"
for i in $(seq 1 10000); do : >"m$i.obj"; done
t0=$(now)
"$nyxc18" -Q --chip=NYX18ZQ01 -C m*.obj >/dev/null 2>&1 || true
t1=$(now)
echo "10,000 inputs classified in $(secs "$t0" "$t1") s (goal < 1)"
