#!/usr/bin/env bash
# asnyx18 --errata=: the errata NOPs after jump targets, returns and entry
# labels as assembly text, the three skip repairs, the module's count in
# the object's symbol records, and a jump to a return left a jump.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
source "$(dirname "$0")/lib/asnyx18.bash"
cd "$tmp" || exit 1

# prog TEXT [OPTIONS...]: TEXT in psect text through -A --errata=1; the
# status in $st, the psect's lines (callstack lines left out, tabs as
# spaces) joined by " / " in $got.
prog() {
  local text=$1
  shift
  printf 'psect text,class=CODE\n%s\n' "$text" >t.as
  "$asnyx18" -mcpu=NYX18ZQT1 --cfgdata=disabled -A -W-9 --errata=1 "$@" -Ot.opt t.as >/dev/null 2>err
  st=$?
  got=$(awk '/^\tpsect\ttext$/ { on = 1; next } /^[a-z0-9]+\tequ\t/ { on = 0 } on && !/callstack/ && NF' t.opt |
    sed 's/^\t//; s/\t/ /g' | paste -sd'|' | sed 's/|/ \/ /g')
}

# Each case: source (lines split at ;;)|wanted text.  Generated labels are
# L<n> by the symbol table's counter.
cases=(
  'goto Lx;;movwf 0x20,c;;Lx: movf 0x21,w,c;;goto Lx|goto Lx / movwf 32,c / Lx: / dw 65535 ; assembler added errata NOP / movf 33,w,c / goto Lx'
  'btfsc 0x22,3,c;;Lx: incf 0x21,f,c;;movwf 0x23,c;;bra $;;goto Lx|btfss 34,3,c / bra L1 / Lx: / dw 65535 ; assembler added errata NOP / incf 33,f,c / L1: / movwf 35,c / bra $ / goto Lx'
  'cpfseq 0x22,c;;Lx: incf 0x24,f,c;;movwf 0x25,c;;bra $;;goto Lx|cpfseq 34,c / bra L2 / bra L1 / Lx: / dw 65535 ; assembler added errata NOP / L2: / incf 36,f,c / L1: / movwf 37,c / bra $ / goto Lx'
  'goto Lr;;movwf 0x20,c;;Lr: return|goto Lr / movwf 32,c / Lr: / dw 65535 ; assembler added errata NOP / return / dw 65535 ; assembler added errata NOP'
)
for c in "${cases[@]}"; do
  IFS='|' read -r src want <<<"$c"
  prog "${src//;;/$'\n'}"
  check "errata: $src" "$want" "$got"
  check "errata: $src: status" 0 "$st"
done

# Three jump targets (Ja, Jb, _f), one return and one entry: 5 NOPs, the
# count an absolute global symbol of t.obj.
cat >t.as <<'SRC'
psect text,class=CODE
global _main, _f
_main: movlw 1
goto Ja
movwf 0x20,c
Ja: movwf 0x21,c
goto Jb
movwf 0x22,c
Jb: call _f
bra $
psect text2,class=CODE
_f: movwf 0x23,c
return
SRC
"$asnyx18" -mcpu=NYX18ZQT1 --cfgdata=disabled -O -W-9 --errata=1 -Ot.obj t.as >/dev/null 2>err
check "count: status" 0 "$?"
# SYM entries: value (4 bytes), flags (2), psect name, symbol name.
name=$(printf '__cntErrataNOP_t.obj' | xxd -p | tr -d '\n')
check "count: symbol" "050000001000" "$("$records" t.obj | awk '$1 == "SYM" { print $3 }' |
  grep -o "[0-9a-f]\{12\}00${name}00" | cut -c1-12)"
# The listing shows each NOP's word.
"$asnyx18" -mcpu=NYX18ZQT1 --cfgdata=disabled -O -L -W-9 --errata=1 -Ot.obj t.as >/dev/null 2>err
check "listing: NOP words" 5 "$(grep -c "FFFF .*dw	65535	; assembler added errata NOP$" t.lst)"
# Without the errata bits no NOP and no symbol.
"$asnyx18" -mcpu=NYX18ZQT1 --cfgdata=disabled -O -W-9 -Ot.obj t.as >/dev/null 2>err
check "no errata: no symbol" "" "$("$records" t.obj | awk '$1 == "SYM" { print $3 }' | grep -o "$name")"
# The -A text carries the NOPs but no count symbol: assembled again with
# the same bits it reads back (no 844) and gives the same code and the
# count under the new object's name.
"$asnyx18" -mcpu=NYX18ZQT1 --cfgdata=disabled -O -W-9 --errata=1 -Ot.obj t.as >/dev/null 2>err
"$asnyx18" -mcpu=NYX18ZQT1 --cfgdata=disabled -O -A -W-9 --errata=1 -Ot.opt t.as >/dev/null 2>err
"$asnyx18" -mcpu=NYX18ZQT1 --cfgdata=disabled -O -W-9 --errata=1 -Ou.obj t.opt >/dev/null 2>err
check "-A text: status and messages" "0 " "$? $(msgnums18)"
check "-A text: same code" "$("$records" t.obj | awk '$1 == "TEXT"')" "$("$records" u.obj | awk '$1 == "TEXT"')"
uname=$(printf '__cntErrataNOP_u.obj' | xxd -p | tr -d '\n')
check "-A text: count symbol" "050000001000" "$("$records" u.obj | awk '$1 == "SYM" { print $3 }' |
  grep -o "[0-9a-f]\{12\}00${uname}00" | cut -c1-12)"

exit $((fails > 0))
