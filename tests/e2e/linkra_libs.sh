#!/usr/bin/env bash
# linkra's libraries: modules are pulled by undefined symbols over rounds
# and linked in directory order; a badly ordered library still links
# completely (with 522); an intermediate-code module is never read; a
# directory larger than its 16-bit size field still reads correctly.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/linkra.bash"
source "$ORVIK_FIXTURES/linkra/mklib.bash"
e2e_scratch
cd "$tmp" || exit 1

obj main.obj "$(ident) $(psect 0x10 text) $(sym 0 0x16 '' _a) $(text 0 text 00) $(start 0 text) $(end_)"

# m2 is pulled for _a and then m1 for _b; both land in directory order;
# m3 is never needed.
modobj m1.obj 11 _b ''
modobj m2.obj 22 _a _b
modobj m3.obj 33 _c ''
mklib one.lib "m1:m1.obj:0:_b" "m2:m2.obj:0:_a 6:_b" "m3:m3.obj:0:_c"
link -C0 -Ptext=0 main.obj one.lib
check "directory order" "0 |001122" "$st $msgs|$(hexof l.bin)"

# Within one round: m1 is taken for _a and pulls m3 for _b later in the
# same round; m2 also defines _a but _a is supplied already.
modobj d1.obj 11 _a _b
modobj d2.obj 22 _a ''
modobj d3.obj 33 _b ''
mklib two.lib "d1:d1.obj:0:_a 6:_b" "d2:d2.obj:0:_a" "d3:d3.obj:0:_b"
link -C0 -Ptext=0 main.obj two.lib
check "one supplier per symbol" "0 |001133" "$st $msgs|$(hexof l.bin)"

# Twelve modules, each needing the one before it in the directory: one
# round per module, 522, and every module linked.
mods=() want=00
for k in $(seq 1 12); do
  mark=$(printf '%02x' "$k")
  if [ "$k" = 1 ]; then modobj "c$k.obj" "$mark" "_s$k" ''; else modobj "c$k.obj" "$mark" "_s$k" "_s$((k - 1))"; fi
  refs="0:_s$k"; [ "$k" = 1 ] || refs+=" 6:_s$((k - 1))"
  mods+=("c$k:c$k.obj:$refs")
  want+=$mark
done
obj main.obj "$(ident) $(psect 0x10 text) $(sym 0 0x16 '' _s12) $(text 0 text 00) $(start 0 text) $(end_)"
mklib back.lib "${mods[@]}"
link -C0 -Ptext=0 main.obj back.lib
check "badly ordered library" "0 522|$want" "$st $msgs|$(hexof l.bin)"
# Ten modules need ten rounds: no warning.
mklib ten.lib "${mods[@]:0:10}"
obj main.obj "$(ident) $(psect 0x10 text) $(sym 0 0x16 '' _s10) $(text 0 text 00) $(start 0 text) $(end_)"
link -C0 -Ptext=0 main.obj ten.lib
check "ten rounds" "0 |${want:0:22}" "$st $msgs|$(hexof l.bin)"

# An intermediate-code module is never read, even when it lists a needed
# symbol: the object module after it supplies _p.  Its body is no object.
printf 'not an object\n' >p.parn
modobj q.obj 44 _p ''
obj main.obj "$(ident) $(psect 0x10 text) $(sym 0 0x16 '' _p) $(text 0 text 00) $(start 0 text) $(end_)"
mklib parn.lib "x.parn:p.parn:0:_p" "q:q.obj:0:_p"
link -C0 -Ptext=0 main.obj parn.lib
check ".parn module" "0 |0044" "$st $msgs|$(hexof l.bin)"
mklib parn.lib "x.parn:p.parn:0:_p"
rm -f l.bin
link -C0 -Ptext=0 main.obj parn.lib
check ".parn module supplies nothing" "1 499|" "$st $msgs|$([ -e l.bin ] && hexof l.bin)"

# A directory of more than 65,535 bytes: three modules of 1,000 symbols
# ahead of the one needed.
pads=()
for p in 1 2 3; do
  big="0:_c$p"
  for k in $(seq 1000); do big+=" 6:_a_rather_long_symbol_name_${p}_$k"; done
  pads+=("pad$p:m3.obj:$big")
done
modobj m.obj 55 _a ''
obj main.obj "$(ident) $(psect 0x10 text) $(sym 0 0x16 '' _a) $(text 0 text 00) $(start 0 text) $(end_)"
mklib big.lib "${pads[@]}" "m:m.obj:0:_a"
[ "$(stat -c %s big.lib)" -gt 65540 ] || fail "big.lib is too small"
link -C0 -Ptext=0 main.obj big.lib
check "large directory" "0 |0055" "$st $msgs|$(hexof l.bin)"

e2e_summary linkra_libs "library"
