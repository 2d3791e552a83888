#!/usr/bin/env bash
# asnyx -O: the main scan's rewrites, the bank-0 and duplicate bank
# selection rewrites, the jump pass, the conditional directives as barriers,
# labels that must stay, skips never inverted around a long instruction, and
# the stage's choice of psects with the initializer fetch and the enhanced
# cores' pagesel removal.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
source "$(dirname "$0")/lib/asnyx.bash"
cd "$tmp" || exit 1

# opt TEXT [OPTIONS...]: the -A text of psect text0 after -O, one line per
# statement joined by ";" (callstack lines left out).
opt() {
  local text=$1
  shift
  printf 'psect text0,class=CODE,delta=2\n%s\n' "$text" >a.as
  "$asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled -A -O "$@" -Oa.opt a.as 2>err
  awk '/^\tpsect\ttext0$/ { on = 1; next } /^\tpsect/ || /^$/ { on = 0 } on && !/callstack/' a.opt |
    tr -d '\t' | tr '\n' ';' | sed 's/;$//'
}

# Object bytes: the options, a bar, the source ("|" for a new line), a bar,
# the data bytes of text0.
cases=(
  '-O|a:|movlw 3|addlw 4|movwf 0x20|clrf 3|return|0730a00083010800'
  '-O|a:|movlw 5|movlw 5|movwf 0x20|return|0530a0000800'
  '-O|a:|movf 0x20,w|movlw 5|movwf 0x21|return|0530a1000800'
  '-O|a:|movlw 1|return|0134'
  '-O|a:|movlw 1|retfie|01300900'
  '-O|global _f|_f: bcf 3,5|bcf 3,6|return|83010800'
  '-O|global _main|_main: bcf 3,5|bcf 3,6|return|831203130800'
  '-O -no_bankop|global _f|_f: bcf 3,5|bcf 3,6|return|831203130800'
  '-O|a: bsf 3,6|bsf 3,6|return|03170800'
  '-O|a: bsf 3,5|bsf 3,6|return|831603170800'
  '-O|a: addwf 2,f|retlw 1|retlw 2|retlw 3|8207013402340334'
  '-O|tbl: retlw 1|retlw 2|retlw 2|013402340234'
  '-O|a: btfsc 0x20,0|return|movwf 0x21|return|201ca1000800'
  '-O|a: btfsc 0x20,0|goto 1f|retlw 4|1:|movwf 0x21|return|201c0434a1000800'
  # The conditional directives are barriers: nothing is removed across them.
  '-O|a:|if 1|movlw 10|else|movlw 5|endif|movwf 0x20|return|0a30a0000800'
  '-O|a:|if 1|return|else|movlw 1|endif|movlw 2|return|08000234'
  # A skip before IF skips the branch's first instruction: the code after
  # it is not dead.
  '-O|a: btfsc 0x20,0|if 1|goto L|movwf 0x21|endif|L: return|20180800a1000800'
  # A hoisted movlw: the scan meets the run again and the clrf stays.
  '-O|a: comf 0x20,f|clrf 4|movlw 1|movwf 0x21|decf 0x22,f|return|0130a0098401a100a2030800'
  # clrf of a register known to hold 0 sets Z: it goes only while Z is dead.
  '-O|a: clrf 4|movf 0x20,f|clrf 4|btfsc 3,2|return|return|8401a0088401031908000800'
  '-O|a: clrf 4|clrf 4|clrf 0x20|return|8401a0010800'
  # Without -O nothing changes.
  '|a:|movlw 5|movlw 5|return|053005300800'
)
for c in "${cases[@]}"; do
  IFS='|' read -r -a f <<<"$c"
  want=${f[-1]}
  src=$(printf '%s\n' "${f[@]:1:${#f[@]}-2}")
  # shellcheck disable=SC2086
  asm NYX14ZQ01 "$src" ${f[0]}
  name="${f[0]} ${src//$'\n'/; }"
  check "$name: status" 0 "$st"
  check "$name: messages" "" "$(msgnums err)"
  check "$name: bytes" "$want" "$(text)"
done

