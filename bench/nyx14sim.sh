#!/usr/bin/env bash
# Times nyx14sim on the three nested 256-step count-down loops of
# 50,463,234 cycles (checking the count) beside simavr on an avr-gcc -O1
# image of __builtin_avr_delay_cycles(50463240) for the atmega328p, which
# ends by sleeping with interrupts off.  Goal: under 2 seconds and no slower
# than simavr (ratio at most 1.0).  Run by hand:
#
#   bench/nyx14sim.sh [path/to/stage/nyx/bin]
#
# Without a path the plain build's stage tree is used, else the first
# build*/stage tree with nyx14sim in it (a sanitizer build times poorly).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-}
if [ -z "$bin" ]; then
  for p in "$here"/build/stage/orvik/v*/nyx/bin "$here"/build*/stage/orvik/v*/nyx/bin; do
    [ -x "$p/nyx14sim" ] && { bin=$p; break; }
  done
fi
[ -x "$bin/nyx14sim" ] || { echo "no nyx14sim found; give its directory" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/lib/timing.bash"
tmp=$work
ORVIK_STAGE=${bin%/nyx/bin}
. "$here/tests/e2e/lib/nyx14sim.bash"

# clrf 0x20; clrf 0x21; clrf 0x22
# L: decfsz 0x20,f; goto L; decfsz 0x21,f; goto L; decfsz 0x22,f; goto L; sleep
words14_hex "$work/delay.hex" 01A0 01A1 01A2 0BA0 2803 0BA1 2803 0BA2 2803 0063
want=50463234
read -r t m < <(run "$bin/nyx14sim" -mcpu=NYX14ZQ01 --hex="$work/delay.hex")
got=$(sed -n 's/^stop sleep .*cycles=//p' "$work/out")
[ "$got" = "$want" ] || { echo "FAIL: $(cat "$work/out"), want $want cycles" >&2; exit 1; }
printf 'nyx14sim: delay of %d cycles: %6.2f s  %8d KiB peak\n' "$want" "$t" "$m"

if command -v simavr >/dev/null && command -v avr-gcc >/dev/null; then
  printf '#include <avr/interrupt.h>\n#include <avr/sleep.h>\nint main(void) {\n  __builtin_avr_delay_cycles(50463240);\n  cli();\n  sleep_cpu();\n  for (;;) {}\n}\n' >"$work/delay.c"
  avr-gcc -O1 -mmcu=atmega328p -o "$work/delay.elf" "$work/delay.c"
  read -r ta ma < <(run simavr -m atmega328p "$work/delay.elf")
  printf 'simavr:   delay of %d cycles: %6.2f s  %8d KiB peak\n' 50463240 "$ta" "$ma"
  awk -v t="$t" -v a="$ta" 'BEGIN { if (a > 0) printf "ratio nyx14sim/simavr %.2f (goal: at most 1.0; nyx14sim under 2 s)\n", t / a }'
else
  echo "simavr or avr-gcc not installed: no comparison" >&2
fi
