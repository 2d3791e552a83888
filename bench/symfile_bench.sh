#!/usr/bin/env bash
# Times the driver's symbol-file reader through symtime: prelink symbol files
# of 25,000 symbols over 1,250 psects and of 100,000 symbols over 5,000
# psects (each psect with its bounds, functions and vector symbols) are read
# and queried.  Prints seconds and peak memory of each run (best of three)
# and the ratio (the goal: four times the input within five times the time).
# Run by hand:
#
#   bench/symfile_bench.sh [path/to/symtime]
#
# Without a path the first build*/stage tree with a symtime in it is used.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/bench/lib/timing.bash"
tool=${1:-}
if [ -z "$tool" ]; then
  for p in "$here"/build*/stage/orvik/v*/nyx/bin/symtime; do
    [ -x "$p" ] && { tool=$p; break; }
  done
fi
[ -x "$tool" ] || { echo "no symtime found; give its path" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# gen SYMBOLS PSECTS: psects of 0x40 bytes one after the other, each with its
# __L/__H/__B bounds; the other symbols spread over them, every tenth a
# function with its end, every fiftieth a vector.
gen() {
  awk -v n="$1" -v p="$2" 'BEGIN {
    for (i = 0; i < p; i++) {
      lo = i * 64
      printf "__Lps%d %X CODE 0\n__Hps%d %X CODE 0\n__Bps%d %X CODE 0\n", i, lo, i, lo + 64, i, lo
    }
    left = n - 3 * p
    for (i = 0; i < left; i++) {
      a = (i * 37) % (p * 64)
      if (i % 50 == 0) printf "vector_%X %X CODE 0\n", a, a
      else if (i % 10 == 0) printf "fn%d %X -1A CODE 0\n__end_offn%d %X CODE 0\n", i, a, i, a + 4
      else printf "sym%d %X CODE 0\n", i, a
    }
    print "%segments"
    printf "code 0 %X CODE 0 0\n", p * 64 - 1
  }' >"$work/s$1.sym"
}

declare -A secs
for n in 25000 100000; do
  gen "$n" $((n / 20))
  read -r t m < <(run "$tool" "$work/s$n.sym")
  secs[$n]=$t
  printf 'symbols %6d, psects %5d: %6ss %8s KB  (%s)\n' "$n" $((n / 20)) "$t" "$m" "$(cat "$work/out")"
done
echo "ratio x4/x1: $(ratio "${secs[100000]}" "${secs[25000]}")"
