#!/usr/bin/env bash
# The installed device headers: for every NYX18 device of the installed
# descriptions, a program that includes <zel.h> (and <stdio.h>) writes the
# port latch through its bit-field structure and its field mask and calls
# the intrinsic functions; it builds without a message (no 1262 for the
# header's absolute registers) and runs on the simulator.  <zel.inc> gives
# preprocessed assembly the same registers and masks.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
bin="$ORVIK_STAGE/nyx/bin"
for p in nyxc18 cgnyx18 asnyx18 linkra nyx18sim; do
  [ -x "$bin/$p" ] || { echo "SKIP: $p is not staged"; exit 0; }
done
cd "$tmp" || exit 1
devices=$(sed -n 's/^\[\(NYX18[A-Z0-9]*\)\]$/\1/p' "$ORVIK_STAGE/nyx/dat/nyxc-18.ini")
[ -n "$devices" ] || fail "no NYX18 device in the installed descriptions"
cat >z.c <<'SRC'
#include <zel.h>
#include <stdio.h>
void main(void)
{
    LATAbits.LATA0 = 1;
    LATAbits.LATA1 = 1;
    LATA &= ~_LATA_LATA0_MASK;
    _delay(10);
    __nop();
#asm
    halt
#endasm
}
SRC
cat >y.as <<'SRC'
#include <zel.inc>
	psect	text,class=CODE,delta=1,reloc=2
	movlw	LATA_LATA1_MASK
	movwf	LATA,c
SRC
for d in $devices; do
  mkdir "$d"
  out=$(cd "$d" && "$bin/nyxc18" -Q --chip="$d" --output=intel ../z.c 2>&1)
  check "$d: status and messages" "0|" "$?|$(msgnums <<<"$out")" || echo "$out"
  run=$("$bin/nyx18sim" -mcpu="$d" --hex="$d/z.hex" --out=LATA --max-cycles=1000 </dev/null 2>&1)
  check "$d: the run" "LATA 0x01|LATA 0x03|LATA 0x02|stop halt" \
    "$(sed 's/ @[0-9]*$//; s/ pc=.*//' <<<"$run" | paste -sd '|')"
  out=$(cd "$d" && "$bin/nyxc18" -Q --chip="$d" -P -C ../y.as 2>&1)
  check "$d: zel.inc" "0|" "$?|$(msgnums <<<"$out")" || echo "$out"
done
# A register declared by hand above the data memory is still noted.
printf 'volatile unsigned char LATA @ 0xF63;\nvoid main(void) { LATA = 1; }\n' >h.c
check "hand-declared register" "1262" "$("$bin/nyxc18" -Q --chip=NYX18ZQ01 --output=intel h.c 2>&1 | msgnums)"

e2e_summary nyxc18_zel "device header"
