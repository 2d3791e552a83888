#!/usr/bin/env bash
# linkra's placement: the -P language (explicit, after-psect, dot, load
# parts, appended psects), the errors of a specification, psects that no
# specification names, segments with their selectors (-G) and overlap
# checks, and the linker-defined __L, __H and __B symbols.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/linkra.bash"
e2e_scratch
cd "$tmp" || exit 1

# p.obj: psects a, b, c of 2 bytes each; each word of c patched as given.
pobj() {
  obj p.obj "$(ident) $(psect 0x10 a) $(psect 0x10 b) $(psect 0x10 c) $(psect 0x90 abs1) \
    $(text 0 a 1111) $(text 0 b 2222) $(text 0 c 0000) $(reloc 0 "$1" "$(s "$2")") $(start 0 a) $(end_)"
}

# Each case: RELOC type | name | options | the word stored in c (none
# after an error: no output) | messages.
cases=(
  "0x22|__Lb|-Pa=0,b,c|0200|"
  "0x22|__Hb|-Pa=0,b,c|0400|"
  "0x22|__Lc|-Pa=10h,b=0,c=a|1200|"
  "0x22|__Lc|-Pa=10h,b,c=.|1400|"
  "0x22|__Lc|-Pa+b=10h,c|1400|"
  "0x22|__Hb|-Pa+b=10h,c|1400|"
  "0x22|__Lb|-Pa+b=10h,c|1200|"
  "0x22|__Lc|-Pa=0,b%8,c|0a00|"
  "0x22|__Lc|-Pa=0,b,c+20h|2000|"
  "0x22|__Lc|-Pc=-10h,b,a|0e00|"
  "0x92|c|-Pa=0,b=10h,c=20h|2000|"
  "0x92|c|-GN*2 -Pa=0,b=10h,c=20h|0400|"
  "0x92|c|-GA/10h -Pa=0,b=10h,c=20h|0200|"
  "0x92|c|-GK-1 -Pa=0,b=10h,c=20h|1f00|"
  "0x92|c|-GN*2 -Pa=0,b,c|0000|"
  "0x22|__Lc|-Pa=0,b -Pc=1||596"
  "0x22|__Lc|-Pa=0,b,a||493 526"
  "0x22|__Lc|-Pa=0,abs1,b,c||492"
  "0x22|__Lc|-Pa=0,b,c=4)||494"
  "0x22|__Lc|-Pa=0,b|0400|526"
)
for c in "${cases[@]}"; do
  IFS='|' read -r type name opts want_word want_msgs <<<"$c"
  pobj "$type" "$name"
  rm -f l.obj
  # shellcheck disable=SC2086
  link $opts -Ol.obj p.obj
  # The last TEXT record's data is c's word; the output ends with the
  # START and END records (9 + 5 bytes).
  hex=$([ -e l.obj ] && hexof l.obj)
  got=${hex: -32:4}
  check "$opts ($name)" "$want_word|$want_msgs" "$got|$msgs"
done

# The message for a psect without a -P entry names it and its first module.
pobj 0x22 __Lc
link -Pa=0,b -Ol.obj p.obj
grep -q 'psect "c" not specified in -P option (first appears in "p.obj")' err || fail "526 text: $(cat err)"

# Overlaps are reported per segment in the order made, each against the
# earlier ones in order.
pobj 0x22 __Lc
link -Pa=0 -Pb=1 -Pc=0 -Ol.obj p.obj
got=$(sed -En 's/.*segment "(.)" .* segment "(.)" .*/\1\2/p' err | tr '\n' ' ')
check "overlap order" "1 596 596 596|ba ca cb " "$st $msgs|$got"

# Fatal specifications.
for c in '450|-Pnosuch=0' '435|-GN+A -Pa=0' '435|-GA/0 -Pa=0' '451|-Pa=%' '452|-Pa=0+x' '453|-Pa=0%' \
         '454|-Pa=./.' '455|-Pa=1' '456|-Pa=0/1'; do
  want=${c%%|*}; opts=${c#*|}
  if [ "$want" = 455 ] || [ "$want" = 456 ]; then
    obj p.obj "$(ident) $(psect 0x10 a) $(rec 8 "$(w32 0) $(w16 2) 0000 00 01 00 00 $(s a) $(s '') $(s '')") $(text 0 a 11) $(end_)"
  else
    pobj 0x22 __Lc
  fi
  # shellcheck disable=SC2086
  link $opts -Ol.obj p.obj
  check "fatal $opts" "1 $want" "$st $msgs"
done

# A load part: link 0, load 0x100, and __Bfoo is the load address.
obj f.obj "$(ident) $(psect 0x10 foo) $(text 0 foo 0000) $(reloc 0 0x22 "$(s __Bfoo)") $(start 0 foo) $(end_)"
link -S -Pfoo=0/100h -Ol.obj f.obj
check "-Pfoo=0/100h" "0 |0a00010001000066$(s oo)0001" "$st $msgs|$(hexof l.obj | cut -c27-52)"

# An empty psect allocated in a class sits at the start of the class's
# first free range, so what follows it in a -P specification is placed
# after a psect put at the range's start before: here init lands after
# reset_vec, not on it (596).
inCode() { printf '%s' "$(psect 0x10 "$1") $(rec 8 "$(w32 0) $(w16 0) 0000 00 01 00 00 $(s "$1") $(s CODE) $(s '')")"; }
obj v.obj "$(ident) $(inCode reset_vec) $(inCode powerup) $(inCode init) $(text 0 reset_vec 00000000) $(text 0 init 11111111) $(end_)"
link -ACODE=0-0FFh -Preset_vec=0 -Ppowerup=CODE,init -H+l.sym -Ol.obj v.obj
check "empty psect in its class" "0 528|__Linit 4 0 CODE 0|__Lpowerup 4 0 CODE 0" "$st $msgs|$(grep -E '^__L(init|powerup) ' l.sym | sort | paste -sd '|')"

# A space of two bytes to a word: a segment spans its words, so a psect put
# after a two-word one is no overlap, one put on its second word is, and
# the message gives word addresses.
asnyx="$ORVIK_STAGE/nyx/bin/asnyx"
if [ -x "$asnyx" ]; then
  printf 'psect reset_vec,class=CODE,delta=2\n nop\n nop\npsect intentry,class=CODE,delta=2\n nop\n' >w.as
  "$asnyx" -mcpu=NYX14ZQ01 -Ow.obj w.as || fail "asnyx w.as"
  link -Preset_vec=0h,intentry -Ol.obj w.obj
  check "two-byte words after each other" "0 528" "$st $msgs"
  link -Preset_vec=0h,intentry=1h -Ol.obj w.obj
  check "two-byte words overlapping" '1 596 528|(596) segment "intentry" (1-1) overlaps segment "reset_vec" (0-1)' \
    "$st $msgs|$(grep -o '(596).*)' err)"
fi

e2e_summary linkra_place "placement"
