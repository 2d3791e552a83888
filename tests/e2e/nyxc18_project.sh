#!/usr/bin/env bash
# nyxc18 on a project of several C files built the way a Makefile builds it:
# the dependency files make reads (targets named as the user named them, a
# final newline, a rebuild after a header changes), the function sizes and
# automatic names of the map and symbol file, the columns of message
# templates, the places of whole-program messages, and --blendr without the
# C listing program.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
nyxc18="$ORVIK_STAGE/nyx/bin/nyxc18"
command -v make >/dev/null || { echo "SKIP: make is not installed"; exit 0; }
cd "$tmp" || exit 1

# ---- The project: main.c, led.c, timer.c (an interrupt function), hw.h.
mkdir p && cd p || exit 1
cat >hw.h <<'SRC'
#define LED_MASK 0x01
extern volatile unsigned char LATA @ 0xF63;
void led_set(unsigned char v);
void timer_init(void);
extern unsigned char ticks;
SRC
cat >main.c <<'SRC'
#include "hw.h"
void main(void)
{
    timer_init();
    led_set(ticks);
}
SRC
cat >led.c <<'SRC'
#include "hw.h"
void led_set(unsigned char v) { LATA = v & LED_MASK; }
SRC
cat >timer.c <<'SRC'
#include "hw.h"
unsigned char ticks;
void timer_init(void) { ticks = 0; }
void __interrupt(high_priority) tmr_isr(void) { ticks++; }
SRC
cat >Makefile <<MK
CC = $nyxc18
CHIP = --chip=NYX18ZQ01
OBJS = obj/main.parn obj/led.parn obj/timer.parn
app.hex: \$(OBJS)
	\$(CC) -Q \$(CHIP) --output=intel -Oapp.hex \$(OBJS)
obj/%.parn: %.c
	\$(CC) -Q \$(CHIP) --pass1 --dep=gcc --objdir=obj \$<
-include \$(OBJS:.parn=.d)
MK
mkdir obj
out=$(make 2>&1) || fail "first make: $out"
# The rule names the targets as the Makefile does, and ends its line.
check "led.d" " obj/led.d  obj/led.parn:  led.c hw.h" "$(cat obj/led.d)"
[ "$(tail -c1 obj/led.d | od -An -c | tr -d ' ')" = '\n' ] || fail "led.d has no final newline"
make -q >/dev/null 2>&1 || fail "make -q: the fresh build is not up to date"
hex1=$(cat app.hex)
sleep 1
sed -i 's/0x01/0x02/' hw.h
make -q >/dev/null 2>&1 && fail "make -q: up to date after hw.h changed"
make >/dev/null 2>&1 || fail "the rebuild failed"
[ "$(cat app.hex)" != "$hex1" ] || fail "the HEX did not change with hw.h"
make -q >/dev/null 2>&1 || fail "make -q: not up to date after the rebuild"
# A base without an object directory and one named absolutely.
"$nyxc18" -Q --chip=NYX18ZQ01 --pass1 --dep=gcc led.c >/dev/null 2>&1
check "led.d in the current directory" " led.d  led.parn:  led.c hw.h" "$(cat led.d)"
"$nyxc18" -Q --chip=NYX18ZQ01 --pass1 --dep=gcc --objdir="$PWD/obj/" led.c >/dev/null 2>&1
check "led.d under an absolute directory" " $PWD/obj/led.d  $PWD/obj/led.parn:  led.c hw.h" "$(cat obj/led.d)"
cd "$tmp" || exit 1

