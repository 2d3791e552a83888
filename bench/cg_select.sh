#!/usr/bin/env bash
# Times cgnyx18's code selection on a generated C unit of about 10,000
# lines: 200 functions of mixed-size arithmetic (1-, 2-, 3- and 4-byte
# globals and locals), comparisons, counted loops and calls, compiled under
# the compiled stack model.  The unit goes through preq and parn once (the
# front end's share is timed by its own benchmarks); cgnyx18 is timed on
# the intermediate code (median user CPU time of seven runs, so that other
# programs on the machine count little; peak memory), beside "avr-gcc -O1
# -S" timed the same way on the same C unit (3-byte types as __int24 and __uint24) when avr-gcc is there,
# else beside the host's "gcc -O1 -S" (3-byte types as long).  A run with
# the developer trace on gives the matcher's memo entries and hits.  Half
# the unit (100 functions) is compiled too, for the growth of time and
# memory.  The goal: cgnyx18 at most twice avr-gcc's time, memory linear in
# the unit.  Run by hand, on a plain (not sanitizer) build:
#
#   bench/cg_select.sh [path/to/stage/nyx/bin]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-}
if [ -z "$bin" ]; then
  for p in "$here"/build/stage/orvik/v*/nyx/bin "$here"/build*/stage/orvik/v*/nyx/bin; do
    case $p in *asan*) continue ;; esac
    [ -x "$p/cgnyx18" ] && { bin=$p; break; }
  done
fi
[ -x "$bin/cgnyx18" ] || { echo "no cgnyx18 found; give its directory" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }
stage=$(cd "$bin/../.." && pwd)
fx=$here/tests/fixtures/cg18
dev=NYX18ZQT1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/bench/lib/timing.bash"

other=avr-gcc
command -v avr-gcc >/dev/null || other=gcc
command -v "$other" >/dev/null || other=

# gen FUNCTIONS FILE: the unit; T3 names the 3-byte type (set per compiler).
gen() {
  awk -v nf="$1" 'BEGIN {
    print "typedef unsigned char u8; typedef unsigned int u16; typedef unsigned T3 u24; typedef unsigned long u32;"
    print "typedef signed char s8; typedef int s16; typedef T3 s24; typedef long s32;"
    print "u8 a8, b8, c8; u16 a16, b16, c16; u24 a24, b24, c24; u32 a32, b32, c32;"
    print "s8 d8; s16 d16; s24 d24; s32 d32;"
    for (f = 0; f < nf; f++) {
      printf "void f%d(void) {\n", f
      print "  u8 i, t8; u16 t16; u24 t24; u32 t32;"
      printf "  t8 = a8 + %d;\n  t16 = a16 - %d;\n  t24 = a24 ^ b24;\n  t32 = a32 + b32;\n", f % 200 + 1, f * 3 + 7
      for (k = 0; k < 6; k++) {
        v = (f * 11 + k * 7) % 250 + 1
        printf "  b8 = t8 & %d;\n  c8 |= b8;\n", v
        printf "  if (t16 < %d) b16 = t16 + a16; else b16 = t16 - %d;\n", v * 97, v
        printf "  c24 = t24 + %d;\n  b32 ^= t32;\n", v * 1013
        printf "  if (a32 > b32) c32 = a32 - b32;\n"
      }
      printf "  for (i = 0; i < %d; i++) { c16 += a16; d8 -= 1; }\n", f % 7 + 2
      printf "  while (t8 != 0) { t8 = t8 - 1; d16 = d16 + 3; }\n"
      printf "  d24 = d24 - t24;\n  d32 = d32 + t32;\n  a16 = c16 >> 2;\n  b24 = c24 << 1;\n"
      if (f % 5 != 0) printf "  f%d();\n", f - 1
      print "}"
    }
    print "void main(void) {"
    for (f = 4; f < nf; f += 5) printf "  f%d();\n", f
    print "}"
  }'
}

pms=()
while read -r w; do pms+=("$w"); done <"$fx/${dev,,}.pms"
cgargs=("-P$dev" "-C$stage/nyx/dat/nyxc-18.ini" "${pms[@]}" --cfgdata=disabled "--cgen_inc=$stage/nyx/include/proc"
  -Pcp=2 -Perrata=0x0 --runtime=init --runtime=clear)

# front N: unit.c of N functions through preq and parn into $work/uN.parn.
front() {
  gen "$1" >"$work/u$1.c"
  (cd "$work" && "$bin/preq" "-D__$dev" -DT3="short long" "u$1.c" "u$1.i" &&
    "$bin/parn" --cfgdata=disabled -J "u$1.i" "u$1.parn") >"$work/front.out" 2>&1 || { cat "$work/front.out" >&2; exit 1; }
}

printf '%-10s %-7s %-10s %-10s %-12s %-12s %-10s %s\n' functions lines cg_s cg_kb memo_entries memo_hits "${other:-other}_s" ratio
prevs= prevm=
for n in 100 200; do
  front "$n"
  lines=$(wc -l <"$work/u$n.c")
  read -r s m < <(cd "$work" && run_median "$bin/cgnyx18" "${cgargs[@]}" "-Au$n.as" "u$n.parn")
  grep -q '([0-9]*) ' "$work/out" "$work/err" && { echo "cgnyx18 reported messages:" >&2; cat "$work/out" "$work/err" >&2; exit 1; }
  (cd "$work" && "$bin/cgnyx18" "${cgargs[@]}" "--zeldebug=on,out:$work/trace$n.log" "-Au$n.trace.as" "u$n.parn") >/dev/null 2>&1
  sums=$(grep 'matcher:' "$work/trace$n.log" | tail -1)
  entries=$(sed -n 's/.* \([0-9]*\) memo entries.*/\1/p' <<<"$sums")
  hits=$(sed -n 's/.* \([0-9]*\) memo hits.*/\1/p' <<<"$sums")
  o=- r=-
  if [ -n "$other" ]; then
    if [ "$other" = avr-gcc ]; then s3=__int24 u3=__uint24; else s3=long u3="unsigned long"; fi
    sed "s/unsigned T3/$u3/g; s/\bT3\b/$s3/g" "$work/u$n.c" >"$work/g$n.c"
    read -r o _ < <(run_median "$other" -O1 -S -w -o "$work/g$n.s" "$work/g$n.c")
    r=$(awk -v a="$s" -v b="$o" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')
  fi
  printf '%-10s %-7s %-10s %-10s %-12s %-12s %-10s %s\n' "$n" "$lines" "$s" "$m" "${entries:--}" "${hits:--}" "$o" "$r"
  [ -n "$prevs" ] && echo "  from $((n / 2)) to $n functions: time x$(awk -v a="$s" -v b="$prevs" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'), memory x$(awk -v a="$m" -v b="$prevm" 'BEGIN { printf "%.2f", a / b }')"
  prevs=$s prevm=$m
done
[ "$other" = gcc ] && echo "(avr-gcc not found: compared with the host's gcc -O1 -S, 3-byte types as long)"
exit 0
