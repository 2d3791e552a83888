#!/usr/bin/env bash
# quillon's command line and run: the exit status and message numbers of
# the option and run errors, the order in which inputs are identified, the
# Intel HEX and S-record outputs of one image (checked by srec_cmp), the
# hex readers' refusals, and the refusal to write over an input.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
quillon="$ORVIK_STAGE/nyx/bin/quillon"
sp=(--code-spaces=0 --data-spaces=1)

# q ARGS...: runs quillon in $tmp; stdout in $tmp/out, stderr in $tmp/err, the status in $st.
q() {
  (cd "$tmp" && "$quillon" "$@" >"$tmp/out" 2>"$tmp/err" </dev/null)
  st=$?
}

# The 24 bytes A0..B7 at 0x2FFF0, across a 64 KiB boundary.
printf '%b' "$(for i in $(seq 160 183); do printf '\\x%02x' "$i"; done)" >"$tmp/raw.bin"
srec_cat "$tmp/raw.bin" -binary -offset 0x2FFF0 -o "$tmp/in.hex" -Intel
head -c 16 /dev/zero >"$tmp/zero.bin"
printf '%%QDB\n' >"$tmp/x.qdb"

# Each case: the expected status, the message numbers, the arguments.
cases=(
  "1|1451 1451 613|in.hex"
  "1|614|${sp[*]} -o ihex"
  "1|602|in.hex -o -v"
  "1|604|-o x"
  "1|609|-p"
  "1|393|-w!"
  "1|605|-c zero.bin"
  "1|1450|--data-spaces=1,x --code-spaces=0 in.hex -o ihex o1"
  "1|0|--code-delta=0 ${sp[*]} in.hex -o ihex o2"
  "1|1451 1451|in.hex -o ihex o3"
  "1|1451|--data-spaces=1 in.hex -o ihex o4"
  "1|1452|--code-spaces=0,1 --data-spaces=1 in.hex -o ihex o5"
  "0|523|-w-10 ${sp[*]} in.hex -o ihex o6"
  "0||-W3 ${sp[*]} in.hex -O ih o7"
  "1|141|${sp[*]} missing.hex -o ihex o8"
)
for c in "${cases[@]}"; do
  IFS='|' read -r want nums args <<<"$c"
  # shellcheck disable=SC2086
  q $args
  check "status: $args" "$want" "$st"
  check "messages: $args" "$nums" "$(msgnums <"$tmp/err")"
done
for o in o1 o2 o3 o6 o7; do
  [ -f "$tmp/$o.hex" ] || fail "errors let the run go on: $o.hex not written"
done
q -c zero.bin
check "seven formats refused before 605" 7 "$(grep -c '^==> Not ' "$tmp/err")"

q --ver
check "--ver status" 0 "$st"
grep -q $'^Component:\tquillon$' "$tmp/out" || fail "--ver banner: $(cat "$tmp/out")"
q -h
check "-h status" 1 "$st"
check "-h usage on stderr" "Quillon: the symbol file reformatter" "$(head -1 "$tmp/err")"
check "-h colon in column 28" "28 28 27" "$(grep -E '^ +(-v|--disable-dwarf|--force-emachine=<num>):' "$tmp/err" |
  awk '{ print index($0, ":") }' | tr '\n' ' ' | sed 's/ $//')"
q -l
check "-l status" 0 "$st"
check "-l keys" "quilsym mirabel ihex s19 ccoff elf ubrof" "$(sed -n '5,11p' "$tmp/err" | awk '{ print $1 }' | tr '\n' ' ' | sed 's/ $//')"
q -xyz
check "-xyz status" 1 "$st"
check "-xyz text" "Unrecognized option '-xyz'" "$(head -1 "$tmp/err")"
grep -q '^Usage: quillon' "$tmp/err" || fail "-xyz: no usage text"
q --force-emachine=3 in.hex
check "--force-emachine= is not accepted" "Unrecognized option '--force-emachine=3'" "$(head -1 "$tmp/err")"

# -a puts the fake absolute segment, named after the lowest data space, first.
q -a -v --code-spaces=0 --data-spaces=3,1 in.hex -o ihex fa
check "fake absolute segment" "	\$FAKE_ABS1 0|	_stray_data_0_ 2FFF0-30007" \
  "$(sed -n '/^Segments: 2$/,/^$/p' "$tmp/err" | sed '1d;$d' | paste -sd '|')"
# A dump of a format that has none is warning 634; an output that cannot be made is fatal 378.
q -d in.hex
check "dump of a hex image" "0 634" "$st $(msgnums <"$tmp/err")"
q "${sp[@]}" in.hex -o ihex nodir/x
check "output in a missing directory" "1 378" "$st $(msgnums <"$tmp/err")"
# The ELF identification explains a refusal under -v -v.
printf '\x7fELF\x02\x01\x01' >"$tmp/e64.bin"
head -c 60 /dev/zero >>"$tmp/e64.bin"
q -c -v -v e64.bin
grep -qx 'Not 32 bit ELF' "$tmp/err" || fail "ELF refusal text: $(cat "$tmp/err")"
printf '\x7fELF\x01\x01' >"$tmp/short.bin"
q -c -v -v short.bin
grep -qx 'ELF header too short' "$tmp/err" || fail "short ELF refusal text: $(cat "$tmp/err")"

# Hex images are read first, in the reverse order of the command line.
cp "$tmp/in.hex" "$tmp/a.hex"
cp "$tmp/in.hex" "$tmp/b.HEX"
q -c -v a.hex x.qdb b.HEX
check "-c status" 0 "$st"
check "identification order" "b.HEX a.hex x.qdb" "$(sed -n "s/^==> Checking '\(.*\)' file type .../\1/p" "$tmp/err" | tr '\n' ' ' | sed 's/ $//')"

