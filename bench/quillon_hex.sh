#!/usr/bin/env bash
# Times quillon beside srec_cat converting one random image held as Intel
# HEX (8 MiB unless given, made by srec_cat) to Intel HEX again and to
# S-records.  Each time is the median wall-clock time of five runs; printed
# are both times and their ratio per conversion, and each program's peak
# memory (/usr/bin/time -v), also for a quarter of the image, so that the
# growth of quillon's memory with the image shows.  The goals: at most twice
# srec_cat's time, memory linear in the image.  Run by hand, on a plain (not
# sanitizer) build:
#
#   bench/quillon_hex.sh [path/to/stage/nyx/bin] [MiB]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-}
mib=${2:-8}
if [ -z "$bin" ]; then
  # The plain build first: "build-asan" sorts before "build/".
  for p in "$here"/build/stage/orvik/v*/nyx/bin "$here"/build*/stage/orvik/v*/nyx/bin; do
    [ -x "$p/quillon" ] && { bin=$p; break; }
  done
fi
[ -x "$bin/quillon" ] || { echo "no quillon found; give its directory" >&2; exit 2; }
echo "quillon: $bin/quillon"
command -v srec_cat >/dev/null || { echo "srec_cat is not installed" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# median CMD...: the median wall-clock seconds of five runs.
median() {
  for _ in 1 2 3 4 5; do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc
  done | sort -n | sed -n 3p
}

# peak CMD...: the peak resident size in KiB.
peak() { /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'; }

q=("$bin/quillon" --code-spaces=0 --data-spaces=1)

for size in $((mib * 1024 * 1024 / 4)) $((mib * 1024 * 1024)); do
  head -c "$size" /dev/urandom >img.bin
  srec_cat img.bin -binary -o in.hex -Intel -Output_Block_Size=16
  echo "image: $((size / 1024)) KiB"
  for fmt in ihex s19; do
    if [ $fmt = ihex ]; then sc=(-Intel -Output_Block_Size=16); else sc=(-Motorola -Output_Block_Size=16); fi
    tq=$(median "${q[@]}" in.hex -o $fmt out_q)
    ts=$(median srec_cat in.hex -Intel -o out_s.hex "${sc[@]}")
    mq=$(peak "${q[@]}" in.hex -o $fmt out_q)
    ms=$(peak srec_cat in.hex -Intel -o out_s.hex "${sc[@]}")
    if [ $fmt = ihex ]; then back=-Intel; else back=-Motorola; fi
    srec_cmp in.hex -Intel out_q.hex $back >/dev/null 2>&1 || echo "  $fmt: quillon's output differs from the image"
    printf '  %-5s quillon %6.2fs  srec_cat %6.2fs  ratio %5.2f   peak KiB quillon %8s  srec_cat %8s\n' \
      $fmt "$tq" "$ts" "$(echo "$tq / $ts" | bc -l)" "$mq" "$ms"
  done
done
