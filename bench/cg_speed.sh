#!/usr/bin/env bash
# Times cgnyx18 on generated units of small embedded functions (byte
# and word arithmetic, counted loops, byte-indexed arrays, calls) beside
# "avr-gcc -Os -c" on the same C (an 8-bit compiler with the same type
# widths), and the whole "nyxc18 --chip=NYX18ZQ01 --output=intel" compile
# to HEX beside avr-gcc's compile and link to an ELF.
#
#   part 1: 50, 200 and 800 functions: cgnyx18 on the intermediate code
#           (the unit goes through preq and parn once), median user CPU time
#           of paired runs (each run of cgnyx18 is followed by one of
#           avr-gcc, so that a load on the shared machine falls on both) and
#           the peak memory of the median run; the ratio of the medians.
#   part 2: the whole driver compile at 50 and 200 functions, the same way.
#   part 3: one function of 10k, 40k and 160k statements: cgnyx18's time
#           (one run; a single long function is not run seven times) and
#           peak memory, and the memory per statement.
#
# Run by hand, on a plain (not sanitizer) build:
#
#   bench/cg_speed.sh [path/to/stage/nyx/bin] [parts]
#
# parts is a list of 1, 2 and 3 (default 123); RUNS (default 5) sets the
# paired runs, BIG (default "10000 40000 160000") the single-function sizes.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-}
parts=${2:-123}
runs=${RUNS:-5}
big=${BIG:-"10000 40000 160000"}
if [ -z "$bin" ]; then
  for p in "$here"/build/stage/orvik/v*/nyx/bin "$here"/build*/stage/orvik/v*/nyx/bin; do
    case $p in *asan*) continue ;; esac
    [ -x "$p/cgnyx18" ] && { bin=$p; break; }
  done
fi
[ -x "$bin/cgnyx18" ] || { echo "no cgnyx18 found; give its directory" >&2; exit 2; }
bin=$(cd "$bin" && pwd)
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }
stage=$(cd "$bin/../.." && pwd)
fx=$here/tests/fixtures/cg18
dev=NYX18ZQT1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
avr=
command -v avr-gcc >/dev/null && avr=avr-gcc

# gen FUNCTIONS: the unit (both compilers know __uint24).
gen() {
  awk -v nf="$1" 'BEGIN {
    print "typedef unsigned char u8; typedef unsigned int u16; typedef __uint24 u24; typedef unsigned long u32;"
    print "u8 a8, b8, c8; u16 a16, b16, c16; u24 a24; u32 a32;"
    print "signed char d8; int d16; u8 buf[32], tab[16];"
    for (f = 0; f < nf; f++) {
      v = (f * 11) % 250 + 1
      printf "u8 f%d(u8 n) {\n", f
      print "  u8 i, t8; u16 t16;"
      printf "  t8 = a8 + %d;\n  t16 = a16 - %d;\n", f % 200 + 1, f * 3 + 7
      printf "  b8 = t8 & %d;\n  c8 |= b8;\n", v
      printf "  if (t16 < %d) b16 = t16 + a16; else b16 = t16 - %d;\n", v * 97, v
      printf "  buf[n] = b8 ^ %d;\n  tab[t8] += c8;\n", f % 5
      printf "  for (i = 0; i < %d; i++) { c16 += buf[i]; d8 -= 1; }\n", f % 7 + 2
      printf "  while (t8 != 0) { t8 = t8 - 1; d16 = d16 + 3; }\n"
      if (f % 10 == 0) printf "  a32 += t16;\n  a24 = a24 + n;\n"
      if (f % 5 != 0) printf "  t8 += f%d(n + 1);\n", f - 1
      print "  return t8 + n;"
      print "}"
    }
    print "void main(void) {"
    for (f = 4; f < nf; f += 5) printf "  a8 += f%d(%d);\n", f, f % 9
    print "}"
  }'
}

# genbig STATEMENTS: main alone, of about STATEMENTS statements.
genbig() {
  awk -v ns="$1" 'BEGIN {
    print "unsigned char a, b, c, buf[32]; unsigned int w, x;"
    print "void main(void) {"
    print "  unsigned char i, t; unsigned int u;"
    print "  t = a; u = w;"
    for (s = 0; s < ns; s += 4) {
      k = s % 251 + 1
      printf "  t = t + %d;\n  u = u ^ (b + %d);\n  buf[t] = c + %d;\n", k, k, s % 13
      if (s % 40 == 0) printf "  if (u > %d) x = u; else c = t;\n", k * 200
      else printf "  c = c - t;\n"
    }
    print "  a = t; w = u;"
    print "}"
  }'
}

pms=()
while read -r w; do pms+=("$w"); done <"$fx/${dev,,}.pms"
cgargs=("-P$dev" "-C$stage/nyx/dat/nyxc-18.ini" "${pms[@]}" --cfgdata=disabled "--cgen_inc=$stage/nyx/include/proc"
  -Pcp=2 -Perrata=0x0 --runtime=init --runtime=clear)

# front NAME: NAME.c through preq and parn into NAME.parn (in $work).
front() {
  (cd "$work" && "$bin/preq" "-D__$dev" "$1.c" "$1.i" &&
    "$bin/parn" --cfgdata=disabled -J "$1.i" "$1.parn") >"$work/front.out" 2>&1 || { cat "$work/front.out" >&2; exit 1; }
}

