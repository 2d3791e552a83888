#!/usr/bin/env bash
# Times the code generator's whole-program pass (cgnyx18-tt) on generated
# programs and prints, per program, the time, the peak memory and, from the
# developer trace, the number of points-to completion calls and allocation
# rounds: pointer variables in chains and cycles (1,000 to 8,000), call
# graphs of 16, 20 and 24 diamond levels, and 2,000 functions sharing
# globals.  The goal: doubling the input costs at most 2.5 times the time,
# and the diamonds grow linearly with the levels.  Beside it, the times of
# cgnyx18 and of cgnyx (for NYX14ZQ01) on the same unit (goal: cgnyx within
# 10% of cgnyx18).  Run by hand:
#
#   bench/cg_wpa.sh [path/to/stage/nyx/bin]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-}
if [ -z "$bin" ]; then
  for p in "$here"/build*/stage/orvik/v*/nyx/bin; do
    [ -x "$p/cgnyx18-tt" ] && [ -x "$p/parn" ] && { bin=$p; break; }
  done
fi
[ -x "$bin/cgnyx18-tt" ] && [ -x "$bin/parn" ] || { echo "no cgnyx18-tt and parn found; give their directory" >&2; exit 2; }
[ -x "$bin/cgnyx" ] && [ -x "$bin/cgnyx18" ] || { echo "no cgnyx and cgnyx18 in $bin" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }
dat="$bin/../dat/nyxc-18.ini"
dat14="$bin/../dat/nyxc.ini"
mapfile -t pms18 <"$here/tests/fixtures/cg18/nyx18zq03.pms"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/lib/timing.bash"

# Pointers: a chain p0 = &x, p1 = p0, ... and every tenth one closing a
# cycle back to the pointer ten before it.
pointers() {
  local n=$1 i
  echo "unsigned char x;"
  for ((i = 0; i < n; i++)); do echo "unsigned char *p$i;"; done
  echo "void main(void) {"
  echo "  p0 = &x;"
  for ((i = 1; i < n; i++)); do
    echo "  p$i = p$((i - 1));"
    ((i % 10 == 0)) && echo "  p$((i - 10)) = p$i;"
  done
  echo "}"
}

# Diamonds: level i has two functions, each calling both of level i + 1.
diamonds() {
  local n=$1 i
  echo "unsigned char g;"
  echo "void d${n}a(void) { g++; } void d${n}b(void) { g--; }"
  for ((i = n - 1; i >= 0; i--)); do
    echo "void d${i}a(void) { d$((i + 1))a(); d$((i + 1))b(); }"
    echo "void d${i}b(void) { d$((i + 1))b(); d$((i + 1))a(); }"
  done
  echo "void main(void) { d0a(); d0b(); }"
}

# Shared globals: 2,000 functions over 50 globals, main calling them all.
shared() {
  local n=$1 i
  for ((i = 0; i < 50; i++)); do echo "unsigned char g$i;"; done
  for ((i = 0; i < n; i++)); do echo "void f$i(void) { unsigned char t = g$((i % 50)); g$(((i + 1) % 50)) = t + 1; }"; done
  echo "void main(void) {"
  for ((i = 0; i < n; i++)); do echo "  f$i();"; done
  echo "}"
}

one() {
  local name=$1
  shift
  "$@" >"$work/$name.c"
  "$bin/preq" "$work/$name.c" "$work/$name.i"
  "$bin/parn" --cfgdata=disabled "$work/$name.i" "$work/$name.parn"
  # Thousands of pointers need more data memory than a device's banks: a
  # large class beside them, so every object is placed.
  read -r t m < <(run "$bin/cgnyx18-tt" -PNYX18ZQ01 "-C$dat" "-PMS1:data:0@COMRAM=0h-05Fh" \
    "-PMS1:data:0@BANK0=060h-0FFh" "-PMS1:data:0@BIG=0100h-0BFFFh" "--zeldebug=on,out:$work/$name.log" \
    -A"$work/$name.as" "$work/$name.parn")
  local trace t18 m18 t14 m14
  trace=$(grep -o 'wpa: .*' "$work/$name.log" | tail -1)
  # The two code generators with their real targets, which write through
  # the same line buffer: cgnyx18 on NYX18ZQ03 with the driver's classes
  # (0.00: the program does not fit), cgnyx on NYX14ZQ01.
  # The NYX18 target places objects in the device's own 4K only: a
  # program that does not fit has no cgnyx18 figure.
  if "$bin/cgnyx18" -PNYX18ZQ03 "-C$dat" "${pms18[@]}" -A"$work/$name-18.as" "$work/$name.parn" >/dev/null 2>&1; then
    read -r t18 m18 < <(run "$bin/cgnyx18" -PNYX18ZQ03 "-C$dat" "${pms18[@]}" -A"$work/$name-18.as" "$work/$name.parn")
  else
    t18=0 m18=0
  fi
  read -r t14 m14 < <(run "$bin/cgnyx" -PNYX14ZQ01 "-C$dat14" "-PMS1:data:0@COMMON=070h-07Fh" \
    "-PMS1:data:0@BANK0=020h-06Fh" "-PMS1:data:0@BIG=0100h-0BFFFh" -A"$work/$name-14.as" "$work/$name.parn")
  printf '%-16s %6.2f s %7d KiB | cgnyx18 %6.2f s %7d KiB | cgnyx %6.2f s %7d KiB | %s\n' "$name" "$t" "$m" \
    "$t18" "$m18" "$t14" "$m14" "${trace:-no trace}"
}

for n in 1000 2000 4000 8000; do one "pointers-$n" pointers "$n"; done
for n in 16 20 24; do one "diamonds-$n" diamonds "$n"; done
one shared-2000 shared 2000
