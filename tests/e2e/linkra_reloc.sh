#!/usr/bin/env bash
# linkra's relocation: one table of items, each patching the text of one
# module placed at a given address, with the image bytes and messages it
# gives (every kind, field sizes, sign extension, overflow, range checks,
# and the complex expression machine with its errors).
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/linkra.bash"
e2e_scratch
cd "$tmp" || exit 1

c3() { printf '03%s' "$(w32 "$1")"; }   # push a constant
pushes=$(for i in $(seq 120); do printf '1400'; done)

# Each case: text address | data | RELOC type | payload | image (none after
# an error: no output) | messages.
# _t is defined 3 bytes into text.
cases=(
  "100h|00|0x11|$(s text)||1356"
  "0|80|0x11|$(s text)|80|"
  "4|feff|0x12|$(s text)|0200|"
  "0|00000000|0x62|$(s _t)|03000000|"
  "1|f0|0xd5|$(s text)|f1|"
  "1|1f|0xd5|$(s text)|00|"
  "11h|0f|0xd5|$(s text)||1356"
  "2|00|0xe8|$(s _t)|05|"
  "0|0000|0x92|$(s text)|0000|"
  "0|00|0xc4|$(s '')|00|"
  "0|00|0xb1|$(s text)||514"
  "0|00|0x15|$(s text)||509"
  "0|00|0x13|$(s text)||508"
  "0|0000|0x12|$(s nosuch)|0000|"
  "0|00|0x31|$(c3 1) $(c3 5) 05 00|04|"
  "0|00|0x31|$(c3 0x1234) 02 00|12|"
  "0|00|0x31|$(c3 0x1234) 01 00|34|"
  "0|00|0x31|$(c3 2) $(c3 7) 07 00|03|"
  "0|00|0x31|$(c3 0) $(c3 7) 07 00||513"
  "0|00|0x31|$(c3 0) $(c3 7) 11 00||513"
  "0|00|0x31|$(c3 1) 04 00||513"
  "0|00|0x31|$pushes 00||513"
  "0|00|0x31|$(c3 1) $(c3 2) 00||513"
  "0|00|0x31|63 00||512"
  "0|00|0x30|13 $(s chk) $(c3 0x7f) $(c3 0x7f) 12|00|"
  "0|00|0x30|13 $(s chk) $(c3 0x80) $(c3 0x7f) 12||478"
  "0|00|0x31|13 $(s chk) $(c3 0x80) $(c3 0xff) 12|00|"
  "0|00|0x30|$(c3 1) 12||511"
  "0|00|0x31|14 $(s _t) 14 $(s nosuch) 04 00|01|"
  "3|00|0x31|20 $(s _t) 00|06|"
  "3|00|0x31|10 $(s text) $(c3 2) 04 00|05|"
  "0|00|0x31|$(c3 0x400) 15 00||1357"
  "0|0000|0x32|$(c3 0x400) 15 00|010b|"
  "0|0000|0x32|$(c3 0x200) 15 00|020c|"
  "0|0000|0x32|$(c3 0x401) 15 00|ffff|"
  "0|0000|0x32|$(c3 0x30008) $(c3 0xff00) 0f 00|f700|"
  "0|00|0x31|$(c3 2) $(c3 0xfffffff8) 16 00|fe|"
)
for c in "${cases[@]}"; do
  IFS='|' read -r at data type payload want_img want_msgs <<<"$c"
  obj m.obj "$(ident) $(psect 0x10 text) $(sym 3 0x10 text _t) $(text 0 text "$data") $(reloc 0 "$type" "$payload") $(start 0 text) $(end_)"
  rm -f l.bin
  link -C"$at" -Ptext="$at" m.obj
  check "reloc $type ${payload:0:30} at $at" "$want_img|$want_msgs" "$([ -e l.bin ] && hexof l.bin)|$msgs"
done

# Two modules: a psect appended to another (-Pa+b) is found at its own
# place inside that one; in a psect of delta 2 a PC-relative item counts
# its field's address in words, as the symbol's value is (_t: word 4 of
# m2's part, which starts at word 2; the field is word 1: 6 - 1).
x2() { rec 8 "$(w32 0) $(w16 0) 0000 00 02 00 00 $(s "$1") $(s '') $(s '')"; }
obj m1.obj "$(ident) $(psect 0x10 a) $(text 0 a 1111) $(end_)"
obj m2.obj "$(ident) $(psect 0x10 b) $(psect 0x10 c) $(text 0 b 2222) $(text 0 c 0000) $(reloc 0 0x12 "$(s b)") $(end_)"
link -C200h -Pa+b=200h,c m1.obj m2.obj
check "RPSECT on an appended psect" "0 |111122220202" "$st $msgs|$(hexof l.bin)"
obj m1.obj "$(ident) $(psect 0x10 code) $(x2 code) $(text 0 code 00000000) $(reloc 2 0x62 "$(s _t)") $(end_)"
obj m2.obj "$(ident) $(psect 0x10 code) $(x2 code) $(sym 4 0x10 code _t) $(text 0 code 00000000) $(end_)"
link -C0 -Pcode=0 m1.obj m2.obj
check "PC-relative in delta 2" "0 |0000050000000000" "$st $msgs|$(hexof l.bin)"

e2e_summary linkra_reloc "relocation"
