#!/usr/bin/env bash
# asnyx instruction encoding: every instruction word of the five cores'
# tables, the page- and bank-selection sequences and the long transfers
# with their relocations, relative branches, the FSR instructions, a
# relocatable IF as a COND_EXPR record, and the encoder's messages.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
source "$(dirname "$0")/lib/asnyx.bash"
cd "$tmp" || exit 1
msgs() { msgnums err; }
# The TEXT data as 16-bit words, lowest byte first in the record.
words() { text "$@" | sed 's/\(..\)\(..\)/\2\1 /g; s/ $//'; }

# Each case: the device, a bar, the source (\n between lines), a bar, the
# words.  Relocatable fields show only their constant bits.
cases=(
  'NYX12ZQ01|subwf 0x1F,f|00bf' 'NYX12ZQ01|subwf 1,w|0081' 'NYX12ZQ01|bcf 6,1|0426'
  'NYX12ZQ01|bsf 6,7|05e6' 'NYX12ZQ01|movf 5,f|0225' 'NYX12ZQ01|swapf 8,w|0388'
  'NYX12ZQ01|rrf 9,f|0329' 'NYX12ZQ01|rlf 9,w|0349' 'NYX12ZQ01|btfsc 7,0|0607'
  'NYX12ZQ01|btfss 3,2|0743' 'NYX12ZQ01|decfsz 0x10,f|02f0' 'NYX12ZQ01|incfsz 0x10,w|03d0'
  'NYX12ZQ01|iorwf 1,f|0121' 'NYX12ZQ01|andwf 0x0A,w|014a' 'NYX12ZQ01|xorwf 2,f|01a2'
  'NYX12ZQ01|decf 3,w|00c3' 'NYX12ZQ01|comf 4,f|0264' 'NYX12ZQ01|incf 0x1F,f|02bf'
  'NYX12ZQ01|addwf 5,w|01c5' 'NYX12ZQ01|andlw 0x55|0e55' 'NYX12ZQ01|iorlw 1|0d01'
  'NYX12ZQ01|xorlw 2|0f02' 'NYX12ZQ01|retlw 0xFF|08ff' 'NYX12ZQ01|movlw 0x80|0c80'
  'NYX12ZQ01|clrw|0040' 'NYX12ZQ01|clrwdt|0004' 'NYX12ZQ01|nop|0000' 'NYX12ZQ01|sleep|0003'
  'NYX12ZQ01|option|0002' 'NYX12ZQ01|tris 6|0006' 'NYX12ZQ01|movwf 6|0026' 'NYX12ZQ01|clrf 7,f|0067'
  'NYX12ZQ01|L: goto L\nnop2|0a00 0a02' 'NYX12ZQ01|L: call L|0900' 'NYX12ZQ01|banksel 0x10|'
  'NYX12ZQ01|pagesel 0x100|' 'NYX12ZQ01|L: ljmp L\nlcall L|0a00 0900'
  'NYX12ZQ03|movf 0x1F,w|021f' 'NYX12ZQ03|return\nretfie|001e 001f' 'NYX12ZQ03|movlb 5|0015'
  'NYX12ZQ03|pagesel 0x600|05c3 05a3' 'NYX12ZQ03|pagesel 0x200|04c3 05a3'
  'NYX12ZQ03|ljmp 0x605|05c3 05a3 0a05' 'NYX12ZQ03|banksel 0x70|0013' 'NYX12ZQ03|L: goto L|0a00'
  'NYX12ZQ03|L: lcall L|04c3 04a3 0900 04c3 04a3'
  'NYX14ZQ01|xorwf 0x7F,f|06ff' 'NYX14ZQ01|rrf 0x21,w|0c21' 'NYX14ZQ01|rlf 0x21,f|0da1'
  'NYX14ZQ01|btfss 3,2|1d03' 'NYX14ZQ01|btfsc 3,2\nreturn|1903 0008' 'NYX14ZQ01|bsf 3,5|1683' 'NYX14ZQ01|bcf 0x7F,7|13ff'
  'NYX14ZQ01|movf 0x25,f|08a5' 'NYX14ZQ01|swapf 0x20,w|0e20' 'NYX14ZQ01|decfsz 0x70,f|0bf0'
  'NYX14ZQ01|incfsz 0x70,w|0f70' 'NYX14ZQ01|subwf 0x20,f|02a0' 'NYX14ZQ01|iorwf 0x20,w|0420'
  'NYX14ZQ01|andwf 0x20,f|05a0' 'NYX14ZQ01|decf 0x20,f|03a0' 'NYX14ZQ01|comf 0x20,w|0920'
  'NYX14ZQ01|incf 0x20,f|0aa0' 'NYX14ZQ01|addwf 0x20,w|0720' 'NYX14ZQ01|addlw 1|3e01'
  'NYX14ZQ01|sublw 0x10|3c10' 'NYX14ZQ01|andlw 2|3902' 'NYX14ZQ01|iorlw 3|3803'
  'NYX14ZQ01|xorlw 4|3a04' 'NYX14ZQ01|movlw 5|3005' 'NYX14ZQ01|retlw 6|3406' 'NYX14ZQ01|clrw|0103'
  'NYX14ZQ01|clrwdt|0064' 'NYX14ZQ01|nop|0000' 'NYX14ZQ01|sleep|0063' 'NYX14ZQ01|retfie|0009'
  'NYX14ZQ01|return|0008' 'NYX14ZQ01|movwf 0x20|00a0' 'NYX14ZQ01|clrf 0x21,f|01a1'
  'NYX14ZQ01|trap|0003' 'NYX14ZQ01|setcnt 5|0145' 'NYX14ZQ01|L: goto L\ncall L|2800 2000'
  'NYX14ZQ01|pagesel 0x800|120a 158a' 'NYX14ZQ01|ljmp 0x1805|160a 158a 2805'
  'NYX14ZQ01|banksel 0x1A0|1703 1683' 'NYX14ZQ01|banksel 0x20|1303 1283'
  'NYX16ZQ01|lsrf 0x30,w|3630' 'NYX16ZQ01|asrf 0x31,f|37b1' 'NYX16ZQ01|lslf 0x32,f|35b2'
  'NYX16ZQ01|subwfb 0x32,w|3b32' 'NYX16ZQ01|addwfc 0x33,f|3db3' 'NYX16ZQ01|movlb 31|003f'
  'NYX16ZQ01|movlp 0x7F|31ff' 'NYX16ZQ01|bra 1|3201' 'NYX16ZQ01|bra -1|33ff' 'NYX16ZQ01|bra 255|32ff'
  'NYX16ZQ01|brw|000b' 'NYX16ZQ01|callw|000a' 'NYX16ZQ01|reset|0001' 'NYX16ZQ01|moviw ++fsr0|0010'
  'NYX16ZQ01|moviw --fsr1|0015' 'NYX16ZQ01|movwi fsr0++|001a' 'NYX16ZQ01|movwi fsr1--|001f'
  'NYX16ZQ01|moviw -32[fsr1]|3f60' 'NYX16ZQ01|movwi 31[fsr0]|3f9f' 'NYX16ZQ01|addfsr fsr1,-1|317f'
  'NYX16ZQ01|addfsr 0,31|311f' 'NYX16ZQ01|movi_op 0,1,3|0017' 'NYX16ZQ01|movi_op 1,0,2|001a'
  'NYX16ZQ01|movi_off 0,1,5|3f45' 'NYX16ZQ01|movi_off 1,0,-1|3fbf' 'NYX16ZQ01|nop2|3200'
  'NYX16ZQ01|pylon_irq 1|0003' 'NYX16ZQ01|pylon_ret\npylon_push\npylon_pop|0004 0005 0006'
  'NYX16ZQ01|setcnt 63|017f' 'NYX16ZQ01|banksel 0x1A0|0023' 'NYX16ZQ01|pagesel 0x1800|3198'
  'NYX16ZQ01|L: ljmp L\ncall L|2800 2000' 'NYX16ZQ01|1: bra 1b|33ff'
  'NYX16ZQ01|L: lcall L|3180 2000 3180'
  'NYX16ZQ02|movlb 0x3F|017f' 'NYX16ZQ02|setcnt 31|003f' 'NYX16ZQ02|banksel 0x1F80|017f'
)
for c in "${cases[@]}"; do
  IFS='|' read -r dev src want <<<"$c"
  asm "$dev" "$(printf '%b' "$src")"
  check "$dev $src: status" 0 "$st"
  check "$dev $src: words" "$want" "$(words)"
  check "$dev $src: messages" "" "$(msgs)"
