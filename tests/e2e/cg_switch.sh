#!/usr/bin/env bash
# Switch statements through statement generation: a two-byte switch
# partitioned into a top-level byte switch and one sub-switch, each with
# its comment of candidates and the chosen strategy; a requested kind the
# byte strategy does not satisfy (1380) only where -Os keeps the request.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg.bash"
e2e_scratch

# inorder FILE LINE...: every LINE appears in FILE, each after the one before.
inorder() {
  local file=$1 at=0 line n
  shift
  for line in "$@"; do
    n=$(tail -n +"$((at + 1))" "$file" | grep -nxF -m1 -- "$line" | cut -d: -f1)
    [ -n "$n" ] || { fail "$(basename "$file"): missing after line $at: $line"; return; }
    at=$((at + n))
  done
}

cparn wide 'unsigned int v; unsigned char r; void main(void) { switch (v) { case 0x102: r = 1; break; case 0x105: r = 2; break; } }'
cgrun wide "$tmp/wide.parn"
check "wide status" 0 "$st"
inorder "$tmp/wide.as" \
  '; Switch on 2 bytes has been partitioned into a top level switch of size 1, and 1 sub-switches' \
  '; Switch size 1, requested type "simple"' '; Number of cases is 1, Range of values is 1 to 1' \
  "$(printf '; %-12s%12u%6u (average)' simple_byte 4 3)" $';\tChosen strategy is simple_byte' \
  '; Number of cases is 2, Range of values is 2 to 5' "$(printf '; %-12s%12u%6u (average)' simple_byte 7 4)" \
  $';\tChosen strategy is simple_byte'
check "partitioned once" 1 "$(grep -c '^; Switch on ' "$tmp/wide.as")"

# Each case: options | messages wanted.
cparn direct 'unsigned char v; unsigned char r;\nvoid main(void) {\n#pragma switch direct\n switch (v) { case 1: r = 1; break; case 5: r = 2; break; } }'
while IFS='|' read -r opts want; do
  # shellcheck disable=SC2086
  cgrun direct $opts "$tmp/direct.parn"
  check "direct $opts" "0|$want" "$st|$(msgnums "$tmp/direct.err")"
done <<'CASES'
-Os|1380
|
CASES
cgrun direct -Os "$tmp/direct.parn"
grep -qF 'unable to use switch strategy "direct"' "$tmp/direct.err" || fail "1380 text: $(cat "$tmp/direct.err")"

e2e_summary cg_switch "switch statements"
