#!/usr/bin/env bash
# Times tamb-pa's suffix array (SA-IS) and LCP (Kasai) through tamb_sa_time:
# random texts of 10^6 and 10^7 symbols over 1,000 values, a highly
# repetitive text of 10^7, and 10^7 random byte values beside Debian's
# libdivsufsort on the same kind of text.  Prints seconds and peak memory of
# each run (the least of three) and the ratios against the goals: 10^7 within 12
# times the 10^6 time, at most 3 times libdivsufsort's time, peak memory
# about five arrays of 4n bytes.  Run by hand:
#
#   bench/tamb_sa_bench.sh [path/to/tamb_sa_time]
#
# libdivsufsort is a bench-only dependency: this script installs
# libdivsufsort-dev with apt-get when it is missing (the build never needs
# it); without apt-get or root the comparison is skipped.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
prog=${1:-}
if [ -z "$prog" ]; then
  # The plain build first: a sanitizer build's figures mean nothing here.
  for p in "$here"/build/stage/orvik/v*/nyx/bin/tamb_sa_time "$here"/build*/stage/orvik/v*/nyx/bin/tamb_sa_time; do
    [ -x "$p" ] && { prog=$p; break; }
  done
fi
[ -x "$prog" ] || { echo "no tamb_sa_time found; give its path" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
# best3 COMMAND...: three runs; prints the least "sa" and "lcp" seconds the
# program reports for itself (without making the text) and the peak memory.
best3() {
  local s= l= m= a b k
  for _ in 1 2 3; do
    /usr/bin/time -f '%M' -o "$work/time" "$@" >"$work/out" 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    read -r _ a _ b <"$work/out"
    read -r k <"$work/time"
    if [ -z "$s" ] || awk -v x="$a" -v y="$s" 'BEGIN { exit !(x < y) }'; then s=$a; fi
    if [ -z "$l" ] || awk -v x="$b" -v y="$l" 'BEGIN { exit !(x < y) }'; then l=$b; fi
    m=$k
  done
  echo "$s ${l:-0} $m"
}

declare -A sa lcp
for spec in "random 1000000 1000" "random 10000000 1000" "repeat 10000000" "bytes 10000000"; do
  read -r s l m < <(best3 "$prog" $spec)
  key=${spec// /_}
  sa[$key]=$s
  lcp[$key]=$l
  n=$(echo "$spec" | awk '{ print $2 }')
  printf '%-22s sa %6ss lcp %6ss peak %8s KB (%.1f x 4n)\n' "$spec" "$s" "$l" "$m" \
    "$(awk -v m="$m" -v n="$n" 'BEGIN { printf "%.1f", m * 1024 / (4 * n) }')"
done
echo "ratio 10^7/10^6 (random, 1000 values): sa $(ratio "${sa[random_10000000_1000]}" "${sa[random_1000000_1000]}")," \
  "lcp $(ratio "${lcp[random_10000000_1000]}" "${lcp[random_1000000_1000]}") (goal: at most 12)"

have_dss() { echo "#include <divsufsort.h>" | cc -E - >/dev/null 2>&1; }
if ! have_dss && command -v apt-get >/dev/null && [ "$(id -u)" = 0 ]; then
  apt-get install -y -q libdivsufsort-dev >/dev/null 2>&1 || { apt-get update -q >/dev/null 2>&1 && apt-get install -y -q libdivsufsort-dev >/dev/null 2>&1; } || true
fi
if have_dss; then
  cc -O2 -o "$work/divsufsort_time" "$here/bench/lib/divsufsort_time.c" -ldivsufsort
  read -r d _ m < <(best3 "$work/divsufsort_time" 10000000)
  printf '%-22s sa %6ss peak %8s KB\n' "divsufsort 10000000" "$d" "$m"
  echo "ratio tamb-pa/divsufsort (10^7 bytes): $(ratio "${sa[bytes_10000000]}" "$d") (goal: at most 3)"
else
  echo "libdivsufsort-dev not available: comparison skipped"
fi