done

# Bank and page counts the database's devices do not have, from a
# description of their own: NYX12 with 2, 3 and 8 banks and 2 or 3 page
# bits, NYX14 with 2 banks and no pages, and with 8 banks and 5 page bits.
cases=(
  'TB12B2|banksel 0x20\npagesel 0x200|05a4 04c3 05a3' 'TB12B3|banksel 0x40|05c4 04a4'
  'TB12B8|banksel 0xB0\npagesel 0xA00\nljmp 0xA05|05e4 04c4 05a4 05e3 04c3 05a3 05e3 04c3 05a3 0a05'
  'TB14B2|banksel 0x80\npagesel 0x800\nL: lcall L|1683 2000'
  'TB14B8|banksel 0x2A0\npagesel 0xA800|1783 1303 1683 178a 130a 168a 120a 158a'
)
for c in "${cases[@]}"; do
  IFS='|' read -r dev src want <<<"$c"
  asm "$dev" "$(printf '%b' "$src")" "-C$fx/counts.ini"
  check "$dev $src: status" 0 "$st"
  check "$dev $src: words" "$want" "$(words)"
done

# A branch to a temporary label of its own psect folds to an offset: no
# relocation.
asm NYX16ZQ01 '1: bra 1b'
check "bra 1b: no RELOC" "" "$("$records" t.obj | awk '$1 == "RELOC"')"

