#!/usr/bin/env bash
# The NYX18 code generator selects code from its own pattern table: a
# byte store to a global is covered (no 712) and prints the row's
# instructions naming the variable, in the function's code psect.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg.bash"
cg="$ORVIK_STAGE/nyx/bin/cgnyx18"
e2e_scratch
cd "$tmp" || exit 1

cparn store 'unsigned char x; void main(void) { x = 5; }'
cgrun store store.parn
check "store status" 0 "$st"
check "store messages" "" "$(msgnums "$tmp/store.err")"
# The function's code psect (ordinary function code, with its group)
# comes first; the data output before it leaves
# BSR unknown, so the store selects the variable's bank and prints its
# banked-access suffix.
check "store code" "psect	text0,class=CODE,space=0,reloc=2,group=0
_main:
	movlw	5
	movlb	0	; () banked
	movwf	_x&0ffh" "$(grep -E '^psect	text|^_main:|^	mov(lw|wf|lb)	' "$tmp/store.as")"

e2e_summary cgnyx18_select "code selection"
