#!/usr/bin/env bash
# asnyx instruction words: operand expressions in every radix notation and
# with the operators' grouping, their messages; NYX12 words and relocations
# (one page: plain psect-relative fields), an undefined symbol reported once;
# the family check; and TEXT records that never pass 509
# bytes when a word lands at the end of the buffer.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
source "$(dirname "$0")/lib/asnyx.bash"
cd "$tmp" || exit 1
msgs() { msgnums err; }

# Each case: the movlw operand, a bar, the low byte of the word 30xx.
cases=(
  '0FFh|ff' '$1F|1f' '%101|05' '@17|0f' '17Q|0f' '101B|05' '2+3*4|0e' '2*3+4|0a'
  '1|2+4|07' '3-5|fe' 'high 1234h|12' '7 mod -2|01' '-7/2|fd' 'high(float24(1.0))|80'
  "'A'|41" '0x1e5 & 0FFh|e5' '1 << 64|01' '-1 >> 1|ff' 'low -1|ff'
)
for c in "${cases[@]}"; do
  asm NYX14ZQ01 "movlw ${c%|*}"
  check "movlw ${c%|*}: status" 0 "$st"
  check "movlw ${c%|*}: word" "${c##*|}30" "$(text)"
  check "movlw ${c%|*}: messages" "" "$(msgs)"
done

asm NYX14ZQ01 'movlw 10/0'
check "10/0: status" 1 "$st"
check "10/0: message" "828" "$(msgs)"
[ ! -e t.obj ] || fail "10/0: an object after the error"
asm NYX14ZQ01 'movlw x eq 1'
check "x eq 1: status" 1 "$st"
check "x eq 1: relocation error first" "846" "$(msgs | cut -d' ' -f1)"
asm NYX14ZQ01 'movlw 0x1FF'
check "0x1FF: no warning at the default level" "" "$(msgs)"
asm NYX14ZQ01 'movlw 0x1FF' -W-4
check "0x1FF -W-4: status" 0 "$st"
check "0x1FF -W-4: word" "ff30" "$(text)"
grep -qF '(1352) truncation of operand value (0x1ff) to 8 bits' err || fail "0x1FF -W-4: message: $(cat err)"

# Bit numbers: a constant above 7 is message 842; a relocatable one gets
# the linker's range check (limit 7) and goes into the field above the
# register.
asm NYX14ZQ01 'bsf 0x03,8'
check "bit 8: message" "842" "$(msgs)"
asm NYX14ZQ01 $'extrn y\nbcf 0x20,y'
check "relocatable bit: status" 0 "$st"
check "relocatable bit: word" "0010" "$(text)"
hex() { printf '%s' "$1" | xxd -p; }
# Range check: key "bit number", the value y, the limit 7, >=, end.  Field:
# ((y << 7) & 0x380) + 0x20, end.
want=000030"13$(hex 'bit number')00""20$(hex y)00"0307000000"12""00"
want+=0000fa0380030000"0307000000""20$(hex y)00""08""0a"0320000000"04""00"
check "relocatable bit: range check and field" "$want" "$(record RELOC)"

# NYX12ZQ01 has one page: jumps and calls are plain psect-relative fields.
asm NYX12ZQ01 'movf 5,f'
check "nyx12 movf: word" "2502" "$(text)"
asm NYX12ZQ01 $'L:\ngoto L\ncall L'
check "nyx12 goto/call: status" 0 "$st"
check "nyx12 goto/call: words" "000a0009" "$(text)"
check "nyx12 goto/call: relocations" \
  "0000d9$(printf text0 | xxd -p)000200$(printf '%02x' 0x11)$(printf text0 | xxd -p)00" "$(record RELOC)"
asm NYX12ZQ01 $'goto undef\ngoto undef'
check "undefined: status" 1 "$st"
check "undefined: reported once" "800" "$(msgs)"
grep -qF '(800) undefined symbol "undef"' err || fail "undefined: text: $(cat err)"
[ ! -e t.obj ] || fail "undefined: an object after the error"
asm NYX12ZQ01 'addlw 1'
check "nyx12 addlw: family" "849" "$(msgs)"

# 249 words bring the TEXT record to byte 511; the RETURN after them (a word
# without a field) goes into the next record, so no body passes 509 bytes.
body=$(for _ in $(seq 249); do echo nop; done)
asm NYX14ZQ01 "$body"$'\nreturn\nreturn'
check "full record: status" 0 "$st"
"$records" t.obj >rec || fail "full record: a record is out of bounds"
check "full record: TEXT lengths" "508 14 " "$(awk '$1 == "TEXT" { printf "%s ", $2 }' rec)"

e2e_summary asnyx_words "asnyx words"
