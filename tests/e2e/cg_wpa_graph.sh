#!/usr/bin/env bash
# The whole-program pass on call graphs: recursion under the compiled and
# the automatic stack model (1089, or a recursive function), a function
# called from main and from a high-priority interrupt function (copied per
# level with 1510, or made reentrant), and the frames of functions that
# never call each other sharing one place below their caller's.  The call
# graph comes from the functions' statement trees, rebuilt from what the
# reader stored: a plain call must give its arc.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg.bash"
e2e_scratch

# wpa NAME: the pass's dump lines of the run, markers excluded.
wpa() { sed -n '/^=== dump wpa ===$/,/^=== end ===$/p' "$tmp/$1.log" 2>/dev/null | sed '1d;$d'; }

cparn probe 'void f(void) {}\nvoid main(void) { f(); }'
cgrun probe "$tmp/probe.parn"
check "call arc" "0|1" "$st|$(wpa probe | grep -cx 'arc _main _f 1 0')"

# Recursion: an error with the compiled model, a recursive function with
# the automatic one.
cparn rec 'void f(void) { f(); }\nvoid main(void) { f(); }'
cgrun rec-c --stack=compiled "$tmp/rec.parn"
check "recursion, compiled" '1|(1089) recursive function call to "_f"' \
  "$st|$(grep -o '(1089) .*"_f"' "$tmp/rec-c.err")"
cgrun rec-a --stack=auto "$tmp/rec.parn"
check "recursion, auto" "0|R" "$st|$(wpa rec-a | awk '$1 == "fn" && $2 == "_f" {print $4}')"

# Two call graphs: a copy for the interrupt level, or one reentrant function.
cparn dup 'unsigned char g;\nvoid h(void) { g++; }\nvoid __interrupt(high_priority) isr(void) { h(); }\nvoid main(void) { h(); }'
text='non-reentrant function "_h" appears in multiple call graphs and has been duplicated by the compiler'
cgrun dup-c --stack=compiled "$tmp/dup.parn"
check "copy message once" "0|1" "$st|$(grep -cF "$text" "$tmp/dup-c.err")"
check "copy" "fn i2_h 4 c|arc _main _h 1 0|arc _isr i2_h 1 0" \
  "$(wpa dup-c | grep -E '^fn i2_h ' | cut -d' ' -f1-4)|$(wpa dup-c | grep -x 'arc _main _h 1 0')|$(wpa dup-c | grep -x 'arc _isr i2_h 1 0')"
# The copy's trees, made from the node lists it shares, name its own auto;
# the interrupt function's call goes to the copy.
cparn dupx 'unsigned char g;\nvoid h(void) { unsigned char x; x = g; g = x + 1; }\nvoid __interrupt(high_priority) isr(void) { h(); }\nvoid main(void) { h(); }'
cgrun dupx --stack=compiled "$tmp/dupx.parn"
blk() { wpa dupx | awk -v f="$1" '$1 == "block" { on = $2 == f; next } /^  s / { if (on) print substr($0, 5) }' | tr '\n' ';'; }
check "copy's own trees" "0|= i2h@x _g;= _g + i2h@x 1:uc;|( i2_h CALLARGS .. { };" "$st|$(blk i2_h)|$(blk _isr)"
cgrun dup-a --stack=auto "$tmp/dup.parn"
check "reentrant instead" "0|0|r" \
  "$st|$(grep -cF "$text" "$tmp/dup-a.err")|$(wpa dup-a | awk '$1 == "fn" && $2 == "_h" {print $4}')"

# Frames: a and b never call each other, so they start at one base in one
# space; main's frame starts where theirs end.
cparn frm 'unsigned char g;\nvoid a(void) { unsigned char x = g; g = x + 1; }\nvoid b(void) { unsigned char y = g; g = y + 2; }\nvoid main(void) { unsigned char z = g; a(); b(); g = z; }'
cgrun frm "$tmp/frm.parn"
fa=$(wpa frm | awk '$1 == "frame" && $2 == "_a" {print $3, $4, $4 + $5 + $6 + $7}')
fb=$(wpa frm | awk '$1 == "frame" && $2 == "_b" {print $3, $4, $4 + $5 + $6 + $7}')
fm=$(wpa frm | awk '$1 == "frame" && $2 == "_main" {print $3, $4}')
check "frame lines" "0|1|1|1" "$st|$(wpa frm | grep -c '^frame _a ')|$(wpa frm | grep -c '^frame _b ')|$(wpa frm | grep -c '^frame _main ')"
check "siblings overlap" "${fa% *}" "${fb% *}"
check "caller above" "${fa%% *} ${fa##* }" "$fm"

e2e_summary cg_wpa_graph "whole-program call graph"
