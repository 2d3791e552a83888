#!/usr/bin/env bash
# Function output: the call-graph directives, the comment block of a
# function (and its copy in the --funcdat= file), the size symbols, end
# label and signature, the reentrant model without call-graph directives,
# the information page's tables, and a function-data file that cannot be
# written.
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

cparn main 'void main(void){}'
cgrun main "--funcdat=$tmp/f.txt" "$tmp/main.parn"
check "main status" 0 "$st"
inorder "$tmp/main.as" ';; *************** function _main *****************' \
  ';; Parameters:    Size  Location     Type' $';;\t\tNone' \
  ';; Return value:  Size  Location     Type' $';;\t\tNone               void' \
  ';; This function calls:' $';;\t\tNothing' \
  ';; This function is called by:' $';;\t\tStartup code after reset' \
  ';; This function uses a non-reentrant model' \
  $'\tglobal\t__size_of_main' $'\t__size_of_main\tequ\t__end_of_main-_main' \
  $'GLOBAL\t__end_of_main' $'\tsignat\t_main,25'
grep -qF ';; *************** function _main' "$tmp/f.txt" || fail "funcdat: no comment block"
# Every function-data line stands in the output; the tracked bank states
# ("On entry : " and the like) carry their values in the output only.
while IFS= read -r l; do
  if [[ $l == *': ' ]]; then
    grep -q "^$(printf '%s' "$l" | sed 's/[][\.*^$]/\\&/g')[0-9A-F]*/[0-9A-F]*\$" "$tmp/main.as" ||
      fail "tracked state line not in the output: $l"
  else
    grep -qxF -- "$l" "$tmp/main.as" || fail "funcdat line not in the output: $l"
  fi
done <"$tmp/f.txt"

# The source positions: the declaration's after the code psect, each
# block's, and the end line's before the end label.
cparn pos 'unsigned char x;\nvoid main(void)\n{\n\tx = 1;\n}'
cgrun pos "$tmp/pos.parn"
inorder "$tmp/pos.as" $'\tpsect\ttext%u' $'\tfile\t"pos.c"' $'\tline\t3' $'\tglobal\t__size_of_main' $'\tline\t5' \
  $'\tline\t6' $'GLOBAL\t__end_of_main' $'\tsignat\t_main,25'

# A call gives its directive before the root's, and both comment blocks
# name the other function.
cparn calls 'void f(void) {}\nvoid main(void) { f(); }'
cgrun calls "$tmp/calls.parn"
check "calls status" 0 "$st"
inorder "$tmp/calls.as" $'\tFNCALL\t_main,_f' $'\tFNROOT\t_main' ';; *************** function _main *****************' \
  ';; This function calls:' $';;\t\t_f' ';; *************** function _f *****************' \
  ';; This function is called by:' $';;\t\t_main'
check "one root" 1 "$(grep -c $'^\tFNROOT\t' "$tmp/calls.as")"

# Under the reentrant model no call-graph directive is written.
cgrun mainr --stack=reentrant "$tmp/main.parn"
check "reentrant: no FNCALL or FNROOT" 0 "$(grep -cE $'^\tFN(CALL|ROOT)' "$tmp/mainr.as")"
check "reentrant: main written once" 1 "$(grep -c 'function _main \*' "$tmp/mainr.as")"
grep -qxF ';; This function uses a reentrant model' "$tmp/mainr.as" || fail "reentrant model line"

# The information page with the symbol, pointer and function tables.
cparn ptr 'unsigned char a, b;\nunsigned char *p;\nvoid main(void) { p = &a; p = &b; }'
cgrun udf "--udf=$tmp/r.html" "$tmp/ptr.parn"
check "udf status" 0 "$st"
# The page is a frameset; its content page sits beside it.
page=$(ls "$tmp"/main_* 2>/dev/null | head -1)
for h in 'C Symbol Information' 'Pointer list with targets' 'Function Information'; do
  grep -qF "$h" "${page:-/dev/null}" || fail "udf: no $h"
done
grep -qF '&lt;code&gt;' "${page:-/dev/null}" && fail "udf: markup escaped"
if command -v xmllint >/dev/null; then
  for f in "$tmp/r.html" "$page"; do
    xmllint --html --noout "$f" 2>"$tmp/xml.err" || fail "udf: xmllint $(basename "$f"): $(cat "$tmp/xml.err")"
  done
fi
# The content and contents pages are named after the page, and nothing
# named after a temporary is left.
check "udf pages" "main_r.html r.html toc_r.html" "$(cd "$tmp" && ls main_* toc_* r.html 2>/dev/null | tr '\n' ' ' | sed 's/ $//')"
grep -qF 'src="main_r.html"' "$tmp/r.html" || fail "udf: frameset does not name main_r.html"

# A function-data file that cannot be written: 739 and status 1.
if [ -w /dev/full ]; then
  cgrun full --funcdat=/dev/full "$tmp/main.parn"
  check "full funcdat" "1|739" "$st|$(msgnums "$tmp/full.err")"
fi

e2e_summary cg_funcout "function output"
