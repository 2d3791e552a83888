#!/usr/bin/env bash
# Times the code generators' tree pattern matcher through cgmatchtime on
# nested binary trees of depth 50, 100, 200 and 400 (the nested operand on
# the left, a leaf on the right) against tests/fixtures/rules/bench.rules,
# where every operator first tries a row whose register demand fails only
# at the bottom of the tree, and every leaf wants one of two registers.
# For each depth: the median time of 101 matches, the time per node, the
# memo's entries and hits and the rows tried per node (the goal: time per
# node flat, doubling the depth at most 2.5 times the time; memo entries
# linear in the depth).  Beside them the host's "gcc -O0 -S" on a function
# returning an expression of the same shape (median user CPU of seven
# runs), and depths 4 to 10 with the memo off, where the retries grow
# about fourfold per level (depth 20 would take days).  The cgnyx column:
# the same trees matched with cgnyx's own table for a byte in W
# (cgmatchtime1x, beside cgmatchtime), its time per node and the ratio to
# the depth before; the longest probe of that table's transition hash
# (nyx1x_rules.lst, the goal at most 15 slots) is printed with it.  Run by
# hand on a plain build:
#
#   bench/cg_match.sh [path/to/cgmatchtime]
#
# Without a path the plain build's cgmatchtime (build/) is used, else the
# first build*/stage tree with one in it that is not a sanitizer build.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/bench/lib/timing.bash"
tool=${1:-}
if [ -z "$tool" ]; then
  for p in "$here"/build/stage/orvik/v*/nyx/bin/cgmatchtime "$here"/build*/stage/orvik/v*/nyx/bin/cgmatchtime; do
    case $p in *asan*) continue ;; esac
    [ -x "$p" ] && { tool=$p; break; }
  done
fi
[ -x "$tool" ] || { echo "no cgmatchtime found; give its path" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }
havegcc=1
command -v gcc >/dev/null || havegcc=0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

field() { sed -n "s/.* $1 \([^ ]*\).*/\1/p"; }

# csource DEPTH: int f(a0..a7) returning the nested expression.
csource() {
  awk -v d="$1" 'BEGIN {
    split("+ - * & | ^", ops, " ")
    e = "a0"
    for (i = 0; i < d; i++) e = "(" e " " ops[i % 6 + 1] " a" (i % 7 + 1) ")"
    print "int f(int a0, int a1, int a2, int a3, int a4, int a5, int a6, int a7) { return " e "; }"
  }'
}

tool1x=$(dirname "$tool")/cgmatchtime1x
[ -x "$tool1x" ] || tool1x=
lst=$(dirname "$tool")/../../../../../generated/nyx1x_rules.lst
probe=-
[ -f "$lst" ] && probe=$(sed -n 's/.* longest probe \([0-9]*\).*/\1/p' "$lst" | tail -n 1)

printf '%-6s %-6s %-11s %-12s %-8s %-8s %-9s %-10s %-7s %-9s %-13s %s\n' depth nodes match_ms per_node_us memo hits rows/node gcc_ms x_prev \
  cgnyx_ms cgnyx_node_us x_prev
prev=
prev1x=
for d in 50 100 200 400; do
  c1=- c2=- c3=-
  if [ -n "$tool1x" ]; then
    o1=$("$tool1x" "$d" 101 || true)
    c1=$(echo "$o1" | field median_ms)
    c2=$(echo "$o1" | field per_node_us)
    [ -n "$prev1x" ] && c3=$(awk -v a="$c1" -v b="$prev1x" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
    prev1x=$c1
  fi
  out=$("$tool" "$d" 101)
  ms=$(echo "$out" | field median_ms)
  g=-
  if [ $havegcc = 1 ]; then
    csource "$d" >"$work/t$d.c"
    read -r s _ < <(run_median gcc -O0 -S -o "$work/t$d.s" "$work/t$d.c")
    g=$(awk -v s="$s" 'BEGIN { printf "%.1f", s * 1000 }')
  fi
  r=-
  [ -n "$prev" ] && r=$(awk -v a="$ms" -v b="$prev" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
  printf '%-6s %-6s %-11s %-12s %-8s %-8s %-9s %-10s %-7s %-9s %-13s %s\n' "$d" "$(echo "$out" | field nodes)" "$ms" \
    "$(echo "$out" | field per_node_us)" "$(echo "$out" | field memo_entries)" "$(echo "$out" | field memo_hits)" \
    "$(echo "$out" | field rows_per_node)" "$g" "$r" "$c1" "$c2" "$c3"
  prev=$ms
done
echo "cgnyx table: longest probe $probe slots (goal at most 15)"
echo "memo off:"
for d in 4 6 8 10; do
  off=$("$tool" "$d" 3 nomemo)
  on=$("$tool" "$d" 21)
  printf '  depth %-3s off %s ms (%s rows/node)   on %s ms (%s rows/node)\n' "$d" "$(echo "$off" | field median_ms)" \
    "$(echo "$off" | field rows_per_node)" "$(echo "$on" | field median_ms)" "$(echo "$on" | field rows_per_node)"
done
