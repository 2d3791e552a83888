#!/usr/bin/env bash
# asnyx18 --opt=space: a block repeated in three function psects becomes
# one procedure called from each, a block ending in return is reached by
# goto, the object's code shrinks, and the settings and short blocks that
# leave the code as it was.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
source "$(dirname "$0")/lib/asnyx18.bash"
cd "$tmp" || exit 1

# src BLOCK TAIL: three function psects text1..3, each its own first
# instruction, BLOCK, TAIL (in which %d is the psect's number) and return.
src() {
  local f
  for f in 1 2 3; do
    printf 'psect text%d,class=CODE\nglobal _f%d\n_f%d:\nmovwf 0x7%d,c\n%s\n' "$f" "$f" "$f" "$f" "$1"
    printf "$2" "$f"
    printf 'return\n__end_of_f%d:\n' "$f"
  done >t.as
}
block5='movlw 1
movwf 0x21,c
movlw 2
movwf 0x22,c
incf 0x23,f,c'
asm() { "$asnyx18" -mcpu=NYX18ZQT1 --cfgdata=disabled -O -W-9 "$@" t.as >/dev/null 2>err; st=$?; }
# The bytes of every TEXT record: the record's length less the offset and
# the psect's name.
codebytes() {
  "$records" t.obj | awk '$1 == "TEXT" { n = index(substr($3, 9), "00"); while (n % 2 == 0) n = n + index(substr($3, 9 + n), "00"); total += $2 - 4 - (n + 1) / 2 } END { print total + 0 }'
}

src "$block5" 'movwf 0x5%d,c\n'
asm -A --opt=space -Ot.opt
check "space: status" 0 "$st"
pl=$(grep -o '^PL[0-9]*' t.opt)
check "space: one procedure" 1 "$(printf '%s\n' "$pl" | grep -c .)"
# The procedure: its label, the block, the return added, its end label.
check "space: procedure" "$pl: movlw 1 movwf 33,c movlw 2 movwf 34,c incf 35,f,c return __end_of$pl:" \
  "$(awk -v pl="$pl:" '$0 == pl { on = 1 } on && !/callstack/ { printf "%s%s", sep, $0; sep = " " } on && /^__end_of/ { exit }' t.opt | tr -s '\t' ' ' | sed 's/: /: /g; s/ \+/ /g')"
check "space: three calls" 3 "$(grep -c "^	call	$pl	;call to abstracted procedure\$" t.opt)"
asm --opt=space -L -Ot.obj
check "space: listed calls" 3 "$(grep -c "	call	$pl	;call to abstracted procedure\$" t.lst)"
small=$(codebytes)
asm -Ot.obj
check "space: smaller code" "yes" "$([ "$small" -lt "$(codebytes)" ] && echo yes || echo "no: $small")"

# Ending in return: the block and the return are entered by goto.
src "$block5" ''
asm -A --opt=space -Ot.opt
check "return: three gotos" 3 "$(grep -c '^	goto	PL[0-9]*	;call to abstracted procedure$' t.opt)"
check "return: no return added" 1 "$(grep -c '^	return$' t.opt)"

# Each case: options|block; nothing is abstracted.
cases=(
  "--opt=space,debug|$block5"
  "--opt=space --errata=1|$block5"
  "--opt=space --errata=16|$block5"
  "--opt=space -no_pa|$block5"
  "--opt=space|movlw 1
movwf 0x21,c
incf 0x23,f,c"
)
for c in "${cases[@]}"; do
  IFS='|' read -r -d '' opts blk <<<"$c"
  src "${blk%$'\n'}" 'movwf 0x5%d,c\n'
  # shellcheck disable=SC2086
  asm -A $opts -Ot.opt
  check "$opts: status" 0 "$st"
  check "$opts: no procedure" 0 "$(grep -c 'PL[0-9]' t.opt)"
done

exit $((fails > 0))
