#!/usr/bin/env bash
# asnyx18 -A: the program written back as assembly text.  The encoding
# fixture's text assembles again to the same words and relocations; labels
# never used are left out; register addresses are written by name; -H
# writes hexadecimal; the output names; an output that cannot be made or
# written gives 1220 or 804, status 1 and no file.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
source "$(dirname "$0")/lib/asnyx18.bash"
cd "$tmp" || exit 1

# textof SOURCE [OPTIONS...]: the -A text of SOURCE (in a code psect) in t.s.
textof() {
  local text=$1
  shift
  printf 'psect text,class=CODE,reloc=2\n%s\n' "$text" >t.as
  "$asnyx18" -mcpu=NYX18ZQT1 --cfgdata=disabled -A "$@" -Ot.s t.as >/dev/null 2>err
  st=$?
}

# The encoding fixture (its error line left out) with a label, an external
# and data: assembled directly and from its own -A text, the same records.
fixture='	global ext
start:
	movlw 0x12
	movwf 0x21,c
	movwf 0x21
	movf 0x20,w,c
	movf 0xF80
	addwf 0x22,f,b
	addwf 0x22,0,1
	bsf 0x20,3,c
	btfss 0xFD8,2
	lfsr 2,0x123
	movff 0x010,0x020
	call 0x1234
	call 0x1234,1
	goto 0x24
	retfie 1
	return
	trap
	nop
	tblrd*+
	movlb 5
	retlw 0x55
	clrw
	setcnt 5
	movlw 0x1FF
	movlw -1
	bz start
	goto ext+36
	dw 1,2,start
	ds 4
	bcf 0x20,7'
textof "$fixture"
check "fixture: -A status" 0 "$st"
asm18 NYX18ZQT1 "$fixture"
"$records" t.obj | grep -E '^(TEXT|RELOC) ' >direct.txt
"$asnyx18" -mcpu=NYX18ZQT1 --cfgdata=disabled -W-9 -Oagain.obj t.s >/dev/null 2>err || fail "the -A text does not assemble: $(cat err)"
"$records" again.obj | grep -E '^(TEXT|RELOC) ' >again.txt
cmp -s direct.txt again.txt || fail "the -A text assembles to other records: $(diff direct.txt again.txt)"

# Forms of the text: each case source|options|a line the text holds (tabs
# written \t)|a line it must not hold.
cases=(
  'used: nop
unused: bra used|||^unused:'
  'movwf 0xFE8||\tmovwf\tfsr0l,c|'
  'retfie 1||\tretfie\tf$|'
  'goto ext+36|-H|\tgoto\text\+\$24$|'
  'goto ext+36||\tgoto\text\+36$|'
  'movlw 0x12|-H|\tmovlw\t\$12$|'
)
for c in "${cases[@]}"; do
  IFS='|' read -r src opts has hasnot <<<"$c"
  # shellcheck disable=SC2086
  textof "$src" $opts
  check "$src $opts: status" 0 "$st"
  [ -z "$has" ] || grep -qP "$has" t.s || fail "$src $opts: no line /$has/ in: $(cat t.s)"
  [ -z "$hasnot" ] || ! grep -qP "$hasnot" t.s || fail "$src $opts: a line /$hasnot/ in: $(cat t.s)"
done
textof 'nop ; kept'
grep -qP '^\tnop\t; kept$' t.s || fail "a comment follows its instruction: $(cat t.s)"

# Output names: -A alone writes the first input's name with "opt".
printf 'psect text,class=CODE,reloc=2\nnop\n' >x.as
"$asnyx18" -mcpu=NYX18ZQT1 -A x.as 2>err
check "-A alone: status" 0 "$?"
[ -s x.opt ] || fail "-A alone wrote no x.opt"
[ ! -e x.obj ] || fail "-A wrote an object"

# An output that cannot be made (1220) or written (804): status 1, no file.
"$asnyx18" -mcpu=NYX18ZQT1 -A -Ono/such/dir/x.s x.as 2>err
check "no directory: status" 1 "$?"
check "no directory: messages" "1220" "$(msgnums18)"
"$asnyx18" -mcpu=NYX18ZQT1 -A -O/dev/full x.as 2>err
check "/dev/full: status" 1 "$?"
check "/dev/full: messages" "804" "$(msgnums18)"
e2e_summary asnyx18_text "asnyx18 assembly text"
