#!/usr/bin/env bash
# orvik-cc's cost per word: "orvik-cc -### -mcpu=16zq01" with 1,000 and
# 20,000 -D words, beside "gcc -### -c" with the same words (both read,
# translate and print the command line without compiling).  Prints the
# median wall time of five runs of each.  Goals: twenty times the words in
# at most 25 times the time, and orvik-cc within twice gcc's time.  Run by
# hand:
#
#   bench/orvikcc_words.sh [path/to/stage/orvik/v2.31]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
stage=${1:-}
if [ -z "$stage" ]; then
  for p in "$here"/build/stage/orvik/v* "$here"/build*/stage/orvik/v*; do
    [ -x "$p/bin/orvik-cc" ] && { stage=$p; break; }
  done
fi
[ -x "$stage/bin/orvik-cc" ] || { echo "no staged orvik-cc found; give the stage directory" >&2; exit 2; }
command -v gcc >/dev/null || { echo "gcc not found" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ORVIK_STAGE=$stage
source "$here/tests/e2e/lib/drvtree.bash"
source "$here/tests/e2e/lib/fronttree.bash"
fronttree "$work/tree"
cc=$fronttree_cc
echo 'int x;' >"$work/t.c"

# median5 COMMAND...: the median wall time of five runs, in milliseconds.
median5() {
  local i t0 t1
  for i in 1 2 3 4 5; do
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1 || { echo "failed: $1" >&2; exit 1; }
    t1=$(date +%s%N)
    echo $(((t1 - t0) / 1000))
  done | sort -n | sed -n 3p | awk '{ printf "%.2f", $1 / 1000 }'
}

declare -A ms
for n in 1000 20000; do
  words=()
  for ((i = 0; i < n; i++)); do words+=("-DNAME_$i=$i"); done
  ms[cc$n]=$(median5 "$cc" -### -mcpu=16zq01 "${words[@]}" "$work/t.c")
  ms[gcc$n]=$(median5 gcc -### -c "${words[@]}" "$work/t.c")
  printf '%6d words: orvik-cc %8s ms   gcc %8s ms   ratio %s\n' "$n" "${ms[cc$n]}" "${ms[gcc$n]}" \
    "$(awk -v a="${ms[cc$n]}" -v b="${ms[gcc$n]}" 'BEGIN { printf "%.2f", a / b }')"
done
awk -v a="${ms[cc1000]}" -v b="${ms[cc20000]}" -v g="${ms[gcc1000]}" -v h="${ms[gcc20000]}" \
  'BEGIN { printf "20 times the words: orvik-cc %.1f times the time, gcc %.1f times\n", b / a, h / g }'
