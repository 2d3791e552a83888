#!/usr/bin/env bash
# Times the code generator's block construction and per-function
# optimisation on one generated function of 1,000, 2,000 and 4,000 basic
# blocks: if/else chains and loops over 20 locals.  Each size is compiled
# to intermediate code with preq and parn, then run through the
# whole-program pass by the test-only cgblocks_time (which builds the
# function's trees from its statements); printed are the best of three
# pass times, the peak memory and the blocks built.  The goal: 4,000
# blocks within 2.5 times the time of 2,000.  Run by hand, on a plain (not
# sanitizer) build:
#
#   bench/cg_blocks.sh [path/to/stage/nyx/bin]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-}
if [ -z "$bin" ]; then
  for p in "$here"/build*/stage/orvik/v*/nyx/bin; do
    [ -x "$p/cgblocks_time" ] && { bin=$p; break; }
  done
fi
[ -x "$bin/cgblocks_time" ] || { echo "no cgblocks_time found; give its directory" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/lib/timing.bash"

# gen BLOCKS FILE: main with about BLOCKS blocks; each unit of 4 blocks is
# an if/else on one local or a loop over another.
gen() {
  awk -v blocks="$1" 'BEGIN {
    print "int g;"
    print "void main(void) {"
    printf "  int"
    for (i = 0; i < 20; i++) printf "%s v%d", (i ? "," : ""), i
    print ";"
    for (i = 0; i < 20; i++) printf "  v%d = g + %d;\n", i, i
    for (u = 0; u < blocks / 4; u++) {
      a = u % 20; b = (u * 7 + 3) % 20
      if (u % 2 == 0) printf "  if (v%d > %d) v%d = v%d + 1; else v%d = v%d - 1;\n", a, u % 13, b, a, a, b
      else printf "  while (v%d < %d) v%d += v%d;\n", a, u % 17, a, b
    }
    for (i = 0; i < 20; i++) printf "  g += v%d;\n", i
    print "}"
  }' >"$2"
}

printf '%-8s %10s %10s %8s\n' blocks seconds peak-KB built
prev=
for n in 1000 2000 4000; do
  gen "$n" "$work/b$n.c"
  (cd "$work" && "$bin/preq" "b$n.c" "b$n.i" && "$bin/parn" --cfgdata=disabled "b$n.i" "b$n.parn")
  read -r secs kb < <(run "$bin/cgblocks_time" "$work/b$n.parn")
  built=$(awk '$1 == "blocks" && $2 == "_main" { print $3 }' "$work/out")
  pass=$(awk '$1 == "pass" { print $2 }' "$work/out")
  printf '%-8s %10s %10s %8s\n' "$n" "$pass" "$kb" "$built"
  [ "$n" = 2000 ] && prev=$pass
  [ "$n" = 4000 ] && awk -v a="$pass" -v b="$prev" 'BEGIN { printf "4000/2000: %.2f (goal at most 2.5)\n", (b > 0 ? a / b : 0) }'
done
