#!/usr/bin/env bash
# linkra's records and symbols: the two-module fixture linked byte for byte
# (object and binary image), record framing errors, names read only inside
# their body, IDENT checks, condition records, and the symbol rules
# (multiple definitions, undefined symbols, circular redirections).
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/linkra.bash"
e2e_scratch
cd "$tmp" || exit 1

# a.obj defines _f at the start of text; b.obj refers to it from data.
desc a.obj "IDENT 0 1 2 3 0 1 X" "PSECT 0x10 text" "SYM 0 0x10 text _f" "TEXT 0 text 12 00" END
desc b.obj "IDENT 0 1 2 3 0 1 X" "PSECT 0x10 data" "SYM 0 0x16 - _f" "TEXT 0 data 00 00" "RELOC 0 0x22 _f" END
check "fixture a.obj" "$(ident)$(psect 0x10 text)$(sym 0 0x10 text _f)$(text 0 text 1200)$(end_)" "$(hexof a.obj)"
check "fixture b.obj" "$(ident)$(psect 0x10 data)$(sym 0 0x16 '' _f)$(text 0 data 0000)$(reloc 0 0x22 "$(s _f)")$(end_)" "$(hexof b.obj)"

link -S -Ptext=100h,data -Ol.obj a.obj b.obj
check "fixture link" "0 528" "$st $msgs"
want=0a00070001020300015800030b0b00010001000074657874001200
want+=0b000102010000646174610000010500050000000000020006000
want+=0
check "fixture output" "$want" "$(hexof l.obj)"
link -S -C100h -Ptext=100h,data a.obj b.obj
check "fixture image" "0  12000001" "$st $msgs $(hexof l.bin)"

# Framing: each case a file's records after IDENT, the status and messages.
big509=$(printf '00%.0s' $(seq 509))
big510=$(printf '00%.0s' $(seq 510))
cases=(
  "0|0|$(rec 17 "$big509") $(end_)"
  "1|506|$(rec 17 "$big510") $(end_)"
  "1|380|$(rec 0 00) $(end_)"
  "1|380|$(rec 24 00) $(end_)"
  "1|505|$(psect 0x10 text)"
  "1|507|$(rec 2 1000 7465)$(end_)"
  "1|507|$(rec 4 "$(w32 0) 1000 $(s text) 5f")$(end_)"
  "1|515|$(rec 4 "$(w32 0) 0900 $(s '') $(s _q)")$(end_)"
  "1|483|$(rec 4 "$(w32 0) 1400 $(s '') $(s _q)")$(end_)"
  "1|503|$(rec 7 "03020100 0100 $(s X) 030b")$(end_)"
  "1|504|$(rec 7 "00010203 0001 $(s X) 030c")$(end_)"
)
for c in "${cases[@]}"; do
  want_st=${c%%|*}; rest=${c#*|}; want_msgs=${rest%%|*}; body=${rest#*|}
  [ "$want_msgs" = 0 ] && want_msgs=
  obj c.obj "$(ident) $body"
  link -S -C0 -Ptext=0 a.obj c.obj
  check "records ${body:0:40}: messages" "$want_msgs" "$msgs"
  check "records ${body:0:40}: status" "$want_st" "$st"
done

# A false condition drops the rest of its module (END excepted): the text
# after it never reaches the image.
cond=$(rec 19 "14 $(s nosuch) 00")
obj c.obj "$(ident) $(psect 0x10 text) $cond $(text 0 text 3412) $(end_)"
link -C0 -Ptext=0 a.obj c.obj
check "condition drops the module" "0  1200" "$st $msgs $(hexof l.bin)"
obj c.obj "$(ident) $(psect 0x10 text) $(rec 19 "14 $(s _f) 00") $(text 0 text 3412) $(end_)"
link -C0 -Ptext=0 a.obj c.obj
check "a true condition keeps it" "0  12003412" "$st $msgs $(hexof l.bin)"

# Symbols.  _x in two modules: 482 once; in one OVRLD+ABS psect at equal
# offsets no message.
obj x1.obj "$(ident) $(psect 0x10 text) $(sym 0 0x10 text _x) $(text 0 text 00) $(end_)"
obj x2.obj "$(ident) $(psect 0x10 text) $(sym 0 0x10 text _x) $(text 0 text 00) $(end_)"
link -C0 -Ptext=0 x1.obj x2.obj
check "482 once" "1 482" "$st $msgs"
obj x1.obj "$(ident) $(psect 0xd0 ov) $(sym 4 0x10 ov _x) $(end_)"
obj x2.obj "$(ident) $(psect 0xd0 ov) $(sym 4 0x10 ov _x) $(end_)"
link -C0 x1.obj x2.obj
check "OVRLD+ABS at equal offsets" "0 " "$st $msgs"

# Undefined symbols: the message, then each name with its module.
obj b.obj "$(ident) $(psect 0x10 data) $(sym 0 0x16 '' _y) $(text 0 data 0000) $(reloc 0 0x22 "$(s _y)") $(end_)"
link -C0 -Ptext=0,data a.obj b.obj
check "undefined" "1 499" "$st $msgs"
grep -q 'undefined symbol:' err && grep -q '_y(b.obj)' err || fail "undefined listing: $(cat err)"
link -I -C0 -Ptext=0,data a.obj b.obj
check "undefined with -I" "0 594" "$st $msgs"

# Redirections: one resolved through its target, two pointing at each
# other 479 (and then no output).
obj r.obj "$(ident) $(psect 0x10 text) $(sym 0 0x18 _f _g) $(text 0 text 0000) $(reloc 0 0x22 "$(s _g)") $(end_)"
link -C10h -Ptext=10h a.obj r.obj
check "redirection" "0  12001000" "$st $msgs $(hexof l.bin)"
obj r.obj "$(ident) $(psect 0x10 text) $(sym 0 0x18 _f _g) $(sym 0 0x18 _p _q) $(sym 0 0x18 _q _p) $(text 0 text 0000) $(reloc 0 0x22 "$(s _g)") $(end_)"
rm -f l.bin
link -C10h -Ptext=10h a.obj r.obj
check "circular redirections" "1 479 479 no output" "$st $msgs $([ -e l.bin ] || echo no output)"

# Class spaces.  An XPSECT space byte of 0 names no space: such a psect
# lies in its class's space, in either record order; two named spaces that
# differ are 490.  ramtop is placed at 0 by -P, as the driver places it.
# Each case: the psects in record order, status, messages and __ramtop's
# symbol-file line.
xps() { rec 8 "$(w32 0) $(w16 0) 0000 $(printf %02x "$3") 01 00 00 $(s "$1") $(s "$2") $(s "")"; }
bss="$(psect 0x10 bss) $(xps bss RAM 1)" top="$(psect 0x10 ramtop) $(xps ramtop RAM 0)" odd="$(psect 0x10 ramtop) $(xps ramtop RAM 2)"
cases=(
  "$bss $top|0 528|__ramtop 0 0 RAM 1"
  "$top $bss|0 528|__ramtop 0 0 RAM 1"
  "$bss $odd|1 490 528|"
)
for c in "${cases[@]}"; do
  IFS='|' read -r psects want line <<<"$c"
  obj sp.obj "$(ident) $psects $(sym 0 0x10 ramtop __ramtop) $(text 0 bss 00) $(end_)"
  rm -f l.sym
  link -ARAM=60h-0FFh -Pramtop=0 -H+l.sym -Ol.obj sp.obj
  check "class space: $want" "$want|$line" "$st $msgs|$(grep -s '^__ramtop ' l.sym)"
done

e2e_summary linkra_records "record"
