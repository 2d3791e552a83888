#!/usr/bin/env bash
# The NYX18 code generator selects code from its own pattern table: a
# byte store to a global is covered (no 712) and prints the row's
# instructions naming the variable.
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
check "store code" "_main:
	movlw	5
	movwf	_x" "$(grep -E '^_main:|^	mov(lw|wf)	' "$tmp/store.as")"

e2e_summary cgnyx18_select "code selection"
