#!/usr/bin/env bash
# Initialisers and statements are stored lowered: a member's address is the
# object's address plus the member's offset, nested members adding up; the
# statements of a function come out as simple statements.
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
# Statements are stored lowered.  Each case: name|source|messages|the
# stored statements of main between its entry and exit labels, joined by ";".
# Memory arguments stand in argument order once the statement is finished,
# register ones after them; a function only declared and a pointer to a
# function take the arguments in the parameter symbols of their types.
while IFS='|' read -r name src want stmts; do
  cparn "$name" "$src" || continue
  cgrun "$name" "$tmp/$name.parn"
  check "$name status" 0 "$st"
  check "$name messages" "$want" "$(msgnums "$tmp/$name.err")"
  got=$(dump "$name" | sed -n '/^func _main$/,/^func /p' | sed -En 's/^  [0-9]+ //p' |
    grep -vE '^:UE? ' | paste -sd ';' -)
  check "$name statements" "$stmts" "$got"
done <<'CASES'
call|int add(int a, int b) { return a + b; } void main(void) { add(1, 2); }||( _add CALLARGS .. { = *U &U add@a 1:i = *U &U add@b 2:i }
assign|int x; void main(void) { if (x = 5) x++; }|758|= _x 5:i;=+ _x 1:i
incr|int x; void main(void) { x++; }||=+ _x 1:i
post|int x, y; void main(void) { y = x++; }||= _y _x;=+ _x 1:i
plain|int x; void main(void) { x; }||
volatile|volatile int v; void main(void) { v; }||_v
declared|void g(char a, int b); void main(void) { g(1, 2); }||( _g CALLARGS .. { = *U &U _g$1 2:i = REG1 1:c }
pointer|void (*fp)(int, char); void main(void) { fp(1, 2); }||( *U _fp CALLARGS .. { = *U &U _fp$0 1:i = *U &U _fp$1 2:c }
CASES
grep -qF '(758) constant conditional branch: possible use of "=" instead of "==" ' "$tmp/assign.err" ||
  fail "758 text: $(cat "$tmp/assign.err")"
e2e_summary cg_lower "lowering"
