#!/usr/bin/env bash
# Times asnyx beside the host's GNU as on generated sources of the same
# size and shape: about 2,000 function psects with loops, skips, calls to
# earlier functions and data tables (NYX14 for asnyx, x86-64 for as), at
# 100,000 and 200,000 lines, and prints the times, the ratio and the peak
# memory of each, so that the growth of asnyx's memory can be seen.  Run by
# hand:
#
#   bench/asnyx_bench.sh [path/to/stage/nyx/bin] [lines] [macros]
#
# Without a path the first build*/stage tree with an asnyx in it is used;
# lines is the larger size (the smaller is half of it).  With "macros" the
# sources are macro-heavy instead: each function is made of calls of a
# macro with two arguments and a LOCAL label, a REPT and an IRP block, so
# that the expansions give the line counts (.macro, .rept and .irp for as).
# With "directives" the sources are directive-heavy (psect switches, EQU and
# SET, DB tables, function-information directives) and are timed beside the
# instruction-only source of the same size: the time per line of the two.
# Each size is also assembled with -A (assembly text) and -L (listing and
# relocatable listing), timed beside the plain object run.  With "optim" the
# optimizer (-O) is timed beside the plain run on the 2,000-psect source and
# on one psect of 20,000 instructions with 5,000 gotos (and their halves),
# with the optimizer's passes per psect.
# With "layout" the 2,000 psects call and jump into one another through
# LCALL and LJMP (far transfers that need page selections, some after a
# skip): the times at both sizes and their ratio, and, through the
# test-only asnyx_layoutstat, the layout rounds per psect and the share of
# the page-register use queries in the layout.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-}
lines=${2:-200000}
variant=${3:-plain}
if [ -z "$bin" ]; then
  for p in "$here"/build*/stage/orvik/v*/nyx/bin; do
    [ -x "$p/asnyx" ] && { bin=$p; break; }
  done
fi
[ -x "$bin/asnyx" ] || { echo "no asnyx found; give its directory" >&2; exit 2; }
[ "$variant" = directives ] || [ "$variant" = layout ] || [ "$variant" = optim ] || command -v as >/dev/null || { echo "as not found" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# gen LINES KIND FILE: KIND nyx14 or x86; 2,000 functions of LINES/2,000
# lines each (at least 20).
gen() {
  awk -v lines="$1" -v kind="$2" 'BEGIN {
    funcs = 2000
    per = int(lines / funcs); if (per < 20) per = 20
    loops = int((per - 8) / 10); if (loops < 1) loops = 1
    for (f = 0; f < funcs; f++) {
      if (kind == "nyx14") {
        printf "psect text%d,global,class=CODE,delta=2\nglobal _f%d\n_f%d:\n", f, f, f
        for (l = 0; l < loops; l++) {
          printf "\tmovlw %d\n\tmovwf 0x20\nL%d_%d:\n\tmovf 0x21,w\n\taddwf 0x22,f\n", (f + l) % 256, f, l
          printf "\tbtfsc 0x03,2\n\tgoto E%d_%d\n", f, l
          if (f > 0) printf "\tcall _f%d\n", (f * 7 + l) % f; else printf "\tnop\n"
          printf "\tdecfsz 0x20,f\n\tgoto L%d_%d\nE%d_%d:\n", f, l, f, l
        }
        printf "\treturn\nT%d:\n\tretlw %d\n\tdb 1,2,3,%d\n", f, f % 256, f % 256
      } else {
        printf "\t.section .text.f%d,\"ax\",@progbits\n\t.globl f%d\nf%d:\n", f, f, f
        for (l = 0; l < loops; l++) {
          printf "\tmovl $%d, %%eax\n\tmovl %%eax, %%edx\n.L%d_%d:\n\tmovl %%ecx, %%eax\n\taddl %%eax, %%ebx\n", (f + l) % 256, f, l
          printf "\ttestl $4, %%esi\n\tjz .E%d_%d\n", f, l
          if (f > 0) printf "\tcall f%d\n", (f * 7 + l) % f; else printf "\tnop\n"
          printf "\tdecl %%edx\n\tjnz .L%d_%d\n.E%d_%d:\n", f, l, f, l
        }
        printf "\tret\n.T%d:\n\tmovl $%d, %%eax\n\t.byte 1,2,3,%d\n", f, f % 256, f % 256
      }
    }
    if (kind == "nyx14") print "\tend"
  }' >"$3"
}

