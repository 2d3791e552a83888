#!/usr/bin/env bash
# asnyx18 -O: a table of sources by rule family, each compared with the
# expected source in a psect that selects no optimisation: the same code
# in the object and the same program in the -A text; lines are separated
# by "~".  Then the COND_EXPR record of a kept IF after a
# return.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
source "$(dirname "$0")/lib/asnyx18.bash"
cd "$tmp" || exit 1

# texts: the TEXT records of t.obj (every psect), one a line.
texts() { "$records" t.obj | awk '$1 == "TEXT" { print $3 }'; }

# asmx HEADER TEXT [OPTIONS...]: assembles TEXT after the psect line
# HEADER into t.obj with -O; the status in $st, the messages in err.  The
# expected sources go through the same sizing (short transfer forms) in a
# psect whose empty optim list selects no optimisation.
asmx() {
  local head=$1 text=$2
  shift 2
  printf '%s\n%s\n' "$head" "$text" >t.as
  "$asnyx18" -mcpu=NYX18ZQT1 --cfgdata=disabled -W-9 -O "$@" -Ot.obj t.as >/dev/null 2>err
  st=$?
}
psect='psect text,class=CODE,reloc=2'

# text HEADER TEXT [OPTIONS...]: the program lines of the -A text of TEXT
# (from the psect's code to the register names), "~" between lines.
text() {
  local head=$1 src=$2
  shift 2
  printf '%s\n%s\n' "$head" "$src" >t.as
  "$asnyx18" -mcpu=NYX18ZQT1 --cfgdata=disabled -W-9 -O -A "$@" -Ot.opt t.as >/dev/null 2>&1
  awk '/^\tpsect\t[^,]*$/ { on = 1; next } /\tequ\t/ { on = 0 } on' t.opt | tr '\t' ' ' | sed 's/^ //' |
    tr '\n' '~' | sed 's/~$//'
}

