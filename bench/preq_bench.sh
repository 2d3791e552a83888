#!/usr/bin/env bash
# Times preq beside the host's "gcc -E" on one generated C source of about
# 200,000 lines (object-like and function-like macros, nested macro calls,
# stringizing and pasting, include files, conditionals) and on 25,000,
# 100,000 and 400,000 #define lines of names of one regular form
# (REG000123_BIT), and prints the ratios (median user CPU of seven runs)
# and the peak memory of each.
# Run by hand:
#
#   bench/preq_bench.sh [path/to/preq] [lines]
#
# Without a path the plain build's preq (build/) is used, else the first
# build*/stage tree with a preq in it that is not a sanitizer build.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
preq=${1:-}
lines=${2:-200000}
if [ -z "$preq" ]; then
  for p in "$here"/build/stage/orvik/v*/nyx/bin/preq "$here"/build*/stage/orvik/v*/nyx/bin/preq; do
    case $p in *asan*) continue ;; esac
    [ -x "$p" ] && { preq=$p; break; }
  done
fi
[ -x "$preq" ] || { echo "no preq found; give its path" >&2; exit 2; }
command -v gcc >/dev/null || { echo "gcc not found" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/inc"

# Headers: each defines a block of register macros and accessors.
for h in $(seq 0 19); do
  awk -v h="$h" 'BEGIN {
    printf "#ifndef HDR_%d_H\n#define HDR_%d_H\n", h, h
    for (i = 0; i < 200; i++) {
      printf "#define REG%d_%d (*(volatile unsigned char *)0x%X)\n", h, i, 0x100 + i
      printf "#define BIT%d_%d(x) (((x) >> %d) & 1)\n", h, i, i % 8
    }
    printf "#endif\n"
  }' >"$work/inc/hdr$h.h"
done

awk -v lines="$lines" 'BEGIN {
  for (h = 0; h < 20; h++) printf "#include \"hdr%d.h\"\n", h
  print "#define MAX(a, b) ((a) > (b) ? (a) : (b))"
  print "#define MIN(a, b) ((a) < (b) ? (a) : (b))"
  print "#define CLAMP(v, lo, hi) MIN(MAX(v, lo), hi)"
  print "#define STR(x) #x"
  print "#define XSTR(x) STR(x)"
  print "#define CAT(a, b) a ## b"
  print "#define XCAT(a, b) CAT(a, b)"
  print "#define SQUARE(x) ((x) * (x))"
  print "#define LEVEL 3"
  n = 40
  f = 0
  while (n < lines) {
    printf "int func%d(int a, int b)\n{\n", f
    printf "  int r = CLAMP(a + %d, b, SQUARE(b + LEVEL));\n", f % 97
    printf "  r += BIT%d_%d(REG%d_%d) + MAX(MIN(a, b), XCAT(func, %d)(b, a));\n", f % 20, f % 200, (f + 3) % 20, (f * 7) % 200, f
    printf "#if LEVEL > %d && defined(HDR_%d_H)\n", f % 5, f % 20
    printf "  r ^= CLAMP(SQUARE(a), MIN(b, %d), MAX(a, SQUARE(%d)));\n", f % 13, f % 11
    printf "#elif LEVEL == 1\n  r = 0;\n#else\n  r = -r;\n#endif\n"
    printf "  /* accumulate %d */ puts(XSTR(CAT(name, %d)));\n", f, f
    printf "  return r;\n}\n\n"
    n += 15
    f++
  }
}' >"$work/big.c"

echo "source: $(wc -l <"$work/big.c") lines, $(du -k "$work/big.c" | cut -f1) KiB"


. "$(dirname "$0")/lib/timing.bash"

# compare NAME PREQ-ARGS -- GCC-ARGS: one line per program and the ratio.
compare() {
  local name=$1 pa=() ga=() pt pm gt gm
  shift
  while [ "$1" != -- ]; do pa+=("$1"); shift; done
  shift
  ga=("$@")
  read -r pt pm < <(run_median "$preq" "${pa[@]}")
  read -r gt gm < <(run_median gcc -E -P "${ga[@]}")
  echo "$name:"
  printf '  preq:   %6.2f s user  %8d KiB peak\n' "$pt" "$pm"
  printf '  gcc -E: %6.2f s user  %8d KiB peak\n' "$gt" "$gm"
  awk -v a="$pt" -v b="$gt" 'BEGIN { if (b > 0) printf "  ratio preq/gcc: %.2f\n", a / b; else print "  ratio: gcc too fast to time" }'
}

echo "preq: $preq"
compare "generated source" -I"$work/inc" "$work/big.c" "$work/preq.i" -- -I"$work/inc" "$work/big.c" -o "$work/gcc.i"
# #define lines of names of one regular form, at three sizes.
for n in 25000 100000 400000; do
  awk -v n="$n" 'BEGIN { for (i = 0; i < n; i++) printf "#define REG%06d_BIT %d\n", i, i % 8; print "REG000123_BIT REG099999_BIT" }' >"$work/regs.c"
  compare "$n regular #define names" "$work/regs.c" "$work/regs.i" -- "$work/regs.c" -o "$work/regs_gcc.i"
done