# genmacro LINES KIND FILE: the macro-heavy sources; LINES counts the
# expanded lines.
genmacro() {
  awk -v lines="$1" -v kind="$2" 'BEGIN {
    funcs = 2000
    per = int(lines / funcs); if (per < 24) per = 24
    steps = int((per - 9) / 8); if (steps < 1) steps = 1
    if (kind == "nyx14") {
      print "step macro a,b\n local l\n movlw a\n movwf b\nl: movf b,w\n addwf 0x22,f\n btfsc 0x03,2\n goto l\n decfsz b,f\n goto l\n endm"
    } else {
      print ".macro step a, b\n\tmovl $\\a, %eax\n\tmovl %eax, \\b\n.Ls\\@:\tmovl \\b, %ecx\n\taddl %ecx, %ebx\n\ttestl $4, %esi\n\tjz .Ls\\@\n\tdecl \\b\n\tjnz .Ls\\@\n.endm"
    }
    for (f = 0; f < funcs; f++) {
      if (kind == "nyx14") {
        printf "psect text%d,global,class=CODE,delta=2\nglobal _f%d\n_f%d:\n", f, f, f
        for (l = 0; l < steps; l++) printf "\tstep %d,0x%x\n", (f + l) % 256, 32 + l % 16
        printf "\trept 4\n\tnop\n\tendm\n\tirp x,1,2,3\n\tmovlw x\n\tendm\n\treturn\n"
      } else {
        printf "\t.section .text.f%d,\"ax\",@progbits\n\t.globl f%d\nf%d:\n", f, f, f
        for (l = 0; l < steps; l++) printf "\tstep %d, %%edx\n", (f + l) % 256
        printf "\t.rept 4\n\tnop\n\t.endr\n\t.irp x,1,2,3\n\tmovl $\\x, %%eax\n\t.endr\n\tret\n"
      }
    }
    if (kind == "nyx14") print "\tend"
  }' >"$3"
}

# gendirectives LINES FILE: 2,000 functions, each a code psect and a data
# psect entered twice, with EQU and SET symbols, a DB table and the
# function-information directives of its calls and frame.
gendirectives() {
  awk -v lines="$1" 'BEGIN {
    funcs = 2000
    per = int(lines / funcs); if (per < 24) per = 24
    rounds = int((per - 5) / 19); if (rounds < 1) rounds = 1
    for (f = 0; f < funcs; f++) {
      printf "psect text%d,global,class=CODE,delta=2\nglobal _f%d\nsignat _f%d,4217\n_f%d:\n", f, f, f, f
      for (r = 0; r < rounds; r++) {
        printf "C%d_%d equ %d\nV%d set %d\n\tmovlw C%d_%d+V%d\n", f, r, (f + r) % 200, f, r, f, r, f
        printf "psect data%d,global,class=DATA,delta=1\n\tdb %d,%d,%d,%d\n\tdw 0x%x\n\tdb 1,2,3,4,5,6,7,8\n\tds 1\n", f, r, f % 256, 7, 9, f
        printf "psect text%d\n\tfncall _f%d,_f%d\n\tfnsize _f%d,%d,%d\n\tfnarg _f%d,_a%d\n", f, f, (f * 7 + r) % funcs, f, r + 2, r + 1, f, r
        printf "\tmovwf 0x20\n\taddwf 0x21,f\n\tbtfsc 0x03,2\n\tnop\n\tfnroot _f%d\n\tfnaddr _f%d\n\tglobal _a%d\n", f, f, r
      }
      printf "\treturn\n"
    }
    print "\tend"
  }' >"$2"
}

