#!/usr/bin/env bash
# asnyx18 instruction words: a table of encodings on a plain NYX18 device
# and on an NYX18X device (with and without the extended set), the operand
# checks, the short and long forms of branches and calls, and the gap DS
# leaves between TEXT records.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
source "$(dirname "$0")/lib/asnyx18.bash"
cd "$tmp" || exit 1

# Each case: device|options|source|words|messages.
cases=(
  'NYX18ZQT1||movlw 0x12|0E12|'
  'NYX18ZQT1||movwf 0x21,c|6E21|'
  'NYX18ZQT1||movwf 0x21|6F21|'
  'NYX18ZQT1||movf 0x20,w,c|5020|'
  'NYX18ZQT1||movf 0xF80|5280|'
  'NYX18ZQT1||addwf 0x22,f,b|2722|'
  'NYX18ZQT1||addwf 0x22,0,1|2522|'
  'NYX18ZQT1||bsf 0x20,3,c|8620|'
  'NYX18ZQT1||btfss 0xFD8,2|A4D8|'
  'NYX18ZQT1||lfsr 2,0x123|EE21 F023|'
  'NYX18ZQT1||movff 0x010,0x020|C010 F020|'
  'NYX18ZQT1||call 0x1234|EC1A F009|'
  'NYX18ZQT1||call 0x1234,1|ED1A F009|'
  'NYX18ZQT1||goto 0x24|EF12 F000|'
  'NYX18ZQT1||retfie 1|0011|'
  'NYX18ZQT1||return|0012|'
  'NYX18ZQT1||trap|00E0|'
  'NYX18ZQT1||nop|F000|'
  'NYX18ZQT1|-no_trans|nop|0000|'
  'NYX18ZQT1||tblrd*+|0009|'
  'NYX18ZQT1||movlb 5|0105|'
  'NYX18ZQT1||retlw 0x55|0C55|'
  'NYX18ZQT1||clrw|6AF3|'
  'NYX18ZQT1||setcnt 5|0145|'
  'NYX18ZQT1||movlw 0x1FF|0EFF|1352'
  'NYX18ZQT1||movlw -1|0EFF|'
  'NYX18ZQT1||bcf 0x20,8||842'
  'NYX18J02||lfsr 2,0x123|EE20 F123|'
  'NYX18J02||trap|00C0|'
  'NYX18J02||movff 0x3000,0x200|006C F000 F200|'
  'NYX18J02||movff 0x100,0x200|C100 F200|'
  'NYX18J02||movlb 0x25|0125|'
  'NYX18J02|--xinst|addfsr 2,5|E885|'
  'NYX18J02|--xinst|movsf [5],0x123|EB05 F123|'
  'NYX18J02|--xinst|movss [3],[4]|EB83 F004|'
  'NYX18J02|--xinst|pushl 0x7F|EA7F|'
  'NYX18J02|--xinst|addulnk 5|E8C5|'
  'NYX18J02|--xinst|callw|0014|'
  'NYX18J02|--xinst|addwf [5],w|2405|'
  'NYX18J02|--xinst|addwf [96],w||2065'
)
for c in "${cases[@]}"; do
  IFS='|' read -r dev opts src want msgs <<<"$c"
  # shellcheck disable=SC2086
  asm18 "$dev" "$src" $opts
  check "$dev $opts $src: words" "$want" "$(words18)"
  check "$dev $opts $src: messages" "$msgs" "$(msgnums18)"
done
# The warning names the source line, with -Q too (a hand-written line has
# no C position to name instead).
for q in "" -Q; do
  # shellcheck disable=SC2086
  asm18 NYX18ZQT1 'movlw 0x1FF' $q
  check "movlw 0x1FF $q: text" 't.as: 2: (1352) truncation of operand value (0x1ff) to 8 bits (warning)' "$(cat err)"
done

nops() { local i; for ((i = 0; i < $1; i++)); do echo nop; done; }

# Conditional branches: one word within reach, a skip over a bra, a skip
# over a goto; -no_trans keeps one word and a displacement out of reach is
# reported rather than masked into a wrong branch.
asm18 NYX18ZQT1 "$(printf 'bz lab\n%s\nlab:' "$(nops 100)")"
check "bz over 100: words" "E064" "$(words18 | cut -d' ' -f1)"
asm18 NYX18ZQT1 "$(printf 'bz lab\n%s\nlab:' "$(nops 150)")"
check "bz over 150: words" "E101 D096" "$(words18 | cut -d' ' -f1-2)"
asm18 NYX18ZQT1 "$(printf 'bz lab\n%s\nlab:' "$(nops 1500)")"
check "bz over 1500: skip" "E102" "$(words18 | cut -d' ' -f1)"
check "bz over 1500: size" "3006" "$(($(words18 | wc -w) * 2))"
asm18 NYX18ZQT1 "$(printf 'bz lab\n%s\nlab:' "$(nops 150)")" -no_trans
check "bz over 150 -no_trans: message" "1223" "$(msgnums18)"
check "bz over 150 -no_trans: status" 1 "$st"

# A one-word branch to a label of another psect cannot be encoded: 1223.
asm18 NYX18ZQT1 $'extrn far\nbz far' -no_trans
check "bz extern -no_trans: message" "1223" "$(msgnums18)"
asm18 NYX18ZQT1 $'extrn far\nbz far'
check "bz extern: long form" "E102 EF00 F000" "$(words18)"

# call within reach is rcall; the fast form never is; goto shortens only with -O.
asm18 NYX18ZQT1 $'fn:\nnop\ncall fn'
check "call near: rcall" "F000 DFFE" "$(words18)"
asm18 NYX18ZQT1 $'fn:\nnop\ncall fn,1'
check "call near fast: long" 3 "$(words18 | wc -w)"
asm18 NYX18ZQT1 $'fn:\nnop\ngoto fn'
check "goto near: long" 3 "$(words18 | wc -w)"
asm18 NYX18ZQT1 $'fn:\nnop\ngoto fn' -O
check "goto near -O: bra" "F000 D7FE" "$(words18)"

# DS 4 between two instructions: the next TEXT record starts 4 bytes later.
asm18 NYX18ZQT1 $'nop\nDS 4\nnop'
offsets() {
  "$records" t.obj | awk '$1 == "TEXT" && substr($3, 9, 10) == "7465787400" { print substr($3, 1, 8) }' | tr '\n' ' ' | sed 's/ $//'
}
check "DS gap: offsets" "00000000 06000000" "$(offsets)"

# A bra or rcall standing before an ORG: its 11-bit field is a value, a
# constant within one layout and a relocation (0xF0 + 11) to an external;
# the walks over a psect with ORG come to rest.
printf '\tglobal ext\npsect text,class=CODE,reloc=2\nlab: nop\n\tbra ext\n\torg 0x10\n\trcall lab\n\torg 0x20\n\tnop\n' >t.as
timeout 20 "$asnyx18" -mcpu=NYX18ZQT1 --cfgdata=disabled -W-9 -Ot.obj t.as >/dev/null 2>err
check "bra before org: status" 0 "$?"
check "bra before org: messages" "" "$(msgnums18)"
check "bra before org: words" "F000 D000 DFF7 F000" "$(words18)"
"$records" t.obj | awk '$1 == "RELOC" { print substr($3, 1, 6) }' | grep -qx 0200fb ||
  fail "bra before org: no 11-bit relocation at offset 2: $("$records" t.obj | grep RELOC)"

e2e_summary asnyx18_encode "asnyx18 encoding"