# -A text: the source, a bar, the text0 statements.
acases=(
  $'global _f\n_f: bcf 3,5\nbcf 3,6\nreturn|_f:;clrf3;select bank 0;return'
  # goto L directly before L goes; so does the unused label.
  $'a: movlw 1\ngoto L\nL: movwf 0x20\nreturn|movlw1;movwf32,f;return'
  # A jump to a return becomes the return.
  $'global e1,L\ne1: movwf 0x21\ngoto L\nmovwf 0x22\nL: return|e1:;movwf33,f;return;L:;return'
  # Threading: goto A with A: goto b1 becomes goto b1, and A goes.
  $'global b1,e1\nb1: movwf 0x20\nreturn\ne1: goto A\nA: goto b1|b1:;movwf32,f;return;e1:;gotob1'
  # Dead code after a return goes up to the next label.
  $'global e1,b2\ne1: return\nmovlw 1\nmovwf 0x22\nb2: movwf 0x20\nreturn|e1:;return;b2:;movwf32,f;return'
  # btfsc, return, lcall: the lcall takes two words, the skip stays as written.
  $'extrn ext\na: btfsc 0x20,0\nreturn\nlcall ext\nreturn|btfsc32,0;return;lcallext;return'
  # Two live runs ending in movlw 1, goto X: the earlier becomes a goto to a
  # label before the later one.
  $'extrn X\nglobal e1,e2\ne1: movlw 1\ngoto X\ne2: movwf 0x30\nmovlw 1\ngoto X|e1:;gotoL1;e2:;movwf48,f;L1:;movlw1;gotoX'
  # A later run behind an unconditional goto is dead code, not a merge target.
  $'extrn X\nglobal e1\ne1: movlw 1\ngoto X\nmovlw 1\ngoto X|e1:;movlw1;gotoX'
  # The run before a goto that also ends the code before its label.
  $'global e1,e2\ne1: movlw 1\ngoto L\ne2: nop\nmovlw 1\nL: movwf 0x22\nreturn|e1:;gotoL1;e2:;nop;L1:;movlw1;movwf34,f;return'
  # Block motion: the code at L, reached only by jumps, moves to the goto.
  $'global e1,e2\ne1: movwf 0x20\ngoto L\ne2: return\nL: movwf 0x21\nreturn|e1:;movwf32,f;movwf33,f;return;e2:;return'
  # Skips: the movf moves before the inverted skip; incfsz over two gotos;
  # decf and a zero test become decfsz; a known bit at the target.
  $'global e1\ne1: btfsc 0x20,1\ngoto L\nmovf 0x21,w\naddwf 0x22,f\nL: return|e1:;movf33,w;btfss32,1;addwf34,f;return'
  $'global e1\ne1: incfsz 0x20,f\ngoto A\ngoto B\nA: addwf 0x21,f\nB: return|e1:;incfsz32,f;addwf33,f;return'
  $'global e1\ne1: decf 0x20,f\nbtfss 3,2\nmovwf 0x21\nreturn|e1:;decfsz32,f;movwf33,f;return'
  $'global e1\ne1: btfsc 0x20,1\ngoto L\nmovwf 0x23\nreturn\nL: bsf 0x20,1\nreturn|e1:;btfss32,1;movwf35,f;return'
  # W's mirror: movf y,w before iorwf of the mirror becomes iorwf y,w.
  $'global e1\ne1: movf 0x20,w\nmovwf 0x21\nmovf 0x22,w\niorwf 0x21,w\nmovwf 0x23\nreturn|e1:;movf32,w;movwf33,f;iorwf34,w;movwf35,f;return'
)
for c in "${acases[@]}"; do
  got=$(opt "${c%|*}")
  check "-A ${c%|*}" "${c##*|}" "$got"
  check "-A ${c%|*}: messages" "" "$(msgnums err)"
done

# A global label that nothing here uses stays with its symbol.
asm NYX14ZQ01 $'global _h\n_h: return' -O
check "global _h: bytes" "0800" "$(text)"
check "global _h: symbol" "0000000010007465787430005f6800" "$(record SYM)"

# A tail call into another code psect: _g: call _f, return becomes goto _f.
cat >t.as <<'EOF'
psect text0,class=CODE,delta=2
global _g
_g: call _f
return
psect text1,class=CODE,delta=2
_f: movwf 0x20
return
EOF
"$asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled -A -O -Ot.opt t.as 2>err
check "tail call: status" 0 "$?"
check "tail call: text0" $'_g:\n\tgoto\t_f' "$(awk '/^\tpsect\ttext0$/ { on = 1; next } /^$/ { on = 0 } on && !/callstack/' t.opt)"

# The stage: code0 (no "text"), swtext1 and string1 stay as written; cinit is
# optimized; optim= naming neither peep nor jump still gets the duplicate
# bank selection removal.
cat >s.as <<'EOF'
psect code0,class=CODE,delta=2
a0: return
movlw 1
psect swtext1,class=CODE,delta=2
a1: return
movlw 1
psect string1,class=CODE,delta=2
a2: return
movlw 1
psect cinit,class=CODE,delta=2
a3: return
movlw 1
psect text2,class=CODE,delta=2,optim=merge
a4: bsf 3,6
bsf 3,6
return
movlw 1
EOF
"$asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled -A -O -Os.opt s.as 2>err
check "stage: status" 0 "$?"
body() { awk -v p="$1" '$0 == "\tpsect\t" p { on = 1; next } /^$/ { on = 0 } on' s.opt | tr -d '\t' | tr '\n' ';'; }
k=0
for p in code0 swtext1 string1; do
  check "stage: $p as written" "a$k:;return;movlw1;" "$(body "$p")"
  k=$((k + 1))