# genlayout LINES FILE: 2,000 function psects whose loops call earlier
# functions through LCALL, jump into them through LJMP (after a skip, too)
# and jump within themselves.
genlayout() {
  awk -v lines="$1" 'BEGIN {
    funcs = 2000
    per = int(lines / funcs); if (per < 16) per = 16
    loops = int((per - 4) / 8); if (loops < 1) loops = 1
    for (f = 0; f < funcs; f++) {
      printf "psect text%d,global,class=CODE,delta=2\nglobal _f%d\n_f%d:\n", f, f, f
      for (l = 0; l < loops; l++) {
        g = f > 0 ? (f * 7 + l) % f : 0
        printf "L%d_%d:\n\tmovlw %d\n\tmovwf 0x20\n\tlcall _f%d\n", f, l, (f + l) % 256, g
        printf "\tbtfsc 0x03,2\n\tljmp _f%d\n\tdecfsz 0x20,f\n\tljmp L%d_%d\n", g, f, l
      }
      printf "\treturn\n"
    }
    print "\tend"
  }' >"$2"
}

. "$(dirname "$0")/lib/timing.bash"

# genone GOTOS FILE: one psect of 4 * GOTOS instructions; each block, under
# a global label, loads W and a register and ends in a goto to one of 64
# targets, so that many runs end alike and tail merging has work.
genone() {
  awk -v gotos="$1" 'BEGIN {
    printf "psect text0,global,class=CODE,delta=2\n"
    for (b = 0; b < gotos; b++) {
      printf "global B%d\nB%d:\n\tmovf 0x%x,w\n\taddwf 0x22,f\n\tmovlw %d\n\tgoto T%d\n", b, b, 32 + b % 8, b % 5, b % 64
    }
    for (t = 0; t < 64; t++) printf "T%d:\n\tmovwf 0x21\n\treturn\n", t
    print "\tend"
  }' >"$2"
}

