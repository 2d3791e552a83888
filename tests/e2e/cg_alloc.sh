#!/usr/bin/env bash
# Global allocation on a device of two banks: an object too large for every
# space is 1250 (status 1); objects that fit are placed, and the pass dump's
# obj lines name their spaces: all three first take the first bank of the
# list (BANK1), and in weight order the one that no longer fits moves.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg.bash"
e2e_scratch

# wpa NAME: the pass's dump lines of the run, markers excluded.
wpa() { sed -n '/^=== dump wpa ===$/,/^=== end ===$/p' "$tmp/$1.log" 2>/dev/null | sed '1d;$d'; }
banks=("-PMS1,data:0@BANK0=0-0xFF" "-PMS1,data:0@BANK1=0x100-0x1FF")

cparn big 'unsigned char big[5000];\nvoid main(void) { big[0] = 1; }'
cgrun big "${banks[@]}" "$tmp/big.parn"
check "too big" "1|1250|big.c: 2: (1250) could not find space (5000 bytes) for variable _big" \
  "$st|$(msgnums "$tmp/big.err")|$(cat "$tmp/big.err")"

cparn fits 'unsigned char a[200];\nunsigned char b[100];\nunsigned char c;\nvoid main(void) { a[0] = b[0] = c; }'
cgrun fits "${banks[@]}" "$tmp/fits.parn"
check "placed" "0|obj _a bss BANK0 200
obj _b bss BANK1 100
obj _c bss BANK1 1" "$st|$(wpa fits | grep '^obj ')"

# The cleared objects are reserved in the start-up tail, space by space
# in the order of the list of all spaces (BANK1 then BANK0 here).
check "reserved" "	ds	100	; _b
	ds	1	; _c
	ds	200	; _a" "$(sed -n '/; test target: start-up/,/; test target: end of start-up/p' "$tmp/fits.as" | grep '	ds	')"

e2e_summary cg_alloc "global allocation"
