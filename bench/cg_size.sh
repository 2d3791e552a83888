#!/usr/bin/env bash
# Code size of cgnyx18 beside avr-gcc: every C program of bench/cg_size/
# (programs of the pointer and structure runs, a CRC-16 over a buffer, an
# insertion sort, a fixed-point filter, a state machine, string copy and
# compare) goes through preq, parn, cgnyx18 and asnyx18 -O for NYX18ZQT1
# and is linked with the test start-up module; its code bytes are the
# lengths of the CODE class in the linker's map, less the start-up
# module's own.  The same source goes through avr-gcc -Os
# -mmcu=atmega328p -c, and avr-size gives the object's text and data
# bytes: the initial values of static data sit in program memory on both
# machines, and the CODE class above holds them too (the other
# compiler's output serves only for its byte count).  Printed: bytes
# per program, their ratio, and the totals.  Goals: the total at most
# twice the AVR figure, no program above three times it.  A program that
# does not compile here is listed as skipped and counts in neither total.
# parn writes the initialisers of automatics as assignments (-R): the code
# generator does not yet take an automatic's initial-value record.
# Run by hand, on a plain (not sanitizer) build:
#
#   bench/cg_size.sh [path/to/stage/nyx/bin]
#
# Without a path the first build*/stage tree (not a sanitizer one) with a
# cgnyx18 in it is used.
# gcc-avr and binutils-avr are installed with apt-get when missing (as
# root); without them only the NYX18 figures are printed.  KEEP=1 keeps
# the scratch directory (each program's messages are in NAME/out).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-}
if [ -z "$bin" ]; then
  for p in "$here"/build*/stage/orvik/v*/nyx/bin; do
    [[ $p == *asan* ]] && continue
    [ -x "$p/cgnyx18" ] && { bin=$p; break; }
  done
fi
[ -x "$bin/cgnyx18" ] || { echo "no cgnyx18 found; give its directory" >&2; exit 2; }
bin=$(cd "$bin" && pwd)
stage=$(cd "$bin/../.." && pwd)
fx=$here/tests/fixtures/cg18
dev=NYX18ZQT1

have_avr() { command -v avr-gcc >/dev/null && command -v avr-size >/dev/null; }
if ! have_avr && command -v apt-get >/dev/null && [ "$(id -u)" = 0 ]; then
  apt-get install -y -q gcc-avr binutils-avr avr-libc >/dev/null 2>&1 ||
    { apt-get update -q >/dev/null 2>&1 && apt-get install -y -q gcc-avr binutils-avr avr-libc >/dev/null 2>&1; } || true
fi
avr=1
have_avr || { avr=0; echo "gcc-avr and binutils-avr are not installed: NYX18 figures only"; }

work=$(mktemp -d)
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
pms=(); link=()
while read -r w; do pms+=("$w"); done <"$fx/nyx18zqt1.pms"
while read -r w; do link+=("$w"); done <"$fx/nyx18zqt1.link"
sed "s#@INCDIR@#$stage/nyx/include/proc#; s#@DEVICE@#$dev#; s#@device@#nyx18zqt1#" "$fx/startup.as" >"$work/startup.as"
"$bin/asnyx18" "-mcpu=$dev" -o"$work/startup.obj" "$work/startup.as" >/dev/null

# nyx_size NAME: the program's CODE bytes, or nothing when a step failed.
nyx_size() {
  local n=$1 d=$work/$1
  mkdir -p "$d"
  cp "$here/bench/cg_size/$n.c" "$d/"
  (cd "$d" && "$bin/preq" "-D__$dev" "$n.c" "$n.i" && "$bin/parn" --cfgdata=disabled -R "$n.i" "$n.parn" &&
    "$bin/cgnyx18" "-P$dev" "-C$stage/nyx/dat/nyxc-18.ini" "${pms[@]}" --cfgdata=disabled \
      "--cgen_inc=$stage/nyx/include/proc" -Perrata=0x0 --runtime=init --runtime=clear "-A$n.as" "$n.parn" &&
    "$bin/asnyx18" "-mcpu=$dev" -O -o"$n.obj" "$n.as") >"$d/out" 2>&1 || return 0
  local param=-prparam=COMRAM bank
  if ! grep -qE '^	___rparam_used EQU 1$' "$d/$n.as"; then
    bank=$(sed -n 's/^	___param_bank EQU \([0-9]*\)$/\1/p' "$d/$n.as")
    param=-pparam$bank=BANK$bank
  fi
  (cd "$d" && "$bin/linkra" "${link[@]}" "$param" -M"$n.map" -Ox.abs "$work/startup.obj" "$n.obj") >>"$d/out" 2>&1 ||
    return 0
  # The CODE class of the totals, less the start-up module's psects (the
  # map names that module by the path it was linked from).
  awk 'function hex(s,  i, v) { v = 0; s = toupper(s)
                                for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789ABCDEF", substr(s, i, 1)) - 1
                                return v }
       FNR == NR && /^TOTAL/ { listed = 1 }
       FNR == NR && listed { next }
       FNR == NR { if ($1 ~ /(^|\/)startup\.obj$/) own = 1; else if (NF >= 7 && $1 ~ /\.obj$/) own = 0
                   if (own && NF >= 5) { nm = ($1 ~ /startup\.obj$/) ? $2 : $1; mine[nm] = 1 }; next }
       /^TOTAL/ { tot = 1; next }
       tot && /CLASS/ { code = ($2 == "CODE"); next }
       tot && code && NF == 5 && !($1 in mine) { sum += hex($4) }
       /^SEGMENTS/ { tot = 0 }
       END { print sum + 0 }' "$d/$n.map" "$d/$n.map"
}

# avr_size NAME: the object's text and data bytes, or nothing.
avr_size() {
  local n=$1 d=$work/$1
  avr-gcc -Os -mmcu=atmega328p -c -o "$d/$n.o" "$here/bench/cg_size/$n.c" >>"$d/avr.out" 2>&1 || return 0
  avr-size "$d/$n.o" | awk 'NR == 2 { print $1 + $2 }'
}

printf '%-14s %8s %8s %7s\n' program nyx18 avr ratio
tn=0 ta=0 worst=0 skipped=()
for src in "$here"/bench/cg_size/*.c; do
  n=$(basename "$src" .c)
  b=$(nyx_size "$n")
  if [ -z "$b" ]; then
    skipped+=("$n")
    continue
  fi
  a=""
  [ $avr = 1 ] && a=$(avr_size "$n")
  if [ -n "$a" ] && [ "$a" -gt 0 ]; then
    r=$(awk -v b="$b" -v a="$a" 'BEGIN { printf "%.2f", b / a }')
    printf '%-14s %8d %8d %7s\n' "$n" "$b" "$a" "$r"
    tn=$((tn + b)); ta=$((ta + a))
    awk -v r="$r" -v w="$worst" 'BEGIN { exit !(r > w) }' && worst=$r
  else
    printf '%-14s %8d %8s %7s\n' "$n" "$b" - -
  fi
done
if [ $ta -gt 0 ]; then
  printf '%-14s %8d %8d %7s\n' total "$tn" "$ta" "$(awk -v b="$tn" -v a="$ta" 'BEGIN { printf "%.2f", b / a }')"
  echo "goals: total at most 2.00, every program at most 3.00 (largest $worst)"
fi
[ ${#skipped[@]} -eq 0 ] || echo "skipped (do not compile yet): ${skipped[*]}"
