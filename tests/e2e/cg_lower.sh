#!/usr/bin/env bash
# Initialisers are stored lowered: a member's address is the object's
# address plus the member's offset, nested members adding up.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg.bash"
e2e_scratch

cparn init 'struct S { char a; int b; } s;\nstruct T { char c; struct S s; } t;\nint *p = &s.b;\nint *q = &t.s.b;\nchar *r = &s.a;\nvoid main(void) { }'
cgrun init "$tmp/init.parn"
check "init status" 0 "$st"
# Each case: object|the dump's init line (extended pattern).
while IFS='|' read -r name want; do
  dumped init "^init $name " | grep -qE -- "^init $name $want\$" || fail "init $name: $(dumped init "^init $name ")"
done <<'CASES'
_p|\+ &U _s 1:ux
_q|\+ &U _t 2:\S+
_r|&U _s
CASES
e2e_summary cg_lower "lowering"