# timed OUT COMMAND...: one run in $work, "user-seconds kilobytes" added to OUT.
timed() {
  local out=$1
  shift
  (cd "$work" && /usr/bin/time -f '%U %M' -o "$work/time" "$@" >"$work/out" 2>"$work/err") ||
    { echo "failed: $*" >&2; cat "$work/out" "$work/err" >&2; exit 1; }
  cat "$work/time" >>"$out"
}

# median FILE: "seconds kilobytes" of the median run (by time).
median() { sort -n "$1" | sed -n "$(((runs + 1) / 2))p"; }

# A run that failed inside paired leaves no figures.
need() { [ -n "$1" ] || { echo "a timed run failed" >&2; exit 1; }; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# paired -- A... -- [B...]: RUNS alternating runs of A and B; prints
# "a-seconds a-kb b-seconds b-kb".
paired() {
  local -a a=() b=()
  shift
  while [ "$1" != -- ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  : >"$work/ta"
  : >"$work/tb"
  for _ in $(seq "$runs"); do
    timed "$work/ta" "${a[@]}"
    [ ${#b[@]} -gt 0 ] && timed "$work/tb" "${b[@]}"
  done
  read -r sa ma < <(median "$work/ta")
  if [ ${#b[@]} -gt 0 ]; then read -r sb mb < <(median "$work/tb"); else sb=- mb=-; fi
  echo "$sa $ma $sb $mb"
}

gccunit() { cp "$work/$1.c" "$work/g$1.c"; }

if [[ $parts == *1* ]]; then
  echo "cgnyx18 on the intermediate code beside ${avr:-(no avr-gcc)} -Os -c; median user CPU of $runs paired runs"
  printf '%-10s %-10s %-10s %-10s %-10s %-8s %s\n' functions cg_s cg_kb avr_s avr_kb time_x mem_x
  prev=
  for n in 50 200 800; do
    gen "$n" >"$work/u$n.c"
    front "u$n"
    gccunit "u$n"
    if [ -n "$avr" ]; then
      read -r s m o om < <(paired -- "$bin/cgnyx18" "${cgargs[@]}" "-Au$n.as" "u$n.parn" -- \
        avr-gcc -mmcu=atmega128 -Os -w -c -o "gu$n.o" "gu$n.c")
    else
      read -r s m o om < <(paired -- "$bin/cgnyx18" "${cgargs[@]}" "-Au$n.as" "u$n.parn" --)
    fi
    need "$s"
    # The last paired run was avr-gcc's: cgnyx18 once more for its messages.
    (cd "$work" && "$bin/cgnyx18" "${cgargs[@]}" "-Au$n.as" "u$n.parn" >"$work/out" 2>"$work/err") || true
    grep -q '([0-9]*) ' "$work/out" "$work/err" && { echo "cgnyx18 reported messages:" >&2; cat "$work/out" "$work/err" >&2; exit 1; }
    printf '%-10s %-10s %-10s %-10s %-10s %-8s %s\n' "$n" "$s" "$m" "$o" "$om" "$(ratio "$s" "$o")" "$(ratio "$m" "$om")"
    [ "$n" = 800 ] && [ -n "$prev" ] && echo "  from 200 to 800 functions: cgnyx18 x$(ratio "$s" "$prev"), avr-gcc x$(ratio "$o" "$prevo")"
    prev=$s prevo=$o
  done
fi

if [[ $parts == *2* ]]; then
  echo "nyxc18 --chip=NYX18ZQ01 --output=intel beside ${avr:-(no avr-gcc)} -Os compile and link; median user CPU of $runs paired runs"
  printf '%-10s %-10s %-10s %-10s %-10s %-8s %s\n' functions nyxc_s nyxc_kb avr_s avr_kb time_x mem_x
  for n in 50 200; do
    [ -f "$work/u$n.c" ] || gen "$n" >"$work/u$n.c"
    cp "$work/u$n.c" "$work/d$n.c"
    gccunit "u$n"
    # The driver's user time counts its children's (the programs it runs).
    if [ -n "$avr" ]; then
      read -r s m o om < <(paired -- "$bin/nyxc18" --chip=NYX18ZQ01 --output=intel -q "d$n.c" -- \
        avr-gcc -mmcu=atmega128 -Os -w -o "gu$n.elf" "gu$n.c")
    else
      read -r s m o om < <(paired -- "$bin/nyxc18" --chip=NYX18ZQ01 --output=intel -q "d$n.c" --)
    fi
    need "$s"
    printf '%-10s %-10s %-10s %-10s %-10s %-8s %s\n' "$n" "$s" "$m" "$o" "$om" "$(ratio "$s" "$o")" "$(ratio "$m" "$om")"
  done
fi

if [[ $parts == *3* ]]; then
  echo "cgnyx18 on one function (one run each)"
  printf '%-12s %-10s %-10s %s\n' statements cg_s cg_kb bytes_per_statement
  for n in $big; do
    genbig "$n" >"$work/b$n.c"
    front "b$n"
    : >"$work/tbig"
    timed "$work/tbig" "$bin/cgnyx18" "${cgargs[@]}" "-Ab$n.as" "b$n.parn"
    read -r s m <"$work/tbig"
    printf '%-12s %-10s %-10s %s\n' "$n" "$s" "$m" "$(awk -v m="$m" -v n="$n" 'BEGIN { printf "%.0f", m * 1024 / n }')"
    rm -f "$work/b$n".*
  done
fi
exit 0
