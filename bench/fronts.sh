#!/usr/bin/env bash
# The fronts' own cost.  Prints the median wall time of five runs of:
#   orvik-ar -r x.a with 1,000 host objects (through the ar-based stand-in of
#   tamb-ar) beside ar r x.a with the same objects, each into a new archive;
#   goal: within 1.2 times;
#   orvik --chip=NYX18ZQ01 --ver beside nyxc18 --ver; goal: under 10 ms more.
# Run by hand:
#
#   bench/fronts.sh [path/to/stage/orvik/v2.31]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
stage=${1:-}
if [ -z "$stage" ]; then
  for p in "$here"/build/stage/orvik/v* "$here"/build*/stage/orvik/v*; do
    [ -x "$p/bin/orvik-ar" ] && { stage=$p; break; }
  done
fi
[ -x "$stage/bin/orvik-ar" ] || { echo "no staged orvik-ar found; give the stage directory" >&2; exit 2; }
command -v ar >/dev/null && command -v cc >/dev/null || { echo "ar and cc are needed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ORVIK_STAGE=$stage ORVIK_SOURCE_DIR=$here
source "$here/tests/e2e/lib/drvtree.bash"
source "$here/tests/e2e/lib/fronttree.bash"
fronttree "$work/tree"
fronttree_fronts "$work/tree"
cp "$stage/nyx/bin/orvik" "$work/tree/nyx/bin/orvik"

# median5 COMMAND...: the median wall time of five runs, in milliseconds.
median5() {
  local i t0 t1
  for i in 1 2 3 4 5; do
    rm -f "$work/objs/x.a"
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $1" >&2; exit 1; }
    t1=$(date +%s%N)
    echo $(((t1 - t0) / 1000))
  done | sort -n | sed -n 3p | awk '{ printf "%.2f", $1 / 1000 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

mkdir "$work/objs" && cd "$work/objs"
echo 'int f(void) { return 1; }' >f.c && cc -c f.c -o f.o
objs=()
for i in $(seq 1 1000); do cp f.o "o$i.o"; objs+=("o$i.o"); done
a=$(median5 "$fronttree_ar" -r x.a "${objs[@]}")
b=$(median5 ar r x.a "${objs[@]}")
printf 'orvik-ar -r, 1,000 objects  %8s ms   ar r %8s ms   ratio %s\n' "$a" "$b" "$(ratio "$a" "$b")"

a=$(median5 "$work/tree/nyx/bin/orvik" --chip=NYX18ZQ01 --ver)
b=$(median5 "$work/tree/nyx/bin/nyxc18" --ver)
printf 'orvik --ver                 %8s ms   nyxc18 --ver %8s ms   added %s ms\n' "$a" "$b" \
  "$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", a - b }')"
