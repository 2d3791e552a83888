#!/usr/bin/env bash
# The reader stores every statement lowered, folded and simplified: the messages of
# the simplifier come with their lines, and a comparison against a value a
# variable cannot hold is decided, with 766 at once where -O allows the
# narrowing and the deferred 764 in both cases.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg.bash"
e2e_scratch

# Lines 3, 4 and 5 of main (the source starts on line 2).
cparn stmts 'int x; void main(void) {\nx = x << 16;\nx = x / 0;\nx = x + 0;\n}'
cgrun stmts "$tmp/stmts.parn"
check "stmts status" 0 "$st"
grep -qF '3: (753) undefined shift (16 bits)' "$tmp/stmts.err" || fail "753 at line 3: $(cat "$tmp/stmts.err")"
grep -qF '4: (755) divide by zero' "$tmp/stmts.err" || fail "755 at line 4: $(cat "$tmp/stmts.err")"
# x = x + 0 simplifies to the plain read of x, which as a statement has no
# effect and is not stored.
check "x = x + 0" "" "$(dumped stmts '^  5 ')"
check "x = x / 0 kept" "  4 = _x / _x 0:i" "$(dumped stmts '^  4 ')"

# Each case: options|messages, for the same source.
cparn cmp 'unsigned char u; void main(void) { if (u == 300) u = 1; }'
while IFS='|' read -r opts want; do
  # shellcheck disable=SC2086
  cgrun cmp $opts "$tmp/cmp.parn"
  check "[$opts] status" 0 "$st"
  check "[$opts] messages" "$want" "$(msgnums "$tmp/cmp.err")"
done <<CASES
-Og2|766 764
|764
CASES
e2e_summary cg_optim "optimiser"