# ---- The map and the symbol file: each function's size is its end label
# less its start, and automatics keep their whole names.
cat >two.c <<'SRC'
unsigned char out;
unsigned char add(unsigned char a, unsigned char b) { unsigned char t = a + b; return t; }
void main(void) { unsigned char last = 3; out = add(last, 4); out = add(out, last); }
SRC
"$nyxc18" -Q --chip=NYX18ZQ01 --output=intel -Mtwo.map two.c >/dev/null 2>&1 || fail "two.c does not build"
sym() { awk -v n="$1" '$1 == n { print $2 }' two.sym; }
for f in add main; do
  size=$((16#$(sym "__size_of_$f")))
  want=$((16#$(sym "__end_of_$f") - 16#$(sym "_$f")))
  [ "$want" -gt 0 ] || fail "$f: no extent in two.sym"
  check "__size_of_$f in two.sym" "$want" "$size"
  check "__size_of_$f in two.map" "$(printf '%06X' "$want")" "$(awk -v n="__size_of_$f" '$1 == n { print $2 }' two.map)"
done
for a in main@last add@a add@b add@t; do
  grep -qE "^  $a +1 " two.map || fail "the map's function report lacks $a"
done

# ---- Columns of %c: every character of the source line counts, from 1,
# its indentation too.  Each case: the line (after "void main(void) {" and
# "int x;"), a bar, the column of the message.
cases=(
  '    x = 1 @ 2;|11'
  $'\t\tx = 1 @ 2;|9'
  'x = 1 @ 2;|7'
  '    x  =   1 /* c */ @ 2;|22'
  '  x = "a  b" @ 2;|14'
)
for c in "${cases[@]}"; do
  printf 'void main(void) {\nint x;\n%s\n}\n' "${c%|*}" >col.c
  got=$("$nyxc18" -Q --chip=NYX18ZQ01 --errformat='%f:%l:%c: %s' col.c 2>&1 | grep -m1 '^col.c:.*expected')
  check "column of: ${c%|*}" "col.c:3:${c##*|}: \";\" expected" "$got"
done

# ---- Whole-program messages at the place they are about.
mkdir m && cd m || exit 1
printf 'void timer_init(void);\nvoid main(void) { timer_init(); }\n' >main.c
printf 'unsigned char ticks;\nvoid timer_init(void) { ticks = 0; }\n\nvoid __interrupt(high_priority) tmr_isr(void)\n{\n    ticks++;\n}\n' >timer.c
out=$("$nyxc18" -Q --chip=NYX18ZQ04 --output=intel main.c timer.c 2>&1)
check "2016 names the interrupt function's line" \
  'timer.c: 4: (2016) interrupt function "_tmr_isr" does not service any interrupt sources' "$(grep 2016 <<<"$out")"
# An object declared and defined nowhere is the link's to report, whatever
# expression reads it.
for e in 'g = h;' 'g = f() + h;' 'g = g + h;' 'g = f() & h;' 'g = f() ^ h;' 'c = c | hc;'; do
  printf 'int g; unsigned char c; int f(void) { return g; } extern int h; extern unsigned char hc;\nvoid main(void) { %s }\n' "$e" >u.c
  out=$("$nyxc18" -Q --chip=NYX18ZQ01 --output=intel u.c 2>&1)
  check "undefined object in: $e" "2028 499 908" "$(msgnums <<<"$out")"
done
cd "$tmp" || exit 1

# ---- --blendr without the C listing program: one numbered error, no pass run.
# An installation without it: the staged tree as links, the driver itself a
# copy (it finds its programs beside its own file).
cp -as "$(cd "$ORVIK_STAGE/.." && pwd)" "$tmp/inst" || exit 1
rm -f "$tmp/inst/${ORVIK_STAGE##*/}/nyx/bin/blendr" "$tmp/inst/${ORVIK_STAGE##*/}/nyx/bin/nyxc18"
cp "$nyxc18" "$tmp/inst/${ORVIK_STAGE##*/}/nyx/bin/nyxc18" || exit 1
mkdir b && cd b || exit 1
printf 'void main(void) {}\n' >b.c
out=$("$tmp/inst/${ORVIK_STAGE##*/}/nyx/bin/nyxc18" -Q --chip=NYX18ZQ01 --blendr --output=intel b.c 2>&1)
check "--blendr status and messages" "1|2270" "$?|$(msgnums <<<"$out")"
check "--blendr leaves no file" "b.c" "$(echo *)"
cd "$tmp" || exit 1

e2e_summary nyxc18_project "nyxc18 project"
