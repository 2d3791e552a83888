#!/usr/bin/env bash
# asnyx18 -L: the listing's lines (words of one- and two-word instructions,
# relocatable words marked, the ";;" line without an address, labels with
# their use counts), paging, the symbol table, the relocatable listing's
# IDENT, and the listing files that cannot be made (1219, 1221).
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
source "$(dirname "$0")/lib/asnyx18.bash"
cd "$tmp" || exit 1

cat >l.as <<'SRC'
	global	ext, only
psect text,class=CODE,reloc=2
;; a double comment
start:
	lfsr 2,0x123
unused:
	goto ext
	goto 0x24
	movlw 0x12 ; load
	bz start
SRC
"$asnyx18" -mcpu=NYX18ZQT1 -L l.as 2>err
check "listing: status" 0 "$?"
check "listing: messages" "" "$(msgnums18)"
[ -s l.obj ] || fail "the object was not written beside the listing"
"$asnyx18" -mcpu=NYX18ZQT1 -Oplain.obj l.as 2>err
cmp -s l.obj plain.obj || fail "the listing pass changed the object"

# Each case: a line the listing holds (an extended regular expression).
cases=(
  '^ +[0-9]+  0000. EE21 F023 +	lfsr	2,291$'
  '^ +[0-9]+  0004. EF00'"'"' F000'"'"' +	goto	ext$'
  '^ +[0-9]+  0008. EF12 F000 +	goto	36$'
  '^ +[0-9]+  000C. 0E12 +	movlw	18	; load$'
  '^ +[0-9]+ ;; a double comment$'
  '^ +[0-9]+  0004. +unused:		;refcnt 1$'
  '^ +[0-9]+  0000. +start:		;refcnt 2$'
  '^Corvane Technology NYX18 Macro Assembler '
  ' only 000000\* '
  ' start 000000 '
)
for c in "${cases[@]}"; do
  grep -qE -- "$c" l.lst || fail "no listing line /$c/ in: $(cat l.lst)"
done
grep -q $'\f' l.lst && fail "a form feed without a form length"
check "one source page header" 1 "$(grep -c '^Corvane Tessaly Orvik Assembler' l.lst)"
"$records" l.rlf | head -1 | grep -q "^IDENT .*$(printf 'Corvane NYX18' | od -An -tx1 | tr -d ' \n')00" ||
  fail "the relocatable listing does not start with IDENT Corvane NYX18: $("$records" l.rlf | head -1)"

# Paging: -F15 (too short for a page) becomes 66; -F0 pages nothing.
for f in 15 0; do
  "$asnyx18" -mcpu=NYX18ZQT1 -F$f -Lp$f.lst l.as 2>err
  check "-F$f: messages" "" "$(msgnums18)"
done
grep -qE '^Corvane Tessaly Orvik Assembler .* Page 1$' p15.lst || fail "-F15: no paged header: $(head -4 p15.lst)"
grep -q 'Page' p0.lst && fail "-F0: a paged header"
[ -e p15.rlf ] || fail "-Lp15.lst: no p15.rlf beside the listing"

# NOLIST leaves its lines out of the listing; -I lists them all.
printf 'psect text,class=CODE,reloc=2\n\tnop\n\tnolist\n\tmovlw 1\n\tlist\n\tmovlw 2\n' >n.as
"$asnyx18" -mcpu=NYX18ZQT1 -L n.as 2>err
check "nolist: the lines listed" "0E02" "$(grep -oE '0E0[12]' n.lst | tr '\n' ' ' | sed 's/ $//')"
"$asnyx18" -mcpu=NYX18ZQT1 -I -L n.as 2>err
check "nolist with -I: the lines listed" "0E01 0E02" "$(grep -oE '0E0[12]' n.lst | tr '\n' ' ' | sed 's/ $//')"

# Listing files that cannot be made: reported, and so no object either.
"$asnyx18" -mcpu=NYX18ZQT1 -Lno/such/dir/l.lst -Ox.obj l.as 2>err
check "no list directory: status" 1 "$?"
check "no list directory: messages" "1219" "$(msgnums18)"
[ ! -e x.obj ] || fail "no list directory: an object after the error"
mkdir r.rlf
"$asnyx18" -mcpu=NYX18ZQT1 -Lr.lst -Oy.obj l.as 2>err
check "no rlf: status" 1 "$?"
check "no rlf: messages" "1221" "$(msgnums18)"
[ ! -e y.obj ] || fail "no rlf: an object after the error"
e2e_summary asnyx18_listing "asnyx18 listing"
