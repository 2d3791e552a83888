#!/usr/bin/env bash
# asnyx page splitting from the command line: a code psect of three pages
# leaves the assembler in pieces that each fit a page, with the symbols
# that tie the pieces together; -no_split and a device without page-select
# bits keep it whole.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
source "$(dirname "$0")/lib/asnyx.bash"
cd "$tmp" || exit 1

# 100 blocks of 59 NOPs and a RETLW: 12000 bytes, pages of 4096.
{
  echo 'psect text0,class=CODE,delta=2,split=1'
  for b in $(seq 100); do
    printf 'nop\n%.0s' $(seq 59)
    echo "retlw 0"
  done
} >big.as

# names OBJ: the psect names of the object's PSECT records.
names() { "$records" "$1" | awk '$1 == "PSECT" { print $3 }' | while read -r h; do
  printf '%s' "${h:4}" | xxd -r -p | tr -d '\0'; echo; done | grep . | sort -u | tr '\n' ' '; }
# syms OBJ: the names in the SYM records.
syms() { "$records" "$1" | awk '$1 == "SYM" { print $3 }' | xxd -r -p | tr '\0' '\n' | grep -a '\$'; }

"$asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled -Obig.obj big.as 2>err
check "split: status" "0|" "$?|$(msgnums err)"
got=$(names big.obj)
case "$got" in
  "text0 text0_split_1 text0_split_10 "*) ;;
  *) fail "split: pieces ($got)" ;;
esac
syms big.obj | grep -aq 'pnum\$text0_split_1' || fail "split: pnum\$text0_split_1"
syms big.obj | grep -aq 'pnum\$text0' || fail "split: pnum\$text0"
syms big.obj | grep -aq 'psplit\$0' || fail "split: psplit\$0"

for c in 'NYX14ZQ01|-no_split' 'NYX12ZQ01|'; do
  IFS='|' read -r dev opt <<<"$c"
  "$asnyx" -mcpu="$dev" --cfgdata=disabled $opt -Owhole.obj big.as 2>err
  check "$dev $opt: status" 0 "$?"
  check "$dev $opt: whole" "text0 " "$(names whole.obj)"
done

e2e_summary asnyx_split "asnyx page splitting"