# A long call to an external: the selection for the target, the CALL, the
# restore of this page; every field is a complex relocation of 11 bits.
asm NYX14ZQ01 $'extrn ext\nlcall ext'
check "lcall ext: data" "0a128a1100200a128a11" "$(text)"
got=$("$records" t.obj | awk '$1 == "RELOC" { print $3 }' | grep -o '0[02468]00fb' | tr '\n' ' ')
check "lcall ext: five complex entries at 0 to 8" "0000fb 0200fb 0400fb 0600fb 0800fb " "$got"

# A relocatable IF: the code before and after it in two TEXT records with
# the condition between them.
asm NYX14ZQ01 $'extrn ext\nmovlw 2\nif ext\nmovlw 1'
got=$("$records" t.obj | awk '$1 == "TEXT" || $1 == "COND_EXPR" { print $1, $3 }' | tr '\n' ';')
check "if ext: records" "TEXT 00000000746578743000""0230;COND_EXPR 2065787400""00;TEXT 02000000746578743000""0130;" "$got"
check "if ext: COND_EXPR bytes" "060013206578740000" "$(od -An -tx1 -v t.obj | tr -d ' \n' | grep -o '060013206578740000')"

# Messages at the op's source position (-Q).
asm NYX14ZQ01 'bsf 3,8' -Q
grep -qxF 't.as: 2: (842) bad bit number' err || fail "bsf 3,8: message: $(cat err)"
asm NYX16ZQ01 'bra 256' -Q
check "bra 256: message" "1175" "$(msgs)"
asm NYX16ZQ01 'movlp 0x80' -W-4
check "movlp 0x80: a MOVLP still" "3180" "$(words)"
check "movlp 0x80: truncation" "1352" "$(msgs)"
asm NYX16ZQ01 'addfsr 0,40'
check "addfsr 0,40: status" 0 "$st"
check "addfsr 0,40: warning" "1339" "$(msgs)"
grep -qF '(1339) operand must be a 6-bit wide signed value' err || fail "addfsr 0,40: text: $(cat err)"

# The first ORG sets the start bound that PSECTBOUND carries, and the top
# follows the code after it.
printf 'psect s,class=CODE,delta=2\norg 0x10\nnop\n' >b.as
"$asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled -Ob.obj b.as
want=1400170d1000200000002200000000027300434f444500
check "org: PSECTBOUND" 1 "$(od -An -tx1 -v b.obj | tr -d ' \n' | grep -c "$want")"

# The options that change the encoding, given on the command line.
printf 'psect text0,class=CODE,delta=2\naddfsr 0,40\n' >opt.as
"$asnyx" -mcpu=NYX16ZQ01 --cfgdata=disabled -InfiniStack -Oopt.obj opt.as 2>err
check "-InfiniStack: addfsr 0,40" "311f 3109|" "$(words opt.obj)|$(msgs)"
"$asnyx" -mcpu=NYX16ZQ01 --cfgdata=disabled -Oopt.obj opt.as 2>err
check "without -InfiniStack: 1339" "1339" "$(msgs)"
printf 'psect text0,class=CODE,delta=2\nbrw\n' >opt.as
"$asnyx" -mcpu=NYX16ZQ01 --cfgdata=disabled -no_bra -Oopt.obj opt.as 2>err
check "-no_bra: brw" "1 1484" "$? $(msgs)"
printf 'psect text0,class=CODE,delta=2\nL: nop\ngoto L\n' >opt.as
"$asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled -no_trans -Oopt.obj opt.as 2>err
check "-no_trans: a goto takes five words" "6|" "$(words opt.obj | wc -w)|$(msgs)"

e2e_summary asnyx_encode "asnyx encoding"
