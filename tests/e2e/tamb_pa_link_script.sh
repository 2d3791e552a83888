#!/usr/bin/env bash
# tamb-pa's outlined code in a real link: a small C program compiled by
# avr-gcc, its objects rewritten by tamb-pa -s and linked (a) with the
# toolchain's default link script and (b) with that script plus the line
# that tamb-pa's help and the README give; where each outlined section lands
# (section headers and symbols) and what the program computes on simavr,
# against the program linked from the objects as compiled.  Skipped (77)
# when avr-gcc or simavr is missing.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/tamb_pa.bash"
for t in avr-gcc avr-readelf avr-nm avr-objcopy simavr timeout; do
  command -v "$t" >/dev/null || { echo "SKIP: $t not found"; exit 77; }
done
e2e_scratch
cd "$tmp" || exit 1
mcu=atmega328p

# run FILE [SIMAVR-OPTION...]: the text the program sends ("<...>"), or "no
# result" when it sends none before it stops or the time is up (a crashed
# core waits for a debugger).
run() {
  local f=$1
  shift
  timeout 5 simavr -m $mcu "$@" "$f" 2>&1 | sed 's/\x1b\[[0-9;]*m//g' | grep -o '<[0-9a-f]*>' || echo "no result"
}
# sec FILE NAME: "address size" of section NAME, as numbers.
sec() {
  local a s
  read -r a s < <(avr-readelf -SW "$1" | sed -En 's/^ *\[ *[0-9]+\] //p' | awk -v n="$2" '$1 == n { print $3, $5 }')
  echo $((16#$a)) $((16#$s))
}
# outlined FILE: "name address size" of every outlined output section.
outlined() {
  local n a s
  avr-readelf -SW "$1" | sed -En 's/^ *\[ *[0-9]+\] //p' | awk '$1 ~ /^\.__pa__/ { print $1, $3, $5 }' |
    while read -r n a s; do echo "$n" $((16#$a)) $((16#$s)); done
}
# avrsyms FILE PATTERN: "name value" of each symbol whose name matches PATTERN.
avrsyms() {
  local v t n
  avr-nm "$1" | while read -r v t n; do [[ $n =~ $2 ]] && echo "$n" $((16#$v)); done
}
# sym FILE NAME: the value of symbol NAME, as a number.
sym() { avrsyms "$1" "^$2\$" | awk '{ print $2 }'; }

for f in main mix; do avr-gcc -mmcu=$mcu -Os -c "$pafix/link/$f.c" -o $f.o || fail "avr-gcc $f.c"; done
avr-gcc -mmcu=$mcu main.o mix.o -o ref.elf || fail "link of the objects as compiled"
want=$(run ref.elf)
check "the program as compiled" "<7c6049>" "$want"

"$pa" -s -k main.o mix.o >out 2>err
check "tamb-pa: status" 0 $?
check "tamb-pa: stderr" "" "$(cat err)"
d=$(ls -d __pa_temp_0_*_out)
n=$(avr-readelf -SW "$d/mix.o" | grep -c ' \.__pa__')
[ "$n" -ge 1 ] || fail "nothing outlined from mix.o"

# (a) The default script does not name the outlined sections: each becomes
# an output section of its own after .text (past _etext), inside the code
# region and below .data's load image, so the whole image is sound.  What
# takes the code from .text alone loses them: the simulator loads .text and
# puts .data's load image right after it, over the outlined code, and the
# program runs off into data.
avr-gcc -mmcu=$mcu "$d/main.o" "$d/mix.o" -o a.elf -Wl,-Map=a.map || fail "(a) link"
read -r ta ts < <(sec a.elf .text)
tend=$((ta + ts))
check "(a) _etext is the end of .text" "$tend" "$(sym a.elf _etext)"
dl=$(sym a.elf __data_load_start)
got=$(outlined a.elf | while read -r name at size; do
  if [ "$at" -lt "$tend" ]; then echo "$name: inside .text"
  elif [ $((at + size)) -gt "$dl" ]; then echo "$name: over .data's load image"
  else echo "$name: after .text, below .data's load image"; fi
done)
check "(a) outlined sections" "$(for ((i = 0; i < $(outlined a.elf | wc -l); i++)); do
  echo ".__pa__0_$i: after .text, below .data's load image"; done)" "$got"
[ -n "$got" ] || fail "(a) no outlined output section"
grep -q '^\.__pa__0_0 ' a.map || fail "(a) the map shows no .__pa__0_0 output section"
check "(a) the ELF as loaded from .text and .data" "no result" "$(run a.elf)"
avr-objcopy -O ihex -R .eeprom a.elf a.hex || fail "(a) avr-objcopy"
check "(a) the whole image" "$want" "$(run a.hex -f 16000000)"

# (b) The default script with the documented line in .text: no outlined
# output section is left, every outlined procedure lies inside .text, .data's
# load image follows it, and the program computes what it did as compiled.
avr-gcc -mmcu=$mcu -Wl,--verbose main.o mix.o -o /dev/null 2>/dev/null |
  awk '/^==========/ { on = !on; next } on' >default.x
awk '{ print } /^ *\*\(\.text\.\*\)/ && !done { print "    *(.__pa__*)"; done = 1 }' default.x >b.x
check "(b) the line is in the script" 1 "$(grep -c '^    \*(\.__pa__\*)$' b.x)"
avr-gcc -mmcu=$mcu -T b.x "$d/main.o" "$d/mix.o" -o b.elf || fail "(b) link"
check "(b) outlined output sections" "" "$(outlined b.elf)"
read -r ta ts < <(sec b.elf .text)
tend=$((ta + ts))
got=$(avrsyms b.elf '^__pa__' | while read -r name at; do
  if [ "$at" -ge "$ta" ] && [ "$at" -lt "$tend" ]; then echo "$name: inside .text"; else echo "$name: outside .text"; fi
done)
check "(b) outlined procedures" "$(for ((i = 0; i < $(echo "$got" | wc -l); i++)); do
  echo "__pa__0_$i: inside .text"; done)" "$got"
[ "$(sym b.elf __data_load_start)" -ge "$tend" ] || fail "(b) .data's load image starts inside .text"
check "(b) run" "$want" "$(run b.elf)"

e2e_summary tamb_pa_link_script "link script"
