#!/usr/bin/env bash
# parn's lexer messages at the files and lines the markers name: with the
# source line and caret by default, in the template layout with -E1, and
# under the -L listing.
set -u
. "$ORVIK_SOURCE_DIR/tests/e2e/lib/common.bash"
. "$ORVIK_SOURCE_DIR/tests/e2e/lib/parn.bash"
e2e_scratch
fix="$ORVIK_FIXTURES/parn_lexer"
cp "$fix/lexer.i" "$tmp/l.i"

run l --cfgdata=disabled
check "errors give status 1" 1 "$st"
check_file "source context" "$fix/lexer.err" "$tmp/l.err"
check "output starts with the header" "$header" "$(head -1 "$tmp/l.parn")"

run l --cfgdata=disabled -E1
check_file "template layout" "$fix/lexer_format.txt" "$tmp/l.err"

MRB_ERR_FORMAT='%a|%f|%l|%n' run l --cfgdata=disabled -E1
grep -qx "parser|inc/defs.h|2|224" "$tmp/l.err" || fail "tool name and positions in a template"

# -L: every line is listed as read, the file headings are left out, and a
# message's source line is not repeated.
run l --cfgdata=disabled -L
{ [ "$(grep -c "^ *[0-9]*:	" "$tmp/l.err")" -eq "$(wc -l <"$fix/lexer.i")" ] && ! grep -q "^src/main.c:$" "$tmp/l.err"; } ||
  fail "listing"
grep -A1 -x "     1:	int b = 08;" "$tmp/l.err" | tail -1 | grep -q "(223) digit out of range" || fail "listing then caret"

e2e_summary parn_lexer "lexer"
