#!/usr/bin/env bash
# Times asnyx18 beside the host's GNU as on generated sources of the same
# size and shape: 2,000 function psects with local labels, conditional and
# unconditional branches, calls to earlier functions, a macro with a LOCAL
# label used in every function, and data (NYX18 for asnyx18, x86-64 for as),
# at 50,000 and 200,000 lines.  Each run is the median user CPU time of
# seven; printed are both times and their ratio, both peak memories (and
# the growth of asnyx18's between the two sizes), and the most walks
# size_psect needed for one psect (from the developer trace).  The goals:
# at most twice as's time, memory growing linearly, at most 3 walks.  The
# same sources are then assembled with -O: printed are its time, its ratio
# to the plain run, and its growth between the two sizes (goals: within 5
# times the plain run, at most 4.5 times for 4 times the lines).
# Run by hand, on a plain (not sanitizer) build:
#
#   bench/asnyx18_bench.sh [path/to/stage/nyx/bin] [lines]
#
# Without a path the first build*/stage tree with an asnyx18 in it is used;
# lines is the larger size (the smaller is a quarter of it).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-}
lines=${2:-200000}
if [ -z "$bin" ]; then
  for p in "$here"/build*/stage/orvik/v*/nyx/bin; do
    [ -x "$p/asnyx18" ] && { bin=$p; break; }
  done
fi
[ -x "$bin/asnyx18" ] || { echo "no asnyx18 found; give its directory" >&2; exit 2; }
bin=$(cd "$bin" && pwd)
command -v as >/dev/null || { echo "as not found" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/lib/timing.bash"

# gen LINES KIND FILE: KIND nyx18 or x86; 2,000 functions, about LINES
# lines in all (at least 19 per function).
gen() {
  awk -v lines="$1" -v kind="$2" 'BEGIN {
    # 8 lines of each function and 11 of each loop, the loops spread over
    # the functions so that the whole comes to about LINES.
    funcs = 2000
    total = int((lines - 8 * funcs) / 11); if (total < funcs) total = funcs
    if (kind == "nyx18") {
      print "step macro val,reg\n local l\n movlw val\n movwf reg,c\nl: decfsz reg,f,c\n bra l\n endm"
    } else {
      print ".macro step a, r\n\tmovl $\\a, \\r\n.Ls\\@:\tdecl \\r\n\tjnz .Ls\\@\n.endm"
    }
    for (f = 0; f < funcs; f++) {
      loops = int((f + 1) * total / funcs) - int(f * total / funcs)
      if (kind == "nyx18") {
        printf "psect text%d,global,class=CODE,reloc=2\nglobal _f%d\n_f%d:\n", f, f, f
        for (l = 0; l < loops; l++) {
          printf "L%d_%d:\n\tmovlw %d\n\tmovwf 0x20,c\n\tmovf 0x21,w,c\n\taddwf 0x22,f,c\n", f, l, (f + l) % 256
          printf "\tbtfsc 0xFD8,2,c\n\tbz E%d_%d\n", f, l
          if (f > 0) printf "\tcall _f%d\n", (f * 7 + l) % f; else printf "\tnop\n"
          printf "\tstep %d,0x%x\n\tgoto L%d_%d\nE%d_%d:\n", (f + l) % 256, 32 + l % 16, f, l, f, l
        }
        printf "\treturn\nT%d:\n\tretlw %d\n\tdb 1,2,3,%d\n\tdw 0x%x\n", f, f % 256, f % 256, f
      } else {
        printf "\t.section .text.f%d,\"ax\",@progbits\n\t.globl f%d\nf%d:\n", f, f, f
        for (l = 0; l < loops; l++) {
          printf ".L%d_%d:\n\tmovl $%d, %%eax\n\tmovl %%eax, %%edx\n\tmovl %%ecx, %%eax\n\taddl %%eax, %%ebx\n", f, l, (f + l) % 256
          printf "\ttestl $4, %%esi\n\tjz .E%d_%d\n", f, l
          if (f > 0) printf "\tcall f%d\n", (f * 7 + l) % f; else printf "\tnop\n"
          printf "\tstep %d, %%edx\n\tjmp .L%d_%d\n.E%d_%d:\n", (f + l) % 256, f, l, f, l
        }
        printf "\tret\n.T%d:\n\tmovl $%d, %%eax\n\t.byte 1,2,3,%d\n\t.word 0x%x\n", f, f % 256, f % 256, f
      }
    }
    if (kind == "nyx18") print "\tend"
  }' >"$3"
}

small=$((lines / 4))
for n in "$small" "$lines"; do
  gen "$n" nyx18 "$work/n$n.as"
  gen "$n" x86 "$work/x$n.s"
  read -r nt nm < <(run_median "$bin/asnyx18" -mcpu=NYX18ZQT1 --cfgdata=disabled "-O$work/n$n.obj" "$work/n$n.as")
  read -r xt xm < <(run_median as -o "$work/x$n.o" "$work/x$n.s")
  (cd "$work" && rm -f asnyx18-*.out &&
    "$bin/asnyx18" -mcpu=NYX18ZQT1 --cfgdata=disabled --zeldebug=on "-O$work/t.obj" "$work/n$n.as" >/dev/null 2>&1 || true)
  walks=$(cat "$work"/asnyx18-*.out 2>/dev/null | sed -n 's/.*size_psect: at most \([0-9]*\) walks.*/\1/p' | tail -1)
  printf '%7d lines: asnyx18 %6.2f s %8d KiB peak  as %6.2f s %8d KiB peak' "$(wc -l <"$work/n$n.as")" "$nt" "$nm" "$xt" "$xm"
  awk -v a="$nt" -v b="$xt" -v w="${walks:-?}" 'BEGIN { if (b > 0) printf "  ratio %.2f", a / b; printf "  most walks %s\n", w }'
  echo "$nm" >"$work/mem$n"
  read -r ot om < <(run_median "$bin/asnyx18" -mcpu=NYX18ZQT1 --cfgdata=disabled -O "-O$work/o$n.obj" "$work/n$n.as")
  printf '%7s        asnyx18 -O %6.2f s %8d KiB peak' "" "$ot" "$om"
  awk -v a="$ot" -v b="$nt" 'BEGIN { if (b > 0) printf "  -O / plain %.2f", a / b; printf "\n" }'
  echo "$ot" >"$work/opt$n"
done
awk -v a="$(cat "$work/opt$lines")" -v b="$(cat "$work/opt$small")" -v k=$((lines / small)) \
  'BEGIN { if (b > 0) printf "asnyx18 -O time at %d times the lines: %.2f times\n", k, a / b }'
awk -v a="$(cat "$work/mem$lines")" -v b="$(cat "$work/mem$small")" -v k=$((lines / small)) \
  'BEGIN { if (b > 0) printf "asnyx18 peak memory at %d times the lines: %.2f times\n", k, a / b }'
