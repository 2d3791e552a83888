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

. "$(dirname "$0")/lib/quillongen.bash"

printf '%-8s %10s %10s %10s\n' size seconds KiB sort-s
for parts in 1 2 4; do
  d="$work/$parts"
  gen "$d" "$parts"
  read -r t m < <(cd "$d" && run "$bin/quillon" -PNYX18ZQ01 --code-spaces=0 --data-spaces=1 in.hex p.qdb -o ihex out)
  read -r st _ < <(run sort --parallel=1 -k1,1 "$d/lines.txt")
  printf '%-8s %10s %10s %10s\n' "$parts/4" "$t" "$m" "$st"
  rm -rf "$d"
done
