#!/usr/bin/env bash
# parn's lexer messages at the files and lines the markers name: with the
# source line and caret by default, in the template layout with -E1, and
# under the -L listing.
set -u
PARN="$ORVIK_STAGE/nyx/bin/parn"
FIX="$ORVIK_FIXTURES/parn"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }

"$PARN" --cfgdata=disabled "$FIX/lexer.i" "$work/l.parn" 2>"$work/err"
st=$?
check "errors give status 1" '[ $st -eq 1 ]'
check "source context" 'cmp -s "$work/err" "$FIX/lexer.err" || diff "$FIX/lexer.err" "$work/err"'
check "output starts with the header" '[ "$(head -1 "$work/l.parn")" = "Version 3.2 Mirabel Software Intermediate Code" ]'

"$PARN" --cfgdata=disabled -E1 "$FIX/lexer.i" "$work/l.parn" 2>"$work/err"
check "template layout" 'cmp -s "$work/err" "$FIX/lexer_format.txt" || diff "$FIX/lexer_format.txt" "$work/err"'

MRB_ERR_FORMAT='%a|%f|%l|%n' "$PARN" --cfgdata=disabled -E1 "$FIX/lexer.i" "$work/l.parn" 2>"$work/err"
check "tool name and positions in a template" 'grep -qx "parser|inc/defs.h|2|224" "$work/err"'

# -L: every line is listed as read, the file headings are left out, and a
# message's source line is not repeated.
"$PARN" --cfgdata=disabled -L "$FIX/lexer.i" "$work/l.parn" 2>"$work/err"
check "listing" '[ "$(grep -c "^ *[0-9]*:	" "$work/err")" -eq "$(wc -l <"$FIX/lexer.i")" ] && ! grep -q "^src/main.c:$" "$work/err"'
check "listing then caret" 'grep -A1 -x "     1:	int b = 08;" "$work/err" | tail -1 | grep -q "(223) digit out of range"'

[ $fail -eq 0 ] && echo "parn_lexer: passed"
exit $fail
