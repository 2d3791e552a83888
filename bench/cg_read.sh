#!/usr/bin/env bash
# Times the code generator's reader (cgnyx18-tt in the feature-list run
# -F, where a unit without main stops after the reading; then cgnyx18 and
# cgnyx, the NYX18 and the NYX12/NYX14 builds with their register models,
# cgnyx on NYX14ZQ01) beside parn on
# the same generated C unit of about 100,000 lines (the parser benchmark's
# unit: functions with locals, loops, calls and strings, and initialised
# globals), and prints both times, the
# ratio and the peak memory; the reader's peak is also measured on half the
# input, so that its growth can be seen.  The goal: at most twice parn's
# time, memory growing linearly; cgnyx within 10% of cgnyx18's time and
# peak memory (the median user CPU time of seven runs each).  Given the bin directory of an earlier
# build as well, both readers read the same parn output seven times each,
# and the median user CPU time of each is printed with the peak memory of
# that run, so that a change can be held against the state before it.
# Run by hand:
#
#   bench/cg_read.sh [path/to/stage/nyx/bin] [lines] [earlier/stage/nyx/bin]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-}
lines=${2:-100000}
earlier=${3:-}
if [ -z "$bin" ]; then
  for p in "$here"/build*/stage/orvik/v*/nyx/bin; do
    [ -x "$p/cgnyx18-tt" ] && [ -x "$p/parn" ] && { bin=$p; break; }
  done
fi
[ -x "$bin/cgnyx18-tt" ] && [ -x "$bin/cgnyx18" ] && [ -x "$bin/cgnyx" ] && [ -x "$bin/parn" ] ||
  { echo "no cgnyx18-tt, cgnyx18, cgnyx and parn found; give their directory" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }
dat="$bin/../dat/nyxc-18.ini"
dat14="$bin/../dat/nyxc.ini"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$here/bench/parn_bench.sh" --unit "$lines" "$work/big.c"
"$here/bench/parn_bench.sh" --unit "$((lines / 2))" "$work/half.c"
echo "source: $(wc -l <"$work/big.c") lines"
. "$(dirname "$0")/lib/timing.bash"

for u in big half; do
  "$bin/preq" "$work/$u.c" "$work/$u.i"
  "$bin/parn" --cfgdata=disabled "$work/$u.i" "$work/$u.parn"
done
read -r pt pm < <(run "$bin/parn" --cfgdata=disabled "$work/big.i" "$work/big.parn")
read -r ct cm < <(run "$bin/cgnyx18-tt" -F -PNYX18ZQ01 "-C$dat" -A"$work/big.as" "$work/big.parn")
read -r _ hm < <(run "$bin/cgnyx18-tt" -F -PNYX18ZQ01 "-C$dat" -A"$work/half.as" "$work/half.parn")
printf 'parn:          %6.2f s  %8d KiB peak\n' "$pt" "$pm"
printf 'cgnyx18-tt:    %6.2f s  %8d KiB peak (half the input: %d KiB)\n' "$ct" "$cm" "$hm"
awk -v c="$ct" -v p="$pt" 'BEGIN { if (p > 0) printf "ratio reader/parn: %.2f\n", c / p; else print "ratio: parn too fast to time" }'
read -r rt rm < <(run_median "$bin/cgnyx18" -F -PNYX18ZQ01 "-C$dat" -A"$work/big18.as" "$work/big.parn")
read -r xt xm < <(run_median "$bin/cgnyx" -F -PNYX14ZQ01 "-C$dat14" -A"$work/big14.as" "$work/big.parn")
read -r _ xh < <(run "$bin/cgnyx" -F -PNYX14ZQ01 "-C$dat14" -A"$work/half14.as" "$work/half.parn")
printf 'median user CPU of 7 runs, peak memory of the median run:\n'
printf '  cgnyx18:      %6.2f s  %8d KiB\n' "$rt" "$rm"
printf '  cgnyx:        %6.2f s  %8d KiB (half the input: %d KiB)\n' "$xt" "$xm" "$xh"
awk -v x="$xt" -v r="$rt" -v a="$xm" -v b="$rm" 'BEGIN { if (r > 0) printf "  cgnyx/cgnyx18: time %.3f, memory %.3f\n", x / r, a / b }'
if [ -n "$earlier" ]; then
  [ -x "$earlier/cgnyx18-tt" ] || { echo "no cgnyx18-tt in $earlier" >&2; exit 2; }
  read -r nt nm < <(run_median "$bin/cgnyx18-tt" -F -PNYX18ZQ01 "-C$dat" -A"$work/big.as" "$work/big.parn")
  read -r et em < <(run_median "$earlier/cgnyx18-tt" -F -PNYX18ZQ01 "-C$dat" -A"$work/big.as" "$work/big.parn")
  printf 'median user CPU of 7 runs, peak memory of the median run:\n'
  printf '  this reader:    %6.2f s  %8d KiB\n' "$nt" "$nm"
  printf '  earlier reader: %6.2f s  %8d KiB\n' "$et" "$em"
  awk -v n="$nt" -v e="$et" -v a="$nm" -v b="$em" 'BEGIN { if (e > 0) printf "  this/earlier: time %.3f, memory %.3f\n", n / e, a / b }'
fi