done
check "stage: cinit optimized" "return;" "$(body cinit)"
check "stage: optim=merge, bank rewrite only" "a4:;bsf3,6;return;movlw1;" "$(body text2)"

# ";fetch initializer" calls into idata become movlw of its retlw values.
cat >i.as <<'EOF'
psect idata,class=CODE,delta=2
__pidata: retlw 5
retlw 6
psect cinit,class=CODE,delta=2
global start_init
start_init:
fcall __pidata ;fetch initializer
movwf 0x20
fcall __pidata+1 ;fetch initializer
movwf 0x21
return
EOF
"$asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled -A -O -Os.opt i.as 2>err
check "fetch: status" 0 "$?"
check "fetch: cinit" "start_init:;movlw5;fetch initializer;movwf32,f;movlw6;fetch initializer;movwf33,f;return;" \
  "$(body cinit | sed 's/callstack 0;//')"
check "fetch: idata emptied" "__pidata:;" "$(body idata)"

# NYX16ZQ01 (enhanced core): a pagesel whose page the next one replaces goes.
printf 'psect text0,class=CODE,delta=2\nglobal x\nx: pagesel x\nmovwf 0x20\npagesel x\ngoto x\n' >p.as
"$asnyx" -mcpu=NYX16ZQ01 --cfgdata=disabled -A -O -Op.opt p.as 2>err
check "pagesel: status" 0 "$?"
check "pagesel: the first goes" "x:;movwf32,f;pageselx;gotox;" \
  "$(awk '/^\tpsect\ttext0$/ { on = 1; next } /^$/ { on = 0 } on && !/callstack/' p.opt | tr -d '\t' | tr '\n' ';')"

# The stage's in-lining, merging and abstraction steps.  An inline
# function's body replaces its call and the body is dropped, with the
# "_inlined$" marker exported.
printf 'psect text1,class=CODE,delta=2,inline,merge=1\nglobal _f\n_f: retlw 5\n__end_of_f:\npsect text0,class=CODE,delta=2\nglobal _main\n_main: call _f\nmovwf 0x20\nreturn\n__end_of_main:\n' >in.as
"$asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled -O -Oin.obj in.as 2>err
check "in-lining: text0" "0530a0000800" "$("$records" in.obj | awk '$1 == "TEXT" && $3 ~ /^00000000746578743000/ { print substr($3, 21) }')"
"$records" in.obj | grep -q '^SYM .*01000000100000'"$(printf '_inlined$_f' | xxd -p)"'00' || fail "in-lining: _inlined\$_f = 1 not exported"
# Three functions holding the same block share one procedure under
# --opt=space, called in place of each copy; the program gets smaller.
{ echo "callstack 1"; for i in 1 2 3; do
    printf 'psect text%d,class=CODE,delta=2,merge=1\nglobal _f%d\n_f%d:\nmovlw %d\n' "$i" "$i" "$i" "$i"
    for k in 1 2 3 4 5 6; do printf 'movwf 0x2%d\nincf 0x3%d,f\n' "$k" "$k"; done
    printf 'movwf 0x4%d\nreturn\n' "$i"
  done; } >pa.as
"$asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled -O --opt=space -A -Opa.s pa.as 2>err
check "abstraction: three calls of one procedure" "3" "$(grep -c '^	fcall	PL[0-9]*	;call to abstracted procedure$' pa.s)"
"$asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled -O --opt=space -Opa.obj pa.as 2>err
"$asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled -O -Opb.obj pa.as 2>err
[ "$(stat -c %s pa.obj)" -lt "$(stat -c %s pb.obj)" ] || fail "abstraction: the object did not get smaller"

# A local function of one psect called from another keeps its label
# through the label pruning, so the call still resolves (no 800).
printf 'psect text1,class=CODE,delta=2\nsub: incf 0x20,f\nreturn\npsect text0,class=CODE,delta=2\nglobal _main\n_main: call sub\nreturn\n' >x.as
"$asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled -O -Ox.obj x.as 2>err
check "local function called from another psect" "0 " "$? $(msgnums err)"

e2e_summary asnyx_optim "asnyx optimizer"
