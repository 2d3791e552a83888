#!/usr/bin/env bash
# asnyx's outputs: the program as assembly text (-A, -H) and its second
# assembly, the listing and the relocatable listing beside it (-L, -F),
# the cross reference (-C), the HTML information file, and the outputs that
# cannot be made or written: no file is left cut off and the status is 1.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
source "$(dirname "$0")/lib/asnyx.bash"
cp "$fx/slice.as" "$tmp/"
cd "$tmp" || exit 1
run() { "$asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled "$@" >out 2>err; st=$?; }
# body TYPE FILE: the bodies of every record of that type, one a line.
body() { "$records" "$2" | awk -v t="$1" '$1 == t { print $3 }'; }

# -A: default name with "opt", the processor line first, psect flags in
# their order, decimal constants or with -H hexadecimal ones.
printf 'psect q,local,class=DATA,space=1,delta=1,pad=4\npsect text0,class=CODE,delta=2\nmovlw 0x41\n' >a.as
run -A a.as
check "-A: status" 0 "$st"
check "-A: first line" $'\tprocessor\tNYX14ZQ01' "$(head -1 a.opt)"
grep -qx $'\tpsect\tq,local,class=DATA,space=1,delta=1,pad=4' a.opt || fail "-A: psect line: $(cat a.opt)"
grep -qx $'\tmovlw\t65' a.opt || fail "-A: decimal constant"
[ ! -e a.obj ] || fail "-A: an object was written"
run -A -H a.as
grep -qx $'\tmovlw\t0x41' a.opt || fail "-H: hexadecimal constant"

# The slice written as text and assembled again gives the same code.
run -A slice.as
run -Oagain.obj slice.opt
run -Oslice.obj slice.as
for t in TEXT RELOC; do
  check "-A again: $t" "$(body $t slice.obj)" "$(body $t again.obj)"
done

# -L: the relocatable listing's IDENT and END; its text records joined are
# the listing's text, with a relocation record where the listing shows a
# relocatable value and its quote.
{
  printf 'psect text0,class=CODE,delta=2\n;; a note\nstart:\n'
  printf '\tmovlw 1 ;%s\n' "$(printf 'c%.0s' $(seq 200))"
  for i in $(seq 30); do printf '\tgoto start\n'; done
  printf '\tds 2\n\tgoto start\n'
} >l.as
run -L -F20 l.as
check "-L: status" 0 "$st"
check "-L: IDENT" "IDENT 20 000102030001436f7276616e65204e595800030b" "$("$records" l.rlf | head -1)"
check "-L: END" "END 2 0000" "$("$records" l.rlf | tail -1)"
check "-L: an IDENT at the DS" 2 "$("$records" l.rlf | grep -c '^IDENT')"
check "-L: the object names both files" "$(printf 'l.rlf\0l.lst\0' | xxd -p)" "$(body LISTRELOC l.obj)"
# (The symbol table's values carry no quote: the program's text is compared.)
"$records" l.rlf | awk '$1 == "LR_TEXT" { printf "%s", $3 } $1 == "LR_RELOC" { printf "52" }' | xxd -r -p |
  sed '/Symbol Table/,$d' >joined
sed -E "s/[0-9A-F]+'/R /g; /Symbol Table/,\$d" l.lst >plain
check_file "-L: relocatable listing text" plain joined
grep -qE '^ +[0-9]+ ;; a note$' l.lst || fail "-L: ;; line with an address column"
grep -qE '^      \+ +c+$' l.lst || fail "-L: no continuation line"
check "-F20: lines of the first pages" "16 16 16" \
  "$(awk 'BEGIN { RS = "\f" } NR <= 3 { printf "%s%d", (NR > 1 ? " " : ""), gsub(/\n/, "") }' l.lst)"
grep -q "Symbol Table" l.lst || fail "-L: no symbol table"
rm -f l.lst l.rlf
run -A -L l.as
[ ! -e l.lst ] && [ ! -e l.rlf ] || fail "-A -L: a listing was written"

# -C: the names read from the source, none of the predefined ones.
run -C slice.as
check "-C: first line" "~slice.as" "$(head -1 slice.crf)"
grep -q "^_main " slice.crf || fail "-C: _main missing"
grep -q "__MIRABEL__" slice.crf && fail "-C: a predefined name"

# Each case: the arguments, a bar, the status, a bar, a text the messages
# hold (empty: no messages).
cases=(
  '-T50 slice.as|1|(834) page width must be >= 60'
  '-F10 slice.as|1|(835) form length must be >= 15'
  '-W2! slice.as|0|'
  '-W! slice.as|0|'
  '-L/no/such/dir/x.lst slice.as|1|(461) can'"'"'t create assembler list file "/no/such/dir/x.lst"'
  '-O/no/such/dir/x.obj slice.as|1|(378) can'"'"'t create output file "/no/such/dir/x.obj"'
  '-O/dev/full slice.as|1|(804) write error on object file'
  '-A -O/dev/full slice.as|1|(739) error closing output file'
  '-L/dev/full slice.as|1|(739) error closing output file'
  '-v -E1 -B_main -o -ot.obj --opt=space slice.as|0|'
  '--prog=0-7ffh --maxinyx -InfiniStack -auto_inline -NO_MERGE -No_Pa -Ifoo -Nx -Px slice.as|0|'
  '--prog=0-7ff slice.as|1|(445) bad high address'
)
run_slice() { rm -f slice.obj; run "$@"; }
status_cases run_slice
run -L/no/such/dir/x.lst slice.as
[ ! -e slice.obj ] || fail "unwritable listing: an object after the error"
check "/dev/full: the device stays" yes "$([ -c /dev/full ] && echo yes)"

# A write that fails (files limited to 1 KiB) leaves the old file as it was
# and no temporary beside it.
{ printf 'psect text0,class=CODE,delta=2\n'; for i in $(seq 2000); do printf 'nop\n'; done; } >big.as
mkdir lim && echo old >lim/big.obj
(ulimit -f 1; trap '' XFSZ; exec "$asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled -Olim/big.obj big.as) 2>err
check "failed write: status" 1 "$?"
grep -qF "(804) write error on object file" err || fail "failed write: message: $(cat err)"
check "failed write: old file kept" old "$(cat lim/big.obj)"
check "failed write: no temporary" "big.obj" "$(ls -A lim)"

# --udf=: an HTML file that a validating reader takes.
run --udf=i.html slice.as
check "--udf: status" 0 "$st"
if command -v xmllint >/dev/null; then
  xmllint --html --noout i.html 2>xml.err || fail "--udf: xmllint: $(cat xml.err)"
fi
grep -q "Assembler information for " i.html || fail "--udf: title"

# The object of the function-information and conditional directives.
printf '%s\n' 'fnconf rbss,?a,?_,3' 'psect text0,class=CODE,delta=2' 'global _f,_g' 'signat _f,4217' \
  'fncall _f,_g' 'fnsize _f,2,4' 'fnroot _f' 'fnalign _f,_g' 'dabs 1,0x70,2,flag' '_f: return' '_g: return' \
  'end' >fn.as
run -Ofn.obj fn.as
check "functions: status" 0 "$st"
got=$("$records" fn.obj | awk '$1 != "PSECT" && $1 != "XPSECT" && $1 != "PSECTBOUND" && $1 != "IDENT" { print $1, $3 }')
want="FNCONF 72627373003f61003f5f000300
SYM 000000001000746578743000${fn_f:=5f6600}010000001000746578743000${fn_g:=5f6700}
SIGNAT 7910$fn_f
FNALIGN 0000$fn_f$fn_g
DABS 017000000002000000666c616700
TEXT 0000000074657874300008000800
FNINFO 06${fn_f}01$fn_f${fn_g}05${fn_f}0200000004000000
END 0000"
check "functions: records" "$want" "$got"
# Each case: the statements, a bar, the code of text0, a bar, a text the
# messages hold (empty: none).
cases=(
  'if 0;movlw 1;else;movlw 2;endif;movlw 3|02300330|'
  'endif;movlw 5||(1490) ENDIF not inside an IF directive'
  'if 1;elsif 1;endif;movlw 4||(1489) unterminated IF directive at end of psect text0'
  'if 1;if 1;if 1;if 1;if 1;if 1;if 1;if 1;if 1;if 1;movlw 6||(1003) nested "if" directives too deep'
)
for c in "${cases[@]}"; do
  src=${c%%|*}
  rest=${c#*|}
  asm NYX14ZQ01 "${src//;/$'\n'}"
  check "$src: code" "${rest%%|*}" "$(text)"
  want=${rest#*|}
  if [ -z "$want" ]; then check "$src: silent" "" "$(cat err)"; else grep -qF "$want" err || fail "$src: $(cat err)"; fi
done

# A bit instruction that is the whole body of a parameterless macro is
# listed as the macro's name; a body written differently, or -A output,
# keeps the instruction.
printf 'psect text0,class=CODE,delta=2\nsetb macro\n\tbsf\t3,5\nendm\nsetc macro\n  bsf 3,5\nendm\n\tsetb\n\tsetc\n' >mac.as
run -L -I -Omac.obj mac.as
check "macro bit instruction: listing" "setb|bsf	3,5" "$(awk '/0000'"'"'/ { print $NF } /0001'"'"'/ { print $(NF-1) "\t" $NF }' mac.lst | paste -sd '|')"
run -A -Omac.s mac.as
check "macro bit instruction: -A" "2" "$(grep -c '^	bsf	3,5$' mac.s)"

e2e_summary asnyx_outputs "asnyx outputs"
