#!/usr/bin/env bash
# mergix's command line: where the words come from, the banner and help,
# option names in either case, the addressing pass, both number syntaxes,
# and each malformed or excess option with its message number and status.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/mergix.bash"
e2e_scratch
mx_fixtures
F4=":0400000001020304F2 :00000001FF"
banner="MERGIX - Intel hex editing utility (Build 1.80118)
Copyright (C) 2020 Corvane. All rights reserved.
USAGE: mergix [input1.hex] [input2.hex]... [inputN.hex] [options]"

# No words at all (stdin empty): the banner and the pointer to -HELP.
mx
check "no words" "0:$banner
type \"mergix\" for available options" "$st:$(cat "$tmp/err")"
# Words from stdin and from an "@" file.
got=$(cd "$tmp" && printf 'four.hex\n-FORMAT=INHX032\n' | "$mergix" | tr '\n' ' ')
check "words from stdin" ":020000040000FA $F4 " "$got"
printf 'four.hex -BREAK=2\n' >"$tmp/cmd"
mx @cmd
check "words from a command file" ":020000000102FB :020002000304F5 :00000001FF" "$recs"
mx @nothere
check "missing command file" "1:141" "$st:$(msgnums <"$tmp/err")"

mx --VER
check "--VER" "0:$banner" "$st:$(cat "$tmp/err")"
mx -HELP
check "-HELP messages" "0:$banner
use -HELP=<option> for usage of these command line options
available command-line options:" "$st:$(cat "$tmp/err")"
check "-HELP rows" "24" "$(grep -c $'^  [^ \t].* : ' "$tmp/out")"
check "-HELP first row" "  file.hex  : Specify a hex input file. Optionally restrict input to r[start]-[end] range. Optionally address-shift code by [Offset]" "$(head -1 "$tmp/out")"
mx -HELP=CK
check "-HELP=CK usage" "  USAGE: -CK=start-end@dest[+offset][wWidth][tCode][gAlgorithm][pPolynomial][rWidth][sWidth[.Bytes]]
  Example: -CK=0-1FFF@5FFC+1234g5t34w-2p1021r2s4.2" "$(tail -2 "$tmp/out")"
check "-HELP=CK head" " -CK : Calculate a checksum between start and end addresses, store result at destination address." "$(head -1 "$tmp/out")"
mx -help=FILE.HEX
check "input row help" "  USAGE: [r[start]-[end]][sOffset],file.hex
  Example: r0-1FFs1F00,file.hex" "$(tail -2 "$tmp/out")"
mx -Help=delete
check "help by name without its first character" "  USAGE: ,DELETE
  Example: ,DELETE=5200FFFFMFF00FFFF" "$(tail -2 "$tmp/out")"

# Usage errors quote the option's help row.
mx -LOGFILE
check "usage text" '(941) bad "-LOGFILE" assignment; USAGE: -LOGFILE=filename' "$(cat "$tmp/err")"
mx r0+3,four.hex
check "input usage text" '(941) bad "file.hex" assignment; USAGE: [r[start]-[end]][sOffset],file.hex' "$(cat "$tmp/err")"

# Options go on after an error (168, 1202): the output is written, status 1.
mx four.hex -XYZ -format=INHX99 -w
check "errors go on" "1:168 1202 168:$F4" "$st:$(msgnums <"$tmp/err"):$recs"

# Each case: message numbers|status|words (four.hex is the input).
cases=(
  "|0|-W9! -W-20 -E1 --EMAX=5 --MSGDISABLE=2031 -FILL=w2:0@8:0xA"
  "|0|-size -o -logfile=l.log --sla=1 -break=2,1 --ver"
  "928|1|-ADDRESSING=5"
  "928|1|-ADDRESSING=x"
  "1198|1|-ADDRESSING=1 -ADDRESSING=1"
  "953|1|-HELP=NOPE"
  "941|1|-FILL=w1:08@0"
  "941|1|-FILL=w1:0b1@0"
  "941|1|-FILL=w1:12a@0"
  "941|1|-FILL=w0:1@0"
  "941|1|-FILL=w1:1"
  "941|1|-FILL=w1:1@0,text"
  "941|1|-FILL=w1:1,2+=1@0"
  "951|1|-FILL=w1:0@5:1"
  "2031|0|-FILL=w2:0@8:0xA"
  "1204|1|-FILL=w9:1,2,3,4@0"
  "2032|1|-BREAK=100000000"
  "941|1|-BREAK=1,x"
  "941|1|--SLA=x"
  "956|1|-SERIAL=123456789@0"
  "941|1|-SERIAL=1@0,1"
  "941|1|-SERIAL=1"
  "1198|1|-SERIAL=1@10 -SERIAL=1@11 -SERIAL=1@12 -SERIAL=1@13 -SERIAL=1@14"
  "941|1|-STRING=AB"
  "941|1|-STRPACK@10t00=AB"
  "1198|1|-STRING@10=A -STRING@20=A -STRPACK@30=A -STRING@40=A -STRPACK@50=A"
  "1203|0|-MASK=FFF@0-3"
  "1204|1|-MASK=F@0-3"
  "951|1|-MASK=FF@3-0"
  "941|1|-MASK=FF@3"
  "1204|1|-FIND=1@0-F"
  "1203|0|-FIND=123@0-F"
  "1201|1|-FIND=12M0F0@0-F"
  "1201|1|-FIND=12@0-F,REPLACE=123"
  "1245|1|-FIND=12@0-F/0"
  "941|1|-FIND=12@0-F,DELETEX"
  "941|1|-FIND=12@0-F,REMOVE"
  "1198|1|-FIND=12@0-F -FIND=12@0-F -FIND=12@0-F -FIND=12@0-F"
)
for c in "${cases[@]}"; do
  IFS='|' read -r want_msgs want_st words <<<"$c"
  # shellcheck disable=SC2086
  mx four.hex $words
  check "messages of: $words" "$want_msgs:$want_st" "$(msgnums <"$tmp/err"):$st"
done
# The 65th mask and fill.
masks=(); fills=()
for i in $(seq 65); do masks+=("-MASK=FF@0-1"); fills+=("-FILL=w1:0@0x100"); done
mx four.hex "${masks[@]}"
check "65th mask" "1198:1" "$(msgnums <"$tmp/err"):$st"
mx four.hex "${fills[@]}"
check "65th fill" "1198:1" "$(msgnums <"$tmp/err"):$st"

e2e_summary mergix_cli "mergix command line"
