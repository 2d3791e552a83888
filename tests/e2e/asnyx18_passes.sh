#!/usr/bin/env bash
# asnyx18 between parsing and output: the Vorn dialects' rewrite of ";#"
# nodes (low() around a banked operand's symbols, high() around movlb's),
# -O switched off by --xinst, and the errata NOP count symbol.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
source "$(dirname "$0")/lib/asnyx18.bash"
cd "$tmp" || exit 1

printf '\tglobal ext\npsect text,class=CODE,reloc=2\n\tmovwf ext+1,b ;# x\n\tmovlb ext ;#\n\tmovwf ext,b ; plain\n\tmovwf ext,c ;#\n' >v.as
# Each case: cmode|the movwf, movlb, movwf and movwf lines of the -A text.
cases=(
  'vorn|	movwf	low (ext+1),b	;# assembler added low
	movlb	high ext	;# assembler added high
	movwf	ext,b	; plain
	movwf	ext,c	;#'
  'vorasm|	movwf	low (ext+1),b	;# assembler added low
	movlb	high ext	;# assembler added high
	movwf	ext,b	; plain
	movwf	ext,c	;#'
  'mirabel|	movwf	ext+1,b	;# x
	movlb	ext	;#
	movwf	ext,b	; plain
	movwf	ext,c	;#'
)
for c in "${cases[@]}"; do
  IFS='|' read -r -d '' mode want <<<"$c"
  want=${want%$'\n'}
  "$asnyx18" -mcpu=NYX18ZQT1 --cmode="$mode" -A -Ov.s v.as 2>err
  check "$mode: status" 0 "$?"
  check "$mode: text" "$want" "$(grep -E $'^\t(movwf|movlb)' v.s)"
done
# The rewritten text assembles again.
"$asnyx18" -mcpu=NYX18ZQT1 --cmode=vorn -A -Ov.s v.as 2>err
"$asnyx18" -mcpu=NYX18ZQT1 -W-9 -Ov.obj v.s 2>err
check "vorn text again: messages" "" "$(msgnums18)"

# -O shortens a goto within reach (a loop, which the optimizer keeps);
# --xinst switches -O off.
for o in "-O" "-O --xinst"; do
  # shellcheck disable=SC2086
  asm18 NYX18J02 "$(printf 'lab: incf 0x20,f,c\ngoto lab')" $o
  case $o in
    *xinst*) want="2A20 EF00 F000" ;;
    *) want="2A20 D7FE" ;;
  esac
  check "$o: goto" "$want" "$(words18)"
done

# The errata NOP count: a global symbol named after the object whenever the
# mask has a bit of 0x4001.
for e in 1 16384 2; do
  asm18 NYX18ZQT1 nop --errata=$e
  case $e in
    2) want=0 ;;
    *) want=1 ;;
  esac
  got=$("$records" t.obj | grep -c "$(printf '__cntErrataNOP_t.obj' | od -An -tx1 | tr -d ' \n')00")
  check "--errata=$e: count symbol" "$want" "$got"
done
e2e_summary asnyx18_passes "asnyx18 passes"
