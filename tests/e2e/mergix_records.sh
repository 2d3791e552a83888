#!/usr/bin/env bash
# mergix's image and Intel HEX records: reading (types 00 to 05, the
# record's own 04 base, range and offset prefixes), the store rule
# (conflicts, "+" forcing, masks), the image operations and the writer
# (segments, breaks, record length, the three formats, types 05 and 03),
# each case as the exact records written and the status.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/mergix.bash"
e2e_scratch
mx_fixtures
E=:00000001FF

# Each case: status|arguments (one blank between words)|the records.
cases=(
  "0|four.hex|:0400000001020304F2 $E"
  "0|wrap.hex|:08FFF8000001020304050607E5 :020000040001F9 :0800000008090A0B0C0D0E0F9C $E"
  "0|wrap.hex -FORMAT=inhx8m|:08FFF8000001020304050607E5 $E"
  "0|four.hex -FORMAT=INHX032|:020000040000FA :0400000001020304F2 $E"
  "0|high.hex|:020000040001F9 :01001000A54A $E"
  "0|at18.hex -BREAK=20|:08001800101112131415161744 :0800200018191A1B1C1D1E1FFC $E"
  "0|four.hex -FORMAT=INHX32,2|:020000000102FB :020002000304F5 $E"
  "0|r0-3s100,four.hex|:0401000001020304F1 $E"
  "0|R1-2,four.hex|:020001000203F8 $E"
  "0|start.hex --SLA=10000|:01000000AA55 :0400000500010000F6 :0400000312349ABC5D $E"
  "0|four.hex -O|"
  "0|noend.hex|:020020000506D3 $E"
  "0|badsum.hex|:0100000011EE $E"
  "1|a.hex b.hex|"
  "0|a.hex +b.hex|:0100100022CD $E"
  "0|a.hex a.hex|:0100100011DE $E"
  "0|four.hex -MASK=FE@0-3|:0400000000020204F4 $E"
  "0|-SERIAL=0001+1@100r3|:06010000000100020003F3 $E"
  "0|-SERIAL=10-1@8-4r3|:010000000EF1 :010004000FEC :0100080010E7 $E"
  "0|-ADDRESSING=2 -SERIAL=01@80|:0101000001FD $E"
  "0|-SERIAL=01@80 -ADDRESSING=2|:0101000001FD $E"
  "1|four.hex -SERIAL=AA@0|"
  "0|four.hex +-SERIAL=AA@0|:04000000AA02030449 $E"
  "0|-STRING@100=AB|:0301000041420079 $E"
  "0|-STRING@0t7F=AB|:06000000417F427F007FFA $E"
  "0|-STRPACK@100=AB|:04010000C220000019 $E"
  "0|-FILL=w2:0x1234@1:2|:020001001234B7 $E"
  "0|-FILL=0x1234@0:3|:040000003412341270 $E"
  "0|-FILL=w1:1,2,3,4@0:7|:080000000102030401020304E4 $E"
  "0|-FILL=w1:0+=1@0:3|:0400000000010203F6 $E"
  "0|four.hex -FILL=w1:0xFF@0:7|:0800000001020304FFFFFFFFF2 $E"
  "0|at18.hex -FILL=w1:0xFF@0x14:0x2B,data|:10001000FFFFFFFFFFFFFFFF10111213141516174C :0C00200018191A1B1C1D1E1FFFFFFFFFFC $E"
  "0|find.hex -FIND=1234@0-FF,DELETE|:0200020056782E $E"
  "0|find.hex -FIND=1234@0-FF,REPLACE=ABCD|:04000000CDAB5678B6 $E"
  "0|find.hex -FIND=1234@1-FF|:0400000034125678E8 $E"
  "0|find.hex -find=0034M00FF@0-FF,delete|:0200020056782E $E"
  "0|four.hex s2000000,find.hex -FIND=1234@2-FFFFFFFF/2,DELETE|:0400000001020304F2 :020000040200F8 :0200020056782E $E"
  "0|four.hex -FILL=w1:0xFF@0:0xFFFFFFFF,data|:1000000001020304FFFFFFFFFFFFFFFFFFFFFFFFF2 $E"
)
for c in "${cases[@]}"; do
  want_st=${c%%|*}; rest=${c#*|}; args=${rest%%|*}; want=${rest#*|}
  # shellcheck disable=SC2086  # the words of the case
  mx $args
  check "records of: $args" "$want" "$recs"
  check "status of: $args" "$want_st" "$st"
done

# A record past 0xFFFF carries into 0x10000 only inside itself: the next
# record starts from its own type 04 base (0) again.
printf ':10FFF800000102030405060708090A0B0C0D0E0F81\n:0100000011EE\n:00000001FF\n' >"$tmp/carry.hex"
mx carry.hex
check "carry stays inside its record" \
  ":0100000011EE :08FFF8000001020304050607E5 :020000040001F9 :0800000008090A0B0C0D0E0F9C $E" "$recs"

# Reading messages: a missing end record, a bad checksum (data kept), a
# bad character, an unknown record type, an input that cannot be opened,
# a sixth input, a malformed prefix; conflicting start segment values.
msgs=(
  "966|noend.hex"
  "636|badsum.hex"
  "942|badchar.hex"
  "960|type02.hex"
  "141|missing.hex"
  "958|four.hex four.hex four.hex four.hex four.hex four.hex"
  "941|r0+3,four.hex"
  "2059|start.hex"
  "944|four.hex -STRING@2=A"
)
for c in "${msgs[@]}"; do
  # shellcheck disable=SC2086
  mx ${c#*|}
  check "messages of: ${c#*|}" "${c%%|*}" "$(msgnums <"$tmp/err")"
done
mx four.hex -STRING@2=A
check "conflict text" "(944) data conflict at address 2h between four.hex and Stored ASCII string" "$(cat "$tmp/err")"
mx a.hex b.hex -Oo.hex
check "conflict names both files" "(944) data conflict at address 10h between a.hex and b.hex" "$(cat "$tmp/err")"
[ -e "$tmp/o.hex" ] && fail "a conflict left o.hex"
mx type02.hex
check "record type text" '(960) unexpected record type (2) on line 1 of "type02.hex"' "$(cat "$tmp/err")"

e2e_summary mergix_records "mergix records"
