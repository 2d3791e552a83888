#!/usr/bin/env bash
# asnyx temporary labels: 1b and 1f resolve to the nearest definition in
# their direction, the object's data and relocations exact; a reference
# with no definition is 803 and 0xFFFF; and the table follows the output
# order across psects.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
source "$(dirname "$0")/lib/asnyx.bash"
cd "$tmp" || exit 1

asm NYX12ZQ01 '1: nop
 goto 1b
 goto 1f
1: nop'
check "both ways: status" 0 "$st"
check "both ways: data" "0000000a030a0000" "$(text)"
check "both ways: record" "1200030200d97465787430000400d9746578743000" "$("$records" t.obj | awk '$1 == "RELOC" { print "120003" $3; exit }')"

asm NYX12ZQ01 ' goto 2f'
check "undefined: status" 1 "$st"
check "undefined: message" "t.as: 2: (803) undefined temporary label" "$(cat err)"
[ ! -e t.obj ] || fail "undefined: an object after the error"

asm NYX12ZQ01 '1: nop
 psect text1,class=CODE,delta=2
 goto 1b'
check "across psects: status" 0 "$st"
check "across psects: data" "000a" "$("$records" t.obj | awk '$1 == "TEXT" && n++ == 1 { print substr($3, 21) }')"
check "across psects: relocation" "0000d9746578743000" "$(record RELOC)"

e2e_summary asnyx_tlab "asnyx temporary labels"
