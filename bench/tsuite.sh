#!/usr/bin/env bash
# Times the test-suite framework through tsuitetime: 10,000 cases with empty
# functions are added, run in display mode 0, and both reports written;
# xmllint then reads the XML report.  Printed: the fixed speed calibration
# on its own, then adding, running and writing (the goal: under 0.5 s
# together), and the XML writer beside xmllint reading the same file (the
# goal: the writer no slower).  Each figure is the best of three runs.  Run by hand:
#
#   bench/tsuite.sh [path/to/tsuitetime] [cases]
#
# Without a path the first build*/stage tree with a tsuitetime in it is used.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
prog=${1:-}
cases=${2:-10000}
if [ -z "$prog" ]; then
  for p in "$here"/build*/stage/orvik/v*/nyx/bin/tsuitetime; do
    [ -x "$p" ] && { prog=$p; break; }
  done
fi
[ -x "$prog" ] || { echo "no tsuitetime found; give its path" >&2; exit 2; }
command -v xmllint >/dev/null || { echo "xmllint not found" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

best() { sort -n | head -1; }
: >"$work/runs"
for _ in 1 2 3; do "$prog" "$cases" "$work" >>"$work/runs"; done
cal=$(awk '$1 == "calibration" { print $2 }' "$work/runs" | best)
rest=$(awk '$1 == "rest" { print $2 }' "$work/runs" | best)
xml=$(awk '$1 == "add" { print $6 }' "$work/runs" | best)
: >"$work/lint"
for _ in 1 2 3; do
  s=$(date +%s.%N)
  xmllint --noout "$work/test_report.xml"
  e=$(date +%s.%N)
  awk -v s="$s" -v e="$e" 'BEGIN { printf "%.3f\n", e - s }' >>"$work/lint"
done
lint=$(best <"$work/lint")
printf '%d cases, %s bytes of XML\n' "$cases" "$(wc -c <"$work/test_report.xml")"
printf 'calibration loop:             %ss\n' "$cal"
printf 'add, run, both reports:       %ss (goal: under 0.5)\n' "$rest"
printf 'XML writer %ss, xmllint reading it %ss\n' "$xml" "$lint"