# optrun NAME FILE: the plain and the -O run of FILE, their ratio, and the
# optimizer passes per psect (from the developer trace).
optrun() {
  read -r pt pm < <(run "$bin/asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled "-O$work/p.obj" "$2")
  read -r ot om < <(run "$bin/asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled -O "-O$work/o.obj" "$2")
  (cd "$work" && rm -f asnyx-*.out && "$bin/asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled --zeldebug=on -O -Ot.obj "$2" >/dev/null 2>&1)
  local passes
  passes=$(cat "$work"/asnyx-*.out 2>/dev/null | sed -n 's/.*optimizer: \([0-9]*\) psects, \([0-9]*\) passes.*/\1 \2/p' | tail -1)
  printf '%s: %7d lines  plain %6.2f s  -O %6.2f s %8d KiB peak' "$1" "$(wc -l <"$2")" "$pt" "$ot" "$om"
  awk -v a="$ot" -v p="$pt" -v pp="$passes" 'BEGIN { split(pp, x, " ")
    if (p > 0) printf "  (%.2f of plain)", a / p
    if (x[1] > 0) printf "  %.2f passes per psect", x[2] / x[1]
    print "" }'
  echo "$ot" >"$work/last"
}

if [ "$variant" = optim ]; then
  gen $((lines / 2)) nyx14 "$work/h.as"
  gen "$lines" nyx14 "$work/f.as"
  optrun "2,000 psects, half" "$work/h.as"
  h=$(cat "$work/last")
  optrun "2,000 psects      " "$work/f.as"
  awk -v a="$(cat "$work/last")" -v b="$h" 'BEGIN { if (b > 0) printf "  -O growth at twice the lines: %.2f\n", a / b }'
  genone 2500 "$work/oh.as"
  genone 5000 "$work/of.as"
  optrun "one psect, 2,500 gotos" "$work/oh.as"
  h=$(cat "$work/last")
  optrun "one psect, 5,000 gotos" "$work/of.as"
  awk -v a="$(cat "$work/last")" -v b="$h" 'BEGIN { if (b > 0) printf "  -O growth at twice the gotos: %.2f\n", a / b }'
  exit 0
fi

if [ "$variant" = layout ]; then
  for n in $((lines / 2)) "$lines"; do
    genlayout "$n" "$work/l$n.as"
    read -r t m < <(run "$bin/asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled "-O$work/l$n.obj" "$work/l$n.as")
    printf 'layout: %7d lines %6.2f s %8d KiB peak\n' "$(wc -l <"$work/l$n.as")" "$t" "$m"
    eval "t$n=$t l$n=$(wc -l <"$work/l$n.as")"
    if [ -x "$bin/asnyx_layoutstat" ]; then
      printf '  '
      "$bin/asnyx_layoutstat" NYX14ZQ01 "$work/l$n.as"
      printf '  -O: '
      "$bin/asnyx_layoutstat" NYX14ZQ01 "$work/l$n.as" -O
    fi
  done
  half=$((lines / 2))
  awk -v a="$(eval echo "\$t$half")" -v b="$(eval echo "\$t$lines")" \
    -v la="$(eval echo "\$l$half")" -v lb="$(eval echo "\$l$lines")" 'BEGIN { if (a > 0)
    printf "  growth: time %.2f times for %.2f times the lines (linear: at most 1.1 times the line ratio)\n", b / a, lb / la }'
  exit 0
fi

if [ "$variant" = directives ]; then
  gen "$lines" nyx14 "$work/plain.as"
  gendirectives "$lines" "$work/dir.as"
  read -r pt pm < <(run "$bin/asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled "-O$work/plain.obj" "$work/plain.as")
  read -r dt dm < <(run "$bin/asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled "-O$work/dir.obj" "$work/dir.as")
  pl=$(wc -l <"$work/plain.as") dl=$(wc -l <"$work/dir.as")
  printf 'instructions: %7d lines %6.2f s %8d KiB peak\n' "$pl" "$pt" "$pm"
  printf 'directives:   %7d lines %6.2f s %8d KiB peak\n' "$dl" "$dt" "$dm"
  awk -v a="$pt" -v b="$dt" -v pl="$pl" -v dl="$dl" 'BEGIN { if (a > 0 && pl > 0) {
    printf "  per line: %.2f us and %.2f us, ratio %.2f (directives / instructions)\n", a * 1e6 / pl, b * 1e6 / dl, (b / dl) / (a / pl) } }'
  exit 0
fi

for n in $((lines / 2)) "$lines"; do
  if [ "$variant" = macros ]; then
    genmacro "$n" nyx14 "$work/n$n.as"
    genmacro "$n" x86 "$work/x$n.s"
  else
    gen "$n" nyx14 "$work/n$n.as"
    gen "$n" x86 "$work/x$n.s"
  fi
  read -r at am < <(run "$bin/asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled "-O$work/n$n.obj" "$work/n$n.as")
  read -r gt gm < <(run as -o "$work/x$n.o" "$work/x$n.s")
  echo "$(wc -l <"$work/n$n.as") lines (NYX14), $(wc -l <"$work/x$n.s") lines (x86-64), $variant:"
  printf '  asnyx:  %6.2f s  %8d KiB peak\n' "$at" "$am"
  printf '  as:     %6.2f s  %8d KiB peak\n' "$gt" "$gm"
  awk -v a="$at" -v g="$gt" 'BEGIN { if (g > 0) printf "  ratio:  %.2f (asnyx / as)\n", a / g }'
  for o in -A -L; do
    read -r ot om < <(run "$bin/asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled "$o" "-O$work/o$n.out" "$work/n$n.as")
    printf '  asnyx %s: %6.2f s  %8d KiB peak' "$o" "$ot" "$om"
    awk -v a="$ot" -v p="$at" 'BEGIN { if (p > 0) printf "  (%.2f of the object run)", a / p }'
    echo
  done
done
