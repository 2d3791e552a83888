#!/usr/bin/env bash
# Times quillon reading a large link: 200 modules with 100,000 symbols,
# 1,000,000 line entries and 2,000 segments in the QDB file, one SDB file
# per module (a function and a variable for every 50 symbols) and a HEX
# image of the code, written back as Intel HEX.  Runs at a quarter, half and
# the whole size and prints the time and peak memory of each; beside it
# sort orders the same line table as text, since the reader orders it too
# (on one thread, as the reader runs).
# Goal: twice the input within 2.2 times the time and memory, and the whole
# run within three times sort's time.  Run by hand on a plain build:
#
#   bench/quillon_read.sh [path/to/stage/nyx/bin]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-}
if [ -z "$bin" ]; then
  for p in "$here"/build*/stage/orvik/v*/nyx/bin; do
    [ -x "$p/quillon" ] && { bin=$p; break; }
  done
fi
[ -x "$bin/quillon" ] || { echo "no quillon found; give its directory" >&2; exit 2; }
bin=$(cd "$bin" && pwd)
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/lib/timing.bash"

# gen DIR PARTS: the inputs at PARTS quarters of the whole size.
gen() {
  mkdir -p "$1"
  awk -v dir="$1" -v parts="$2" 'BEGIN {
    mods = 50 * parts; syms = 25000 * parts; lines = 250000 * parts; segs = 500 * parts
    per = lines / mods; size = per * 2          # two address units per line entry
    q = dir "/p.qdb"
    print "%QDB\n%PSECTS" > q
    for (m = 0; m < mods; m++) printf "$m%d.obj\ntext%d CODE 0 %X %X %X 1\n", m, m, m * size, m * size, size > q
    print "%UNUSED\n%LINETAB" > q
    for (m = 0; m < mods; m++) {
      printf "$m%d.obj\n", m > q
      for (i = per - 1; i >= 0; i--) printf "%X text%d CODE >%d:m%d.c\n", m * size + 2 * i, m, i + 1, m > (q)
    }
    print "%SYMTAB" > q
    for (s = 0; s < syms; s++) {
      m = int(s / (syms / mods)); printf "_s%d %X 0 CODE 0 text%d m%d.obj\n", s, m * size + (s % per) * 2, m, m > q
    }
    print "%SPLITSTAB\n%DABS\n%SEGMENTS" > q
    total = mods * size; step = total / segs
    for (g = 0; g < segs; g++) printf "seg%d 0 %X %X %X 1\n", g, g * step, g * step, step > q
    print "%NOTES" > q
    for (m = 0; m < mods; m++) {
      f = dir "/m" m ".sdb"
      print "[p SMALL_MODEL ]\n\"1 m" m ".c" > f
      for (s = m * (syms / mods); s < (m + 1) * (syms / mods); s += 50) {
        printf "\"%d\n[v _s%d s%d `(v 1 e 0 _s%d ]\n{\n[v a a `i 1 a 2 0 ]\n}\n", (s % per) + 1, s, s, s > f
        printf "[v _s%d s%d `uc 1 e 1 _s%d ]\n", s + 1, s + 1, s + 1 > f
      }
      close(f)
    }
    printf "%d\n", total > (dir "/size")
  }'
  # The line table once more as text, in an order the reader must undo.
  awk '/^%LINETAB/ { t = 1; next } /^%/ { t = 0 } t && !/^\$/' "$1/p.qdb" | tac >"$1/lines.txt"
  head -c "$(( $(cat "$1/size") < 65536 ? $(cat "$1/size") : 65536 ))" /dev/zero >"$1/code.bin"
  srec_cat "$1/code.bin" -binary -o "$1/in.hex" -Intel
}

printf '%-8s %10s %10s %10s\n' size seconds KiB sort-s
for parts in 1 2 4; do
  d="$work/$parts"
  gen "$d" "$parts"
  read -r t m < <(cd "$d" && run "$bin/quillon" -PNYX18ZQ01 --code-spaces=0 --data-spaces=1 in.hex p.qdb -o ihex out)
  read -r st _ < <(run sort --parallel=1 -k1,1 "$d/lines.txt")
  printf '%-8s %10s %10s %10s\n' "$parts/4" "$t" "$m" "$st"
  rm -rf "$d"
done
