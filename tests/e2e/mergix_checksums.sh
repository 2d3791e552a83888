#!/usr/bin/env bash
# mergix -CK: the algorithms and the destination layout as exact records,
# results inside other ranges computed in dependency order whatever the
# order of the options, and each check of a -CK value with its
# message number.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/mergix.bash"
e2e_scratch
mx_fixtures
E=:00000001FF
N9=:090000003132333435363738391A  # in9.hex: the text 123456789
F4=:0400000001020304F2             # four.hex: 01 02 03 04

# Each case: input|-CK value|the records (the input's record first).
cases=(
  "in9.hex|0-8@10w2g5p1021+FFFF|$N9 :0200100029B114"
  "in9.hex|0-8@10w2g-5p1021|$N9 :02001000218944"
  "in9.hex|0-7@10w2g5p1021+FFFFr2|$N9 :020010003D149D"
  "in9.hex|0-8@10w2g-7|$N9 :0200100015DDFC"
  "in9.hex|0-8@10+FFFFw2g5p1021r0s0.1|$N9 :0200100029B114"
  "in9.hex|0-8@10W2G5P1021+FFFFR0S0.1|$N9 :0200100029B114"
  "four.hex|0-2@10+10w2|$F4 :020010000016D8"
  "four.hex|0-2@10+10w-2|$F4 :020010001600D8"
  "four.hex|0-2@10+10w4t34|$F4 :08001000003400340034163402"
  "four.hex|0-3@10w2g-1|$F4 :02001000FFF6F9"
  "four.hex|0-3@10w1s2|$F4 :0100100004EB"
  "four.hex|0-3@10w1s4.2|$F4 :0100100003EC"
)
for c in "${cases[@]}"; do
  IFS='|' read -r in ck want <<<"$c"
  mx "$in" "-CK=$ck"
  check "-CK=$ck records" "$want $E" "$recs"
  check "-CK=$ck status and messages" "0:" "$st:$(msgnums <"$tmp/err")"
done

# One checksum over another's result: either order gives the same file.
mx four.hex -CK=0-3@10w2 -CK=0-11@20w2
check "inner first" "$F4 :02001000000AE4 :020020000014CA $E" "$recs"
mx four.hex -CK=0-11@20w2 -CK=0-3@10w2
check "outer first" "$F4 :02001000000AE4 :020020000014CA $E" "$recs"
check "outer first status" "0" "$st"

# Messages: each case is the numbers reported, the status and the -CK values.
msgs=(
  "945|1|0-11@10w2"
  "963|0|0-7@10w1"
  "948|1|0-3@10g1"
  "948|1|0-3@10w5"
  "2060|0|0-3@10w2g5"
  "2072|0|0-3@10w32g10"
  "1240|1|0-3@10w2g6"
  "1240|1|0-3@10w2g-10"
  "949|1|3-0@10w1"
  "2061|1|0-3@10w1r"
  "2062|1|0-3@10w1r3"
  "2063|1|1-3@10w1r2"
  "2063|1|0-2@10w1r2"
  "2063 2063|1|1-2@10w1r2"
  "2075|1|0-3@10w1s"
  "2074|1|0-3@10w1s1"
  "2076|1|0-3@10w1s4.4"
  "2077|1|0-3@10w1s4."
  "2078|1|0-3@10w2t34.3"
  "2079|1|0-3@10w3t34.2"
  "941|1|0-3"
  "941|1|0-3@10w0"
  "941|1|0-3@10w2gz"
  "2071|1|100-1FF@10w1"
  "1198|1|0-0@10w1 0-0@11w1 0-0@12w1 0-0@13w1"
)
for c in "${msgs[@]}"; do
  IFS='|' read -r want_msgs want_st cks <<<"$c"
  args=()
  for ck in $cks; do args+=("-CK=$ck"); done
  mx four.hex "${args[@]}"
  check "messages of -CK=$cks" "$want_msgs:$want_st" "$(msgnums <"$tmp/err"):$st"
done

e2e_summary mergix_checksums "mergix checksums"
