#!/usr/bin/env bash
# Runs tamb-pa -s -k -v on generated TAMB objects of 10^4, 10^5 and 10^6
# instructions (functions built from a few dozen idioms of LDI, ADD, EOR and
# MOV) and on a highly repetitive one; prints seconds, peak memory and the
# reported gain as a share of the code bytes, checked against the measured
# change of the code sections (.text plus the outlined ones).  Then checks
# that -n 2 and -n 3 never make the code grow.  Goal: 10^6 within 15 times
# the 10^5 time.  Run by hand:
#
#   bench/tamb_pa_bench.sh [path/to/stage/orvik/v2.31]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
stage=${1:-}
if [ -z "$stage" ]; then
  for s in "$here"/build/stage/orvik/v*; do [ -x "$s/bin/tamb-pa" ] && { stage=$s; break; }; done
fi
pa=$stage/bin/tamb-pa
mkobj=$stage/nyx/bin/tamb-mkobj
[ -x "$pa" ] && [ -x "$mkobj" ] || { echo "no staged tamb-pa/tamb-mkobj found; give the stage directory" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# gen N KIND: a description of N instructions; KIND idioms or repeat.
gen() {
  awk -v n="$1" -v kind="$2" 'BEGIN {
    srand(7)
    print "section .text progbits ax 2"
    ni = 40
    for (i = 0; i < ni; i++) {
      len = 2 + int(rand() * 4); s = ""
      for (j = 0; j < len; j++) {
        k = int(rand() * 4)
        if (k == 0) w = sprintf("e%x%x%x", int(rand() * 16), 8 + int(rand() * 8), int(rand() * 16))
        else if (k == 1) w = sprintf("0%x%x%x", 12 + int(rand() * 4), int(rand() * 16), int(rand() * 16))
        else if (k == 2) w = sprintf("2%x%x%x", 4 + int(rand() * 4), int(rand() * 16), int(rand() * 16))
        else w = sprintf("2%x%x%x", 12 + int(rand() * 4), int(rand() * 16), int(rand() * 16))
        s = s " " w
      }
      idiom[i] = s; ilen[i] = len
    }
    done = 0; off = 0; f = 0
    while (done < n) {
      body = ""; cnt = 0; target = 20 + int(rand() * 30)
      while (cnt < target) {
        i = (kind == "repeat") ? cnt % 3 : int(rand() * ni)
        body = body idiom[i]; cnt += ilen[i]
      }
      print "words" body " 9508"
      cnt++
      printf "symbol f%d .text %d %d global func\n", f, off, 2 * cnt
      off += 2 * cnt; done += cnt; f++
    }
  }'
}
# hexsum FILE: bytes of its executable PROGBITS sections.
hexsum() {
  local t=0 h
  for h in $(readelf -SW "$1" | sed -En 's/^ *\[ *[0-9]+\] //p' | awk '$2 == "PROGBITS" && $7 ~ /X/ { print $5 }'); do
    t=$((t + 16#$h))
  done
  echo $t
}

declare -A secs
for spec in "10000 idioms" "100000 idioms" "1000000 idioms" "100000 repeat"; do
  set -- $spec
  d=$work/$1_$2
  mkdir -p "$d"
  gen "$1" "$2" >"$d/in.txt"
  "$mkobj" "$d/in.txt" "$d/in.o"
  before=$(hexsum "$d/in.o")
  (cd "$d" && /usr/bin/time -f '%e %M' -o time "$pa" -s -k -v -n 1 in.o >out 2>err) || { cat "$d/err" "$d/out" | tail -5; exit 1; }
  read -r t m <"$d/time"
  after=$(hexsum "$d"/__pa_temp_0_*_out/in.o)
  gain=$(sed -En 's/.*gain: ([0-9]+) of.*/\1/p' "$d/out" | tail -1)
  secs[$1_$2]=$t
  check=ok; [ "$((before - after))" = "$gain" ] || check="MISMATCH (measured $((before - after)))"
  printf '%-16s %8ss %9s KB  code %9d -> %9d  gain %8s (%s %%) %s\n' "$spec" "$t" "$m" "$before" "$after" "$gain" \
    "$(awk -v g="$gain" -v b="$before" 'BEGIN { printf "%.2f", 100 * g / b }')" "$check"
done
echo "ratio 10^6/10^5: $(awk -v a="${secs[1000000_idioms]}" -v b="${secs[100000_idioms]}" 'BEGIN { if (b > 0) printf "%.1f", a / b; else print "-" }') (goal: at most 15)"

for n in 2 3; do
  d=$work/iter$n
  mkdir -p "$d"
  gen 100000 idioms >"$d/in.txt"
  "$mkobj" "$d/in.txt" "$d/in.o"
  before=$(hexsum "$d/in.o")
  (cd "$d" && "$pa" -s -k -n "$n" in.o >out 2>&1) || { tail -5 "$d/out"; exit 1; }
  last=$(ls -d "$d"/__pa_temp_*_out | sort | tail -1)
  after=$(hexsum "$last/in.o")
  printf -- '-n %d: code %d -> %d %s\n' "$n" "$before" "$after" "$([ "$after" -le "$before" ] && echo ok || echo GREW)"
done
