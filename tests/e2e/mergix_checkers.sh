#!/usr/bin/env bash
# mergix's output against outside checkers: every output is valid Intel
# HEX for srec_info; with INHX032 an image below 64 KB is byte-identical to
# srec_cat doing the same (a copy, a fill, a crop with offset, CRC-16,
# SHA-256, Fletcher-16); SHA-256 equals sha256sum and the reflected CRC-32
# equals python3's zlib.crc32.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/mergix.bash"
e2e_scratch
mx_fixtures

# Outputs of every kind of record and operation pass srec_info.
outputs=(
  "four.hex" "wrap.hex" "wrap.hex -FORMAT=INHX8M" "high.hex -FORMAT=INHX032" "at18.hex -BREAK=20"
  "start.hex --SLA=12345" "in9.hex -CK=0-8@10w-256g10" "-SERIAL=0001+1@100r3 -STRING@200t7F=AB"
  "-STRPACK@100=ABC -FILL=w1:0xFF@0:0x1FFFF" "find.hex -FIND=1234@0-FF,REPLACE=ABCD -FORMAT=INHX32,128"
)
for o in "${outputs[@]}"; do
  # shellcheck disable=SC2086
  mx $o
  srec_info "$tmp/out" -Intel >"$tmp/info" 2>&1 || fail "srec_info rejects the output of: $o ($(cat "$tmp/info"))"
done

# Each case: mergix's words|srec_cat's filters (both read in9.hex).
cases=(
  "in9.hex|"
  "-FILL=w1:0xFF@0:0xF in9.hex|-fill 0xFF 0 0x10"
  "r0-3s100,in9.hex|-crop 0 4 -offset 0x100"
  "in9.hex -CK=0-8@10w2g5p1021+FFFF|-crc16-b-e 0x10 -BROKEN"
  "in9.hex -CK=0-8@10w-256g10|-SHA256 0x10"
  "in9.hex -CK=0-8@10w2g7|-Fletcher_16_Little_Endian 0x10"
)
for c in "${cases[@]}"; do
  # shellcheck disable=SC2086
  (cd "$tmp" && "$mergix" -FORMAT=INHX032 ${c%%|*} >mx.hex 2>mx.err) || fail "mergix ${c%%|*}: $(cat "$tmp/mx.err")"
  # shellcheck disable=SC2086
  (cd "$tmp" && srec_cat in9.hex -Intel ${c#*|} -o - -Intel -Output_Block_Size=16 >sc.hex 2>sc.err) ||
    fail "srec_cat ${c#*|}: $(cat "$tmp/sc.err")"
  cmp -s "$tmp/mx.hex" "$tmp/sc.hex" || fail "mergix ${c%%|*} differs from srec_cat ${c#*|}: $(diff "$tmp/mx.hex" "$tmp/sc.hex")"
done

# The data bytes of the records at 0x10 on, as one hex string.
data_at10() { grep -v '^:0[24]0000' "$tmp/out" | sed -n 's/^:..\(00[1-9A-F].\)00\(.*\)..$/\2/p' | tr -d '\n'; }

mx in9.hex -CK=0-8@10w-256g10
want=$(printf '123456789' | sha256sum | cut -d' ' -f1 | tr a-f A-F)
check "SHA-256 against sha256sum" "$want" "$(data_at10)"

mx in9.hex -CK=0-8@10w4g-5p04C11DB7+FFFFFFFF
want=$(python3 -c 'import zlib; print("%08X" % (zlib.crc32(b"123456789") ^ 0xFFFFFFFF))')
check "reflected CRC-32 against zlib" "$want" "$(data_at10)"

e2e_summary mergix_checkers "mergix checkers"