# One image written both ways.
q "${sp[@]}" in.hex -o ihex out
check "ihex status" 0 "$st"
check "ihex output" ":020000040002F8
:10FFF000A0A1A2A3A4A5A6A7A8A9AAABACADAEAF89
:020000040003F7
:08000000B0B1B2B3B4B5B6B75C
:00000001FF" "$(cat "$tmp/out.hex")"
q "${sp[@]}" in.hex -o s19 outs
check "s19 output" "S21402FFF0A0A1A2A3A4A5A6A7A8A9AAABACADAEAF82\r
S20C030000B0B1B2B3B4B5B6B754\r" "$(sed 's/\r$/\\r/' "$tmp/outs.hex")"
check "s19 lines end in CR LF" 2 "$(grep -c $'\r$' "$tmp/outs.hex")"
(cd "$tmp" && srec_cmp in.hex -Intel out.hex -Intel >/dev/null 2>&1) || fail "srec_cmp in.hex out.hex"
(cd "$tmp" && srec_cmp in.hex -Intel outs.hex -Motorola >/dev/null 2>&1) || fail "srec_cmp in.hex outs.hex"
q "${sp[@]}" outs.hex -o ihex back
cmp -s "$tmp/out.hex" "$tmp/back.hex" || fail "S-records read back: $(cat "$tmp/back.hex")"
q "${sp[@]}" x.qdb -o ihex empty
check "empty model" ":00000001FF" "$(cat "$tmp/empty.hex")"
q -v "${sp[@]}" in.hex -o ihex h1 -o s19 h2.s
check "two outputs" "0 h1.hex h2.s" "$st $(cd "$tmp" && echo h1.* h2.*)"
grep -q '^==> Wrote 2 output files$' "$tmp/err" || fail "two outputs: no count line"
# A dot in a directory is no extension.
mkdir "$tmp/w.d"
q "${sp[@]}" in.hex -o s19 w.d/out
check "name in a dotted directory" "0 w.d/out.hex" "$st $(cd "$tmp" && echo w.d/*)"
# Without a name the first output is named after the first input, which it would replace.
q "${sp[@]}" in.hex -o ihex -o s19 both
check "unnamed output over its input" "1 2300" "$st $(msgnums <"$tmp/err")"

# Readers: each case the image, the message numbers, the written copy.
long=":$(printf '0%.0s' $(seq 1 520))"
readers=(
  'r1.hex|636|:0400100001020304E2\n:02002000AABB00\n:00000001FF|:0400100001020304E2\n:02002000AABB79\n:00000001FF'
  'r2.hex|635|:0100000011EE\nnocolon\n:0100010022DC\n|:0100000011EE\n:00000001FF'
  'r3.hex||:020000021000EC\n:0100000033CC\n:00000001FF|:020000040001F9\n:0100000033CC\n:00000001FF'
  'r4.hex|635|:0100000011EE\n:0Z00010022DC\n|:0100000011EE\n:00000001FF'
  'r5.hex|635|:0100000011EE\n:0800010022DC\n|:0100000011EE\n:00000001FF'
  "r6.hex|635|:0100000011EE\n$long\n|:0100000011EE\n:00000001FF"
  'r7.hex||:0100000011EE\n:0100010022DC|:020000001122CB\n:00000001FF'
  'r8.s19||S0030000FC\nS1050010ABCD72\nS5030001FB\nS1050020ABCD62\n|:02001000ABCD76\n:00000001FF'
  'r9.s19|635|S1050010ABCD72\nS1Z50020ABCD62\nS1050030ABCD52\n|:02001000ABCD76\n:00000001FF'
  'r10.s19|635|S1050010ABCD72\nS1020020DD\n|:02001000ABCD76\n:00000001FF'
  'r11.s19|635|S1050010ABCD72\nS10A0020ABCD62\n|:02001000ABCD76\n:00000001FF'
  'r12.s19||S1050010ABCD72\nXYZ\nS1050020ABCD62\n|:02001000ABCD76\n:00000001FF'
)
for c in "${readers[@]}"; do
  IFS='|' read -r name nums text want <<<"$c"
  printf '%b' "$text" >"$tmp/$name"
  q "${sp[@]}" "$name" -o ihex copy
  check "reader $name messages" "$nums" "$(msgnums <"$tmp/err")"
  check "reader $name copy" "$(printf '%b' "$want")" "$(cat "$tmp/copy.hex")"
done
q "${sp[@]}" r1.hex -o ihex copy
grep -q 'r1.hex" on line 2' "$tmp/err" || fail "636 names the file and line: $(cat "$tmp/err")"

# An output never replaces an input; nothing is written.
cp "$tmp/in.hex" "$tmp/p.hex"
sum=$(sha256sum <"$tmp/p.hex")
for args in "-o ihex" "-o s19 p" "-o s19 ./p.hex"; do
  # shellcheck disable=SC2086
  q "${sp[@]}" p.hex $args
  check "overwrite $args: status" 1 "$st"
  check "overwrite $args: message" 2300 "$(msgnums <"$tmp/err")"
  check "overwrite $args: input kept" "$sum" "$(sha256sum <"$tmp/p.hex")"
done
ln -s p.hex "$tmp/link.hex"
q "${sp[@]}" link.hex -o s19 p
check "overwrite through a link" 2300 "$(msgnums <"$tmp/err")"
check "no temporaries left" "" "$(cd "$tmp" && ls -a | grep -v -E '^(\.|\.\.|err|out|h2\.s|w\.d|.*\.(hex|HEX|s19|bin|qdb))$')"

e2e_summary quillon_cli "quillon"