# Each case: name|options|source|expected source.  Under -O a goto in
# reach takes the two-byte form, so a goto M at L is two bytes long in the
# distances of the bz cases.
cases=(
  # W literal and liveness
  'Z used keeps movwf||movlw 0~movwf 0x20,c~bz L~incf 0x21,f,c~L: return|movlw 0~movwf 0x20,c~bz L~incf 0x21,f,c~L: return'
  'Z dead: clrf, dead movlw goes||movlw 0~movwf 0x20,c~movf 0x21,w,c~andlw 15~return|clrf 0x20,c~movf 0x21,w,c~andlw 15~return'
  'movlw 1 addwf becomes incf||movlw 1~addwf 0x20,f,c~movf 0x21,w,c~andlw 15~return|incf 0x20,f,c~movf 0x21,w,c~andlw 15~return'
  'return after movlw 7||movlw 7~return|retlw 7'
  'return after movf stays||movlw 7~movf 0x20,w,c~return|movf 0x20,w,c~return'
  'andwf with W 0xFF||movlw 0xFF~andwf 0x20,w,c~movwf 0x21,c~return|movf 0x20,w,c~movwf 0x21,c~return'
  'volatile andwf kept||movlw 0xFF~andwf 0x20,w,c ;volatile~movwf 0x21,c~return|movlw 0xFF~andwf 0x20,w,c ;volatile~movwf 0x21,c~return'
  ';# lines as written||movlw 1 ;#~addwf 0x20,f,c ;#~return|movlw 1 ;#~addwf 0x20,f,c ;#~retlw 1'
  ';volsfr lines as written||movlw 1 ;volsfr~addwf 0x20,f,c ;volsfr~movlw 0~movwf 0x21,c ;volsfr~return ;volsfr|movlw 1 ;volsfr~addwf 0x20,f,c ;volsfr~movlw 0~movwf 0x21,c ;volsfr~return ;volsfr'
  'iorlw 0 after movf: the flags reflect W||movf 0x20,w,c~iorlw 0~bnz L~incf 0x21,f,c~L: movwf 0x22,c~return|movf 0x20,w,c~bnz L~incf 0x21,f,c~L: movwf 0x22,c~return'
  'iorlw 0 after clrf or a rotate stays||clrf 0x20,c~iorlw 0~bnz L~rrncf 0x23,f,c~iorlw 0~bnz L~incf 0x21,f,c~L: movwf 0x22,c~return|clrf 0x20,c~iorlw 0~bnz L~rrncf 0x23,f,c~iorlw 0~bnz L~incf 0x21,f,c~L: movwf 0x22,c~return'
  'movlw ends the mirror||movf 0x20,w,c~movlw 3~movwf 0x20,c~return|movf 0x20,w,c~movlw 3~movwf 0x20,c~retlw 3'
  'a skipped movlb stays||btfsc 0x22,7,c~movlb 1~movlb 0~movwf 0x21,b~return|btfsc 0x22,7,c~movlb 1~movlb 0~movwf 0x21,b~return'
  'decf and btfsc Z stay when the skipped node sets C||decf 0x21,f,c~btfsc 0xFD8,2,c~bsf 0xFD8,0,c~movlw 0~btfsc 0xFD8,0,c~movlw 1~movwf 0x22,c~return ;funcret|decf 0x21,f,c~btfsc 0xFD8,2,c~bsf 0xFD8,0,c~movlw 0~btfsc 0xFD8,0,c~movlw 1~movwf 0x22,c~return ;funcret'
  'decf and btfsc Z become dcfsnz||decf 0x21,f,c~btfsc 0xFD8,2,c~incf 0x23,f,c~addlw 1~movwf 0x22,c~return|dcfsnz 0x21,f,c~incf 0x23,f,c~addlw 1~movwf 0x22,c~return'
  'carry clear: addwfc becomes addwf||bcf 0xFD8,0,c~addwfc 0x21,f,c~return|bcf 0xFD8,0,c~addwf 0x21,f,c~return'
  'a skipped bcf leaves the carry unknown||bsf 0xFD8,0,c~btfsc 0x20,0,c~bcf 0xFD8,0,c~addwfc 0x21,f,c~return|bsf 0xFD8,0,c~btfsc 0x20,0,c~bcf 0xFD8,0,c~addwfc 0x21,f,c~return'
  # calls, skips and branch conversion
  'call return becomes goto||global _f,_g~_g: incf 0x20,f,c~return~_f: call _g~return|global _f,_g~_g: incf 0x20,f,c~return~_f: goto _g'
  'call return after a skip||global _f,_g~_g: incf 0x20,f,c~return~_f: btfsc 0x21,0,c~call _g~return|global _f,_g~_g: incf 0x20,f,c~return~_f: btfsc 0x21,0,c~call _g~return'
  'btfss STATUS,2 goto becomes bnz||btfss 0xFD8,2,c~goto L~incf 0x20,f,c~incf 0x21,f,c~L: return|bnz L~incf 0x20,f,c~incf 0x21,f,c~L: return'
  'two arms set a bit||btfsc 0x20,0,c~goto L~bcf 0x21,3,c~bra M~L: bsf 0x21,3,c~M: return|bcf 0x21,3,c~btfsc 0x20,0,c~bsf 0x21,3,c~bra M~M: return'
  'two arms load W||btfsc 0x20,0,c~goto L~movlw 1~goto M~L: movlw 2~M: movwf 0x21,c~return|movlw 1~btfsc 0x20,0,c~movlw 2~movwf 0x21,c~return'
  'two arms store||btfsc 0x20,0,c~goto L~movwf 0x22,c~goto M~L: clrf 0x22,c~M: return|movwf 0x22,c~btfsc 0x20,0,c~clrf 0x22,c~return'
  'a compare reads W: arms kept||cpfseq 0x20,c~goto L~movlw 1~goto M~L: movlw 2~M: movwf 0x21,c~return|cpfseq 0x20,c~goto L~movlw 1~goto M~L: movlw 2~M: movwf 0x21,c~return'
  # chained compares: a goto a skip passes over ends no path
  'compare per byte: no tail merging of skipped gotos||movlw 1~xorlw 1~btfss 0xFD8,2,c~goto N~movlw 2~xorlw 2~btfss 0xFD8,2,c~goto N~movlw 1~bra M~N: movlw 2~M: movwf 0x21,c~return|movlw 1~xorlw 1~bnz N~movlw 2~xorlw 2~bnz N~movlw 1~bra M~N: movlw 2~M: movwf 0x21,c~return'
  'xorlw 0 after movlw 0 keeps its flags||movf 0x20,w,c~xorlw 5~movlw 0~xorlw 0~bnz L~incf 0x21,f,c~L: return|movf 0x20,w,c~xorlw 5~movlw 0~xorlw 0~bnz L~incf 0x21,f,c~L: return'
  'skip pairs after a skip stay||btfsc 0x21,0,c~btfsc 0x20,0,c~goto L~btfsc 0x20,1,c~goto L~incf 0x22,f,c~L: return|btfsc 0x21,0,c~btfsc 0x20,0,c~goto L~btfss 0x20,1,c~incf 0x22,f,c~L: return'
  'skip goto return after a skip stays||btfsc 0x21,0,c~btfsc 0x20,0,c~goto L~return~L: incf 0x22,f,c~return|btfsc 0x21,0,c~btfsc 0x20,0,c~goto L~return~L: incf 0x22,f,c~return'
  # bank selection
  'second movlb 1 goes||movlb 1~movwf 0x20,b~movlb 1~movwf 0x21,b~return|movlb 1~movwf 0x20,b~movwf 0x21,b~return'
  'label between keeps both||movlb 1~movwf 0x20,b~L: movlb 1~movwf 0x21,b~bra L|movlb 1~movwf 0x20,b~L: movlb 1~movwf 0x21,b~bra L'
  # jumps
  'goto the next label||goto L~L: incf 0x20,f,c~return|incf 0x20,f,c~return'
  'goto the next label after a skip||btfsc 0x21,0,c ;volsfr~goto L~L: incf 0x20,f,c~return|btfsc 0x21,0,c ;volsfr~goto L~L: incf 0x20,f,c~return'
  'goto a return||global _f,_g~_f: goto L~_g: incf 0x20,f,c~L: return|global _f,_g~_f: return~_g: incf 0x20,f,c~return'
  'goto a return, errata 1|--errata=1|global _f,_g~_f: goto L~_g: incf 0x20,f,c~L: return|global _f,_g~_f: goto L~_g: incf 0x20,f,c~L: return'
  'goto a return, errata 16384|--errata=16384|global _f,_g~_f: goto L~_g: incf 0x20,f,c~L: return|global _f,_g~_f: goto L~_g: incf 0x20,f,c~L: return'
  'bz to a goto 256 bytes on||global _h~bz L~return~L: goto M~_h: rept 125~nop~endm~M: incf 0x20,f,c~return|global _h~bz M~return~_h: rept 125~nop~endm~M: incf 0x20,f,c~return'
  'bz to a goto 258 bytes on||global _h~bz L~return~L: goto M~_h: rept 126~nop~endm~M: incf 0x20,f,c~return|global _h~bz L~return~L: goto M~_h: rept 126~nop~endm~M: incf 0x20,f,c~return'
  'an interrupt block moves onto its goto||global _f,_g~_f: incf 0x20,f,c~goto int_funx~_g: decf 0x22,f,c~return~int_funx: incf 0x21,f,c~retfie|global _f,_g~_f: incf 0x20,f,c~int_funx: incf 0x21,f,c~retfie~_g: decf 0x22,f,c~return'
  'skip over a goto over one||btfsc 0x20,1,c~goto L~incf 0x21,f,c~L: return|btfss 0x20,1,c~incf 0x21,f,c~return'
  'dead code after a goto||global _f,_h~_h: incf 0x21,f,c~return~_f: goto _h~incf 0x20,f,c~decf 0x20,f,c~L: return|global _f,_h~_h: incf 0x21,f,c~return~_f: goto _h'
  # tails and hoisting
  'tail merging||global _f~done: movwf 0x30,c~return~_f: btfsc 0x20,0,c~goto LA~incf 0x21,f,c~incf 0x22,f,c~incf 0x23,f,c~goto done~LA: decf 0x24,f,c~incf 0x21,f,c~incf 0x22,f,c~incf 0x23,f,c~goto done|global _f~done: movwf 0x30,c~return~_f: btfsc 0x20,0,c~decf 0x24,f,c~incf 0x21,f,c~incf 0x22,f,c~incf 0x23,f,c~goto done'
  'no tail merging with code coverage||global _f~done: movwf 0x30,c~return~_f: btfsc 0x20,0,c~goto LA~incf 0x21,f,c~incf 0x22,f,c~incf 0x23,f,c~goto done~LA: decf 0x24,f,c~incf 0x21,f,c~incf 0x22,f,c~incf 0x23,f,c~goto done~psect codecov_info,global,class=CODE|global _f~done: movwf 0x30,c~return~_f: btfsc 0x20,0,c~goto LA~incf 0x21,f,c~incf 0x22,f,c~incf 0x23,f,c~goto done~LA: decf 0x24,f,c~incf 0x21,f,c~incf 0x22,f,c~incf 0x23,f,c~goto done~psect codecov_info,global,class=CODE'
  'hoisting above bc||bc L~comf 0x20,f,c~incf 0x21,f,c~bra M~L: comf 0x20,f,c~decf 0x21,f,c~M: return|comf 0x20,f,c~bc L~incf 0x21,f,c~bra M~L: decf 0x21,f,c~M: return'
  'incf writes Z: no hoisting above bz||bz L~incf 0x20,f,c~incf 0x21,f,c~bra M~L: incf 0x20,f,c~decf 0x21,f,c~M: return|bz L~incf 0x20,f,c~incf 0x21,f,c~bra M~L: incf 0x20,f,c~decf 0x21,f,c~M: return'
  # selections
  'optim list without jump||psect text2,class=CODE,reloc=2,optim=peep~goto L~incf 0x20,f,c~L: incf 0x21,f,c~return|psect text2,class=CODE,reloc=2,optim=~goto L~incf 0x20,f,c~L: incf 0x21,f,c~return'
  'optim list without peep||psect text2,class=CODE,reloc=2,optim=jump~movlw 7~return|psect text2,class=CODE,reloc=2,optim=~movlw 7~return'
)
for c in "${cases[@]}"; do
  IFS='|' read -r name opts src want <<<"$c"
  # shellcheck disable=SC2086
  asmx "$psect" "${src//\~/$'\n'}" $opts
  got="$st $(texts) $(msgnums18)"
  # shellcheck disable=SC2086
  asmx "$psect,optim=" "${want//\~/$'\n'}" $opts
  check "$name" "$st $(texts) $(msgnums18)" "$got"
  # shellcheck disable=SC2086
  check "$name: -A" "$(text "$psect,optim=" "${want//\~/$'\n'}" $opts)" "$(text "$psect" "${src//\~/$'\n'}" $opts)"
done

# An IF on an external symbol after a return stays with the code it
# guards: the object carries its COND_EXPR as without -O.
cond=$'global _f\nextrn ext\n_f: return\nif ext\nmovlw 5'
records_of() { "$records" t.obj | awk '$1 == "TEXT" || $1 == "COND_EXPR" { print $1, $3 }' | tr '\n' ' '; }
asmx "$psect" "$cond"
got="$st $(records_of)"
asm18 NYX18ZQT1 "$cond"
check "kept IF after a return" "$st $(records_of)" "$got"
case $got in *COND_EXPR*) ;; *) check "kept IF after a return: COND_EXPR" "COND_EXPR" "$got" ;; esac

# A local function of one psect called from another keeps its label
# through the label pruning, so the call still resolves (no 800).
printf 'psect text1,class=CODE,reloc=2\nsub: incf 0x20,f,c\nreturn\npsect text0,class=CODE,reloc=2\nglobal _main\n_main: call sub\nreturn\n' >x.as
"$asnyx18" -mcpu=NYX18ZQT1 --cfgdata=disabled -W-9 -O -Ox.obj x.as >/dev/null 2>err
check "local function called from another psect" "0 " "$? $(msgnums18)"

e2e_summary asnyx18_optim "asnyx18 optimizer"
