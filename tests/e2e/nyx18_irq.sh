#!/usr/bin/env bash
# Interrupt functions run: main loops over its own variables (a 16-bit sum
# among them, whose carry an unsaved STATUS or scratch byte would lose)
# while the simulator raises interrupt requests; the interrupt functions
# count, add up their counts and clear their source's flag.  The dump must
# show every count and main's values as a run without interrupts leaves
# them.  Each program runs plain and after asnyx18 -O, under the compiled
# and the reentrant stack models: the fixed vectors of NYX18ZQT1 (high
# priority alone, a function that both levels call, both priorities with a
# high request nested in a low one, the shadow-refresh errata, the
# variables in other banks than the interrupt functions' own, the
# functions in sections of their own) and the
# vector table of NYX18ZQ03.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup

sfrs='volatile unsigned char INTCON @ 0xFD0;\nvolatile unsigned char RCON @ 0xF6F;\nvolatile unsigned char PIR1 @ 0xF6C;\n'
vars='unsigned char a, b, i, nhi, nlo;\nunsigned int sum, hsum, lsum;\n'
# The same objects at fixed places, main's in bank 1 and the interrupt
# functions' in bank 2, set by main before it enables the interrupts.
banked='unsigned char a @ 0x150; unsigned char b @ 0x151; unsigned char i @ 0x152; unsigned int sum @ 0x154;
unsigned char nhi @ 0x250; unsigned char nlo @ 0x251; unsigned int hsum @ 0x252; unsigned int lsum @ 0x254;\n'
zero='a = 0; b = 0; sum = 0; nhi = 0; nlo = 0; hsum = 0; lsum = 0;'
banked=${banked//$'\n'/}
# main's loop: a goes up by 3, b takes a in by xor, sum adds a up.
loop='for (i = 0; i < 100; i++) { a = a + 3; b = b ^ a; sum = sum + a; }'
mainvals='_a = 2c|_b = c0|_sum = 2e 2c'
dumps='--dump=_a:1 --dump=_b:1 --dump=_sum:2 --dump=_nhi:1 --dump=_nlo:1 --dump=_hsum:2 --dump=_lsum:2'
hi='void __interrupt(high_priority) hi(void) { nhi++; hsum = hsum + nhi; INTCON &= 0xFD; }\n'
# The low-priority function has a local of its own.
lo='void __interrupt(low_priority) lo(void) { unsigned char t; t = nlo; nlo = t + 1; lsum = lsum + nlo; INTCON &= 0xFB; }\n'
tabhi='void __interrupt(irq(TMR0), high_priority) hi(void) { nhi++; hsum = hsum + nhi; PIR1 &= 0xFE; }\n'
tablo='void __interrupt(irq(INT0), low_priority) lo(void) { nlo++; lsum = lsum + nlo; PIR1 &= 0xFD; }\n'
# Both functions in sections of their own: each fixed vector jumps into its
# section, where the function's code lies.
sechi="__section(\"hisec\") $hi"
seclo="__section(\"losec\") $lo"
one="void main(void) { INTCON = 0x80; $loop INTCON = 0; }"
two="void main(void) { RCON = 0x80; INTCON = 0xC0; $loop INTCON = 0; }"
twoz="void main(void) { $zero RCON = 0x80; INTCON = 0xC0; $loop INTCON = 0; }"
# Requests of both levels: the second arrives inside the first one's
# function, the others at different points of main's loop (low-priority
# ones after a high-priority one too: a low-priority return must not take
# the registers the high-priority entry saved).
reqs='--irq=300:low --irq=310:high --irq=901:high --irq=1102:low --irq=1303:low --irq=1504:low --irq=1705:low --irq=1906:low'
counts='_nhi = 02|_nlo = 06|_hsum = 03 00|_lsum = 15 00'

# A function that main and the interrupt function both call (each level
# has its own copy): g counts main's 100 calls and the 3 interrupts' calls.
shared='unsigned char g;\nvoid h(void) { g = g + 1; }\nvoid __interrupt(high_priority) hi(void) { nhi++; hsum = hsum + nhi; h(); }\n'
hcall='void main(void) { INTCON = 0x80; for (i = 0; i < 100; i++) { a = a + 3; b = b ^ a; sum = sum + a; h(); } INTCON = 0; }'

# Each case: name | device | code generator options | C text | simulator
# requests and options | the counts.  -Perrata=0x4003 makes the
# high-priority vector refresh the shadow registers by a call (and pop the
# call's address) and pads every return with an errata word.
cases=(
  "high|NYX18ZQT1||$vars$hi$one|--irq=300:high --irq=901:high --irq=1502:high|_nhi = 03|_nlo = 00|_hsum = 06 00|_lsum = 00 00"
  "shared|NYX18ZQT1||$vars$shared$hcall|--irq=300:high --irq=901:high --irq=1502:high --dump=_g:1|_nhi = 03|_nlo = 00|_hsum = 06 00|_lsum = 00 00|_g = 67"
  "levels|NYX18ZQT1||$vars$hi$lo$two|$reqs|$counts"
  "refresh|NYX18ZQT1|-Perrata=0x4003|$vars$hi$lo$two|$reqs|$counts"
  "sections|NYX18ZQT1||$vars$sechi$seclo$two|$reqs|$counts"
  "banks|NYX18ZQT1||$banked$hi$lo$twoz|$reqs|$counts"
  "table|NYX18ZQ03|--ivtinit=default|$vars$tabhi$tablo$two|$(sed 's/low/&:INT0/g; s/high/&:TMR0/g' <<<"$reqs")|$counts"
)
# The registers are declared in the program itself, outside the RAM
# spaces: 1262.  The table device's sources reach the front end as the
# driver passes them.
c_quiet=1262
for model in compiled reentrant; do
  for c in "${cases[@]}"; do
    IFS='|' read -r name dev copts text irqs _ <<<"$c"
    want=${c#*|*|*|*|*|}
    c_parnopts=""
    [ "$dev" = NYX18ZQ03 ] && c_parnopts="--irq=8,INT0 --irq=31,TMR0 --ivtbase=8"
    # shellcheck disable=SC2086
    c_run "$dev" "$name-$model" "$sfrs$text" "--stack=$model" $copts --- $dumps $irqs
    got=$(printf '%s\n' "$c_out" | grep '^_' | paste -sd '|')
    check "$name ($model)" "0|$mainvals|$want" "$st|$got" || printf '%s\n' "$c_out"
    # Each function of a section has its code there and its fixed vector
    # only jumps to it.
    if [ "$name" = sections ]; then
      got=$(grep -E $'^psect\t(hisec|losec|intcode|intcodelo)(,|$)|^\tgoto\t_(hi|lo)$' \
        "$tmp/c_$name-$model/$name-$model.as" | sed 's/,.*//' | paste -sd '|')
      check "section psects ($model)" $'psect\tlosec|psect\tintcodelo|\tgoto\t_lo|psect\tlosec|psect\thisec|psect\tintcode|\tgoto\t_hi|psect\thisec' "$got"
    fi
  done
done

e2e_summary nyx18_irq "interrupt runs"
