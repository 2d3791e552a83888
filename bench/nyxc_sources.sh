#!/usr/bin/env bash
# nyxc building many small assembly sources: nyxc --chip=NYX14ZQ01 -C on 1,
# 50 and 500 sources (one asnyx per source), beside gcc -c on as many host
# .s files (one host assembler per file).  Prints both times (best of three)
# and checks the goals: the time per source stays flat (500 sources within
# 11 times the time of 50) and nyxc within 3 times gcc's time.  Run by hand:
#
#   bench/nyxc_sources.sh [path/to/stage/orvik/v2.31]
#
# Without a path the plain build's stage is used.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
stage=${1:-$here/build/stage/orvik/v2.31}
nyxc="$stage/nyx/bin/nyxc"
[ -x "$nyxc" ] && [ -x "$stage/nyx/bin/asnyx" ] || { echo "no staged nyxc and asnyx in $stage" >&2; exit 2; }
command -v gcc >/dev/null || { echo "gcc not found" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$here/bench/lib/timing.bash"

declare -A nyx host
for n in 1 50 500; do
  d="$work/n$n"
  mkdir -p "$d/nyx" "$d/host"
  for i in $(seq 1 "$n"); do
    printf 'psect text%d,class=CODE,delta=2\ns%d: movlw %d\n' "$i" "$i" $((i % 256)) >"$d/nyx/s$i.as"
    printf '\t.text\n\t.globl s%d\ns%d:\n\tmovl $%d, %%eax\n' "$i" "$i" "$i" >"$d/host/s$i.s"
  done
  read -r t _ < <(cd "$d/nyx" && run "$nyxc" -Q --chip=NYX14ZQ01 -C s*.as)
  nyx[$n]=$t
  read -r t _ < <(cd "$d/host" && run gcc -c s*.s)
  host[$n]=$t
  printf '%4d sources: nyxc %6.2f s   gcc %6.2f s\n' "$n" "${nyx[$n]}" "${host[$n]}"
done
awk -v a="${nyx[50]}" -v b="${nyx[500]}" -v g="${host[500]}" 'BEGIN {
  r = a > 0 ? b / a : 0
  q = g > 0 ? b / g : 0
  printf "500/50: %.1f times (goal <= 11); nyxc/gcc at 500: %.2f times (goal <= 3)\n", r, q
}'
