#!/usr/bin/env bash
# Interrupt functions through the NYX18 code generator on a device without
# a vector table: the priority a specifier gives reaches the function's
# level, each level holds one function, the entry sets and the exit clears
# the level's compiler interrupt flag, and the high-priority vector jumps to
# its body when a low-priority function exists.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg.bash"
cg="$ORVIK_STAGE/nyx/bin/cgnyx18"
chip=(-PNYX18ZQT1 "-C$ORVIK_STAGE/nyx/dat/nyxc-18.ini" "-PMS1:data:0@COMRAM=0h-05Fh" "-PMS1:data:0@BANK0=060h-0FFh")
e2e_scratch
cd "$tmp" || exit 1

# only NAME: the lines of the output from NAME's label to its signature.
only() { sed -n "/^_$1:/,/signat/p" "$tmp/two.as"; }

cparn two 'unsigned char x;
void __interrupt(high_priority) hi(void) { x = 1; }
void __interrupt(low_priority) lo(void) { x = 2; }
void main(void) { x = 5; }'
cgrun two two.parn
check "two levels status" 0 "$st"
check "two levels messages" "" "$(msgnums "$tmp/two.err")"
lo=$(only lo)
hi=$(only hi)
grep -qF '	bsf int$flags,0,c ;set compiler interrupt flag (level 1)' <<<"$lo" || fail "low entry flag: $lo"
grep -qF '	bcf int$flags,0,c ;clear compiler interrupt flag (level 1)' <<<"$lo" || fail "low exit flag: $lo"
# The low-priority function saves what it uses and reads each back from
# where it was put, last saved first.
check "low save and restore" "	movff	wreg+0,??_lo+0
	movff	bsr+0,??_lo+1
	movff	??_lo+1,bsr+0
	movff	??_lo+0,wreg+0" "$(grep -E '^	movff	' <<<"$lo")"
check "low return" "	retfie" "$(grep -E '^	retfie' <<<"$lo")"
check "high return" "	retfie f" "$(grep -E '^	retfie' <<<"$hi")"
check "high vector" "	global	int_func
	goto	int_func
int_func:" "$(grep -E 'int_func' <<<"$hi")"

cparn same 'unsigned char x;
void __interrupt(high_priority) one(void) { x = 1; }
void __interrupt(high_priority) two(void) { x = 2; }
void main(void) { x = 5; }'
cgrun same same.parn
check "one level status" 1 "$st"
check "one level messages" "1506" "$(msgnums "$tmp/same.err")"
grep -qF '(_one and _two) defined at interrupt level 2' "$tmp/same.err" || fail "1506 text: $(cat "$tmp/same.err")"

e2e_summary cgnyx18_ivt "interrupt function"
