#!/usr/bin/env bash
# The head of cgnyx's assembly output: the title line with the option
# signature of the -O letters, the page width, the processor and the
# device's include file; and the -A file of a failed run left as it was.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg14.bash"
e2e_scratch
cg14_parn t 'void main(void){}' || exit 1
inc="$ORVIK_STAGE/nyx/include/proc/nyx14zq01.cgen.inc"

cg14_run t NYX14ZQ01 -OFS
check "status" 0 "$st"
check "stderr" "" "$(cat "$tmp/t.err")"
check "header" "$(printf '\tsubtitle "Orvik C Compiler 2.31 O9sf"\n\npagewidth 120\n\tprocessor\tNYX14ZQ01\ninclude "%s"' "$inc")" \
  "$(head -5 "$tmp/t.as")"

# Each case: the signature, a bar, the options.
while IFS='|' read -r want args; do
  # shellcheck disable=SC2086
  cg14_run t NYX14ZQ01 $args
  check "[$args] status" 0 "$st"
  check "[$args] signature" "	subtitle \"Orvik C Compiler 2.31 $want\"" "$(head -1 "$tmp/t.as")"
done <<'CASES'
O1|
O1|-OFS -q
O9s|-OS
O1k|-OK
Og9|-Og2
Og1|-OG
O9sfk|-Osfk
CASES

# A run that fails leaves an earlier output as it was, and no other file.
echo keep >"$tmp/t.as"
cg14_run t NYX14ZQ01 -M18
check "failed run status" 1 "$st"
check "failed run output" keep "$(cat "$tmp/t.as")"
check "failed run files" "t.as t.c t.err t.i t.parn" "$(cd "$tmp" && echo *)"

e2e_summary cgnyx_header "cgnyx header"
