#!/usr/bin/env bash
# Times nyx18sim on the longest inline delay, 50,463,240 cycles: the
# three-level count-down loop the code generator writes for it (outer,
# middle and inner counts of 256, tail padding of two nop2), and checks the
# cycle count.  Goal: under 2 seconds, at least 25 million cycles a second.
# Run by hand:
#
#   bench/nyx18sim.sh [path/to/stage/nyx/bin]
#
# Without a path the plain build's stage tree is used, else the first
# build*/stage tree with nyx18sim in it (a sanitizer build times poorly).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-}
if [ -z "$bin" ]; then
  for p in "$here"/build/stage/orvik/v*/nyx/bin "$here"/build*/stage/orvik/v*/nyx/bin; do
    [ -x "$p/nyx18sim" ] && { bin=$p; break; }
  done
fi
[ -x "$bin/nyx18sim" ] || { echo "no nyx18sim found; give its directory" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/lib/timing.bash"
tmp=$work
ORVIK_STAGE=${bin%/nyx/bin}
. "$here/tests/e2e/lib/nyx18sim.bash"

# movlw 0; movwf 0x21; movlw 0; movwf 0x20; movlw 0
# L: decfsz wreg,f; bra L; decfsz 0x20,f; bra L; decfsz 0x21,f; bra L
# nop2; nop2; halt
words_hex "$work/delay.hex" 0E00 6E21 0E00 6E20 0E00 2EF3 D7FE 2E20 D7FC 2E21 D7FA D000 D000 0001
want=50463240
read -r t m < <(run "$bin/nyx18sim" -mcpu=NYX18ZQT1 --hex="$work/delay.hex")
got=$(sed -n 's/^stop halt .*cycles=//p' "$work/out")
[ "$got" = "$want" ] || { echo "FAIL: $(cat "$work/out"), want $want cycles" >&2; exit 1; }
printf 'delay of %d cycles: %6.2f s  %8d KiB peak\n' "$want" "$t" "$m"
awk -v t="$t" -v c="$want" 'BEGIN { if (t > 0) printf "%.0f million cycles a second (goal: at least 25, under 2 s)\n", c / t / 1e6; else print "under the timer'"'"'s resolution" }'
