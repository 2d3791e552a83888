#!/usr/bin/env bash
# linkra's output: the binary image at its base, entry points, relocation
# items kept with -L, outputs never left half-written by a fatal message,
# and the listing fix-up with its safe handling of listing names.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/linkra.bash"
e2e_scratch
cd "$tmp" || exit 1

obj t.obj "$(ident) $(psect 0x10 text) $(text 0 text aabb) $(start 0 text) $(end_)"
# The image starts at its base: text at 0x8010 lands at offset 0x10.
link -C8000h -Ptext=8010h t.obj
check "image at its base" "0 |$(printf '00%.0s' $(seq 16))aabb" "$st $msgs|$(hexof l.bin)"
# Below the base: fatal 989, and an earlier image stays as it was.
cp l.bin keep.bin
link -C8000h -Ptext=7ff0h t.obj
check "below the base" "1 989" "$st $msgs"
check_file "image kept after 989" keep.bin l.bin

# Entry points: a second START is 501; none gives 528 and START 0, except
# with -F.
obj u.obj "$(ident) $(psect 0x10 text) $(text 0 text cc) $(start 1 text) $(end_)"
link -Ptext=0 t.obj u.obj
check "two STARTs" "1 501" "$st $msgs"
obj n.obj "$(ident) $(psect 0x10 text) $(text 0 text cc) $(end_)"
link -Ptext=0 n.obj
check "no START" "0 528" "$st $msgs"
link -F -Ptext=0 n.obj
check "no START with -F" "0 " "$st $msgs"
link -Ptext=10h t.obj
hex=$(hexof l.obj)
check "START entry" "0 |$(start 0x10 text)$(end_)" "$st $msgs|${hex: -34}"

# -L keeps an item against a psect that is not ABS, as an absolute item
# of the same size naming the psect; offsets count from the text written.
obj r.obj "$(ident) $(psect 0x10 text) $(text 0 text 00000000) $(reloc 2 0x12 "$(s text)") $(start 0 text) $(end_)"
link -S -L -Ptext=10h -Ol.obj r.obj
want="$(text 0x10 text 00001000)$(reloc 2 0x02 "$(s text)")"
check "-L keeps the item" "0 |$want" "$st $msgs|$(hexof l.obj | cut -c27-$((26 + ${#want})))"

# -R: a defined symbol's item becomes an item against its psect holding the
# symbol's value, a psect item gets the module's part start; both stay in
# the output after the text, whose address is the part start.
obj ra.obj "$(ident) $(psect 0x10 text) $(sym 0 0x10 text _f) $(text 0 text 1200) $(end_)"
obj rb.obj "$(ident) $(psect 0x10 text) $(sym 0 0x16 '' _f) $(text 0 text 00000000) \
  $(rec 3 "$(w16 0) 22 $(s _f) $(w16 2) 12 $(s text)") $(end_)"
link -R -Ol.obj ra.obj rb.obj
want="$(text 2 text 00000200)$(rec 3 "$(w16 0) 12 $(s text) $(w16 2) 12 $(s text)")$(end_)"
hex=$(hexof l.obj)
check "-R keeps items" "0 |$want" "$st $msgs|${hex: -${#want}}"

# The listing fix-up: LR_TEXT is copied, an LR_RELOC value of 3 digits
# holding 0x1234 is written "234", a true COND_EXPR drops what follows.
lr() { rec 18 "$(w32 "$1") 00 $2 $3 $4"; }
obj x.rlf "$(ident) $(rec 17 "$(printf 'v=' | xxd -p)") $(lr 0x1234 32 03 "$(printf '03%s00' "$(w32 0)")") \
  $(rec 17 "$(printf '\n' | xxd -p)") $(rec 19 "03$(w32 1)00") $(rec 17 "$(printf 'gone' | xxd -p)") $(end_)"
lrec() { rec 16 "$(s "$1") $(s "$2")"; }
obj l.obj.in "$(ident) $(psect 0x10 text) $(text 0 text aa) $(lrec x.rlf x.lst) $(start 0 text) $(end_)"
mv l.obj.in m.obj
link -Ptext=0 -Ol.obj m.obj
check "listing written" "0 |v=234" "$st $msgs|$(cat x.lst)"
# A missing relocatable listing: 524, and the link succeeds.
obj m.obj "$(ident) $(psect 0x10 text) $(text 0 text aa) $(lrec nosuch.rlf x.lst) $(start 0 text) $(end_)"
link -Ptext=0 -Ol.obj m.obj
check "missing rlf" "0 524" "$st $msgs"
# Listing names that leave the object's and the output's directories, or
# go through a symbolic link, are refused: 524, nothing written there.
mkdir -p sub/deep outdir
mv x.rlf sub/x.rlf
outside=$(mktemp -d)
e2e_cleanup+=("$outside")
ln -s "$outside/t.lst" sub/link.lst
for name in ../x.lst "$outside/abs.lst" link.lst deep/../../y.lst; do
  obj sub/m.obj "$(ident) $(psect 0x10 text) $(text 0 text aa) $(lrec x.rlf "$name") $(start 0 text) $(end_)"
  link -Ptext=0 -Ooutdir/l.obj sub/m.obj
  check "listing $name refused" "0 524" "$st $msgs"
  grep -q 'Permission denied' err || fail "listing $name: $(cat err)"
done
[ -z "$(ls -A "$outside")" ] || fail "something was written outside: $(ls -A "$outside")"
[ ! -e x.lst.new ] && [ ! -e y.lst ] || fail "listing written above the object"
# Beside the object, and in a directory below it, the listing is written.
for name in ok.lst deep/ok.lst; do
  obj sub/m.obj "$(ident) $(psect 0x10 text) $(text 0 text aa) $(lrec x.rlf "$name") $(start 0 text) $(end_)"
  link -Ptext=0 -Ooutdir/l.obj sub/m.obj
  check "listing $name written" "0 |v=234" "$st $msgs|$(cat "sub/$name" 2>/dev/null)"
done

e2e_summary linkra_output "output"
