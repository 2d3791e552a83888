#!/usr/bin/env bash
# asnyx18 -O in-lining as assembly text: a requested function copied at
# each call and removed, one that cannot be copied (1433), automatic
# copies of small callees, retlw in a copy, callees that stay calls, -B,
# and two functions calling each other.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
source "$(dirname "$0")/lib/asnyx18.bash"
cd "$tmp" || exit 1

caller='psect text0,class=CODE
global _main
_main: call _f
call _f
return
__end_of_main:
'
# run CALLEE [OPTIONS...]: the caller and CALLEE through -O -A; the status
# in $st, the lines of psects text0 and text1 (callstack lines left out,
# tabs as spaces) joined by " / " in $main and $callee.  The text leaves
# out the labels nothing uses.
run() {
  local text=$1
  shift
  printf '%s%s\n' "$caller" "$text" >t.as
  "$asnyx18" -mcpu=NYX18ZQT1 --cfgdata=disabled -O -A -W-9 "$@" -Ot.opt t.as >/dev/null 2>err
  st=$?
  main=$(lines text0)
  callee=$(lines text1)
}
lines() {
  awk -v p="	psect	$1" '$0 == p { on = 1; next } /^	psect	/ || /^[a-z0-9]+	equ	/ { on = 0 } on && !/callstack/ && NF' t.opt |
    sed 's/^\t//; s/\t/ /g' | paste -sd'|' | sed 's/|/ \/ /g'
}

run 'psect text1,class=CODE,inline
global _f
_f: incf 0x20,f,c
floop: decfsz 0x21,f,c
bra floop
return
__end_of_f:'
check "inline: status" 0 "$st"
check "inline: two copies" "_main: / incf 32,f,c / i1Lfloop: / decfsz 33,f,c / bra i1Lfloop / goto iL2 / iL2: / incf 32,f,c / i2Lfloop: / decfsz 33,f,c / bra i2Lfloop / goto iL4 / iL4: / return" "$main"
check "inline: removed, _f kept" "_f:" "$callee"

run 'psect text1,class=CODE,inline
_f: movwf 0x20,c
return'
check "no end label: warning" "t.as: 8: (1433) function \"_f\" could not be inlined (warning)" "$(cat err)"
check "no end label: calls stay" "_main: / call _f / call _f / return" "$main"

# Each case: options|callee|caller afterwards|callee afterwards.
cases=(
  '-auto_inline|psect text1,class=CODE;;_f: movwf 0x20,c;;movwf 0x21,c;;return;;__end_of_f:|_main: / movwf 32,c / movwf 33,c / goto iL2 / iL2: / movwf 32,c / movwf 33,c / goto iL4 / iL4: / return|movwf 32,c / movwf 33,c / return'
  '-auto_inline|psect text1,class=CODE;;_f: movwf 0x20,c;;movwf 0x21,c;;movwf 0x22,c;;return;;__end_of_f:|_main: / call _f / call _f / return|_f: / movwf 32,c / movwf 33,c / movwf 34,c / return'
  '-auto_inline|psect text1,class=CODE;;_f: retlw 3;;__end_of_f:|_main: / movlw 3 / goto iL2 / iL2: / movlw 3 / goto iL4 / iL4: / return|retlw 3'
  '-W-9|psect text1,class=CODE,inline;;_f: movwf 0x20,c;;org 8;;return;;__end_of_f:|_main: / call _f / call _f / return|_f: / movwf 32,c / org 8 / return'
  '-W-9|psect text1,class=CODE,inline;;_f: rcall fg;;return;;fg: return;;__end_of_f:|_main: / call _f / call _f / return|_f: / rcall fg / return / fg: / return'
  '-B_f|psect text1,class=CODE,inline;;_f: movwf 0x20,c;;return;;__end_of_f:|_main: / movwf 32,c / goto iL2 / iL2: / movwf 32,c / goto iL4 / iL4: / return|movwf 32,c / return'
)
for c in "${cases[@]}"; do
  IFS='|' read -r opt src want_main want_callee <<<"$c"
  run "${src//;;/$'\n'}" "$opt"
  check "$opt $src: status" 0 "$st"
  check "$opt $src: caller" "$want_main" "$main"
  check "$opt $src: callee" "$want_callee" "$callee"
done

# Functions calling each other: each copy of f holds one of g, whose call
# of f, already on the chain of copies, stays a call.
run 'psect text1,class=CODE,inline
global _f
_f: call _g
return
__end_of_f:
psect text2,class=CODE,inline
global _g
_g: call _f
return
__end_of_g:'
check "mutual: status" 0 "$st"
check "mutual: bounded copies" "_main: / call _f / goto iL6 / iL6: / goto iL2 / iL2: / call _f / goto iL8 / iL8: / goto iL4 / iL4: / return" "$main"

exit $((fails > 0))
