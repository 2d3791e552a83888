#!/usr/bin/env bash
# Nested interrupts with floating-point work on the simulator: the
# low-priority function works a float expression through the runtime
# routines while high-priority requests arrive inside it at chosen cycles;
# the high-priority function does float work of its own (comparisons,
# which reach no product, and a 4-byte integer product).  Under the
# software-stack models a reentrant routine copies between stack places
# through PRODL, so an interrupt function must save PRODL whenever a
# routine it reaches does that: one that did not left its own byte in the
# copy the low-priority function was making.  Every run must leave the
# values a run without the nested requests leaves; each program runs
# plain and after asnyx18 -O.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup

head='volatile unsigned char INTCON @ 0xFD0;\nvolatile unsigned char RCON @ 0xF6F;\nfloat f0 = 1.5, f1 = 2, f2 = 4, fl, g1 = 3, g2 = 0.5, fh;\nlong la = 100000, lb = -3, lh;\nunsigned char nlo, nhi;\n'
lo='void __interrupt(low_priority) lo(void) { fl = f1 * f2 + f0 / f1; nlo++; INTCON &= 0xFB; }\n'
main='void main(void) { RCON = 0x80; INTCON = 0xC0; while (nlo == 0) continue; INTCON = 0; asm("sleep"); }\n'
# fh takes the greater of g1 and g2 twice over, by > and by >=.
cmp='void __interrupt(high_priority) hi(void) { if (g1 > g2) fh = g1; else fh = g2; if (g2 >= fh) fh = g2; nhi++; INTCON &= 0xFD; }\n'
lmul='void __interrupt(high_priority) hi(void) { lh = la * lb; nhi++; INTCON &= 0xFD; }\n'
dumps='--dump=_fl:3 --dump=_fh:3 --dump=_lh:4 --dump=_nlo:1'
fl='_fl = 00 0c 41'

# Each case: name | high-priority function | the high-priority requests,
# one run each (cycles spread over the low-priority function's run, each
# inside a copy through PRODL in the code as generated when the case was
# written; the low-priority request comes at 300) | fh and lh as left.
cases=(
  "cmp|$cmp|489 1532 5571 7251 10597 13887|_fh = 00 40 40|_lh = 00 00 00 00"
  "lmul|$lmul|489 1532 5571 7251 10597 13887|_fh = 00 00 00|_lh = 20 6c fb ff"
)
c_libs="$ORVIK_STAGE/nyx/lib/c90/nyx18-intlib-mrb-d24-f24-sz.lpp"
c_quiet=1262
# Under the compiled and the hybrid model the routines' per-level copies
# and their static frames do not fit this device (1358): the program runs
# under the reentrant model only.
for model in reentrant; do
  for c in "${cases[@]}"; do
    IFS='|' read -r name hi reqs _ <<<"$c"
    want=${c#*|*|*|}
    for at in $reqs; do
      c_run NYX18ZQT1 "$name-$model" "$head$hi$lo$main" "--stack=$model" --- $dumps --irq=300:low --irq=$at:high
      got=$(printf '%s\n' "$c_out" | grep '^_' | paste -sd '|')
      check "$name, high at $at ($model)" "0|$fl|$want|_nlo = 01" "$st|$got" || printf '%s\n' "$c_out"
    done
  done
done

e2e_summary nyx18_wrongcode16 "nested interrupt runs"
