#!/usr/bin/env bash
# romgen's text formats: Intel HEX with and without -I (extended address
# records, the end-of-file rules), Motorola with S0 and "SA" lines, Tektronix
# and extended Tekhex, and the record cutting they share (maximum lengths,
# gaps, rounding and its padding, 64 KB boundaries), as exact records; then
# the Debian srecord tools read the same images back.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/romgen.bash"
rg_scratch

seq_hex() {  # seq_hex FIRST COUNT: that many bytes counting up from FIRST
  local i out=""
  for ((i = $1; i < $1 + $2; i++)); do out+=$(printf ' %02X' $((i & 255))); done
  echo "$out"
}

obj abcd.obj
obj y.obj
obj e.obj IDENT END
obj w.obj IDENT "TEXT 0xFFF0 text $(seq_hex 0 32)" END
obj pad.obj IDENT "TEXT 0x3FE text 11" "TEXT 0x401 text 22 33" END
obj gap.obj IDENT "TEXT 0 text 01 02 03" "TEXT 4 text 05" END
obj s.obj IDENT "TEXT 0 text 01" "START 0x12345" END
obj seg.obj IDENT "TEXT 0 text 01" "SEGSTART 0x1234" END
obj m.obj IDENT "TEXT 0 text 01" "SYM 0x1234 0x10 text _main 0xAB 0 data _x" "SYM 0x10 0 - other" END
obj note.obj IDENT "PSECT 0x1000 comment" "TEXT 0 text 01 02" "TEXT 1 comment EE EE" END
obj big.obj IDENT "TEXT 0x200000 text 01" END
obj top.obj IDENT "TEXT 0xFFFFFFFE text 01 02" END
E=:00000001FF

# Each case: status|arguments|the output lines, blank-separated ("(empty)"
# for an empty line).
cases=(
  "0|-I abcd.obj o|:020000040001F9 :02000000ABCD86 :020000040000FA $E"
  "0|abcd.obj o|:020000021000EC :02000000ABCD86 :020000020000FC $E"
  "0|-M y.obj o|S0080000792E6F626A15 S1050100ABCD81 S9030100FB"
  "0|-T y.obj o|/01000203ABCD2E /01000001"
  "0|-TE y.obj o|%0E64740100ABCD %0A81740100 (empty)"
  "0|e.obj o|$E"
  "0|-M e.obj o|S0080000652E6F626A29 S9030000FC"
  "0|-I w.obj o|:10FFF000000102030405060708090A0B0C0D0E0F89 :020000040001F9 :10000000101112131415161718191A1B1C1D1E1F78 :020000040000FA :00FFF00110"
  "0|-I -16,4 pad.obj o|:0403FE001100FF22C9 :0404020033000000C3 :0003FE01FE"
  "0|gap.obj o|:03000000010203F7 :0100040005F6 $E"
  "0|-16,4 gap.obj o|:0400000001020300F6 :0400040005000000F3 $E"
  "0|-M s.obj o|S0080000732E6F626A1B S104000001FA S80401234592"
  "0|seg.obj o|:0100000001FE :020000021234B6 $E"
  "0|-MA m.obj o|SA _main 1234 0 -17 1 1;SA _x AB 0 -17 1 1;SA other 10 0 -17 1 1 S00800006D2E6F626A21 S104000001FA S9030000FC"
  "0|note.obj o|:020000000102FB $E"
  "0|-I big.obj o|:020000040020DA :0100000001FE :020000040000FA $E"
  "1|big.obj o|"
  "0|-I top.obj o|:02000004FFFFFC :02FFFE000102FE :020000040000FA :00FFFE0102"
)
for c in "${cases[@]}"; do
  IFS='|' read -r want args lines <<<"$c"
  rm -f "$w/o"
  # shellcheck disable=SC2086
  rg $args
  got=""
  [ -f "$w/o" ] && got=$(sed 's/^$/(empty)/' "$w/o" | tr '\n' ' ' | sed 's/ $//')
  check "romgen $args: status" "$want" "$st" || cat "$tmp/err"
  check "romgen $args" "${lines//;/ }" "${got# }"
done

# Record lengths of 100 bytes inside one page.
obj hundred.obj IDENT "TEXT 0x40 text $(seq_hex 0 100)" END
for c in "|32 32 32 4" "-16|16 16 16 16 16 16 4" "-64|32 32 32 4" "-0|16 16 16 16 16 16 4" "-20H|32 32 32 4" "-20|20 20 20 20 20"; do
  IFS='|' read -r opt want <<<"$c"
  # shellcheck disable=SC2086
  rg $opt hundred.obj o
  got=$(grep -v '^:00' "$w/o" | cut -c2-3 | while read -r n; do echo $((16#$n)); done | tr '\n' ' ' | sed 's/ $//')
  check "record lengths with '$opt'" "$want" "$got"
done

# The srecord tools accept each format and agree on the bytes.
rg -I y.obj y.hex
rg -M y.obj y.s19
rg -T y.obj y.tek
rg -TE y.obj y.tex
for c in "y.hex -Intel" "y.s19 -Motorola" "y.tek -Tektronix" "y.tex -Tektronix_Extended"; do
  # shellcheck disable=SC2086
  srec_info $(printf '%s' "$w/$c") >/dev/null 2>"$tmp/info" || { fail "srec_info $c"; cat "$tmp/info"; }
done
srec_cmp "$w/y.hex" -Intel "$w/y.s19" -Motorola || fail "srec_cmp y.hex y.s19"
srec_cmp "$w/y.hex" -Intel "$w/y.tex" -Tektronix_Extended || fail "srec_cmp y.hex y.tex"

e2e_summary romgen_text "romgen text format"
