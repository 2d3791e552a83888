#!/usr/bin/env bash
# Times quillon writing the Corvane COFF file and the symbol file of a
# large link (bench/lib/quillongen.bash at full size: 100,000 symbols,
# 1,000,000 line entries, the image over all the code), with the peak memory of each, beside objcopy
# turning an ELF32 object of as many symbols, with the same names (written
# by the host's as --32 from a generated .s), into PE/COFF: the host's COFF
# symbol and string tables.  Goal: quillon at most three times objcopy's
# time.  The ihex run shows what reading the inputs costs alone.  Run by hand on a plain build:
#
#   bench/quillon_coff.sh [path/to/stage/nyx/bin]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-}
if [ -z "$bin" ]; then
  for p in "$here"/build/stage/orvik/v*/nyx/bin "$here"/build*/stage/orvik/v*/nyx/bin; do
    [ -x "$p/quillon" ] && { bin=$p; break; }
  done
fi
[ -x "$bin/quillon" ] || { echo "no quillon found; give its directory" >&2; exit 2; }
bin=$(cd "$bin" && pwd)
for t in /usr/bin/time as objcopy srec_cat; do
  command -v "$t" >/dev/null || { echo "$t not found" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/lib/timing.bash"
. "$(dirname "$0")/lib/quillongen.bash"

d="$work/in"
gen "$d" 4 full
awk 'BEGIN { print ".data"; for (s = 0; s < 100000; s++) printf ".globl _s%d\n_s%d: .byte 0\n", s, s }' >"$d/syms.s"
as --32 -o "$d/syms.o" "$d/syms.s"
q=("$bin/quillon" -a -m -k -PNYX18ZQ01,18A1,NYX18 --code-spaces=0 --data-spaces=1 in.hex p.qdb)
printf '%-28s %10s %10s\n' what seconds KiB
read -r tc mc < <(cd "$d" && run "${q[@]}" -o ccoff out)
printf '%-28s %10s %10s\n' "quillon -o ccoff" "$tc" "$mc"
read -r ts ms < <(cd "$d" && run "${q[@]}" -o mirabel out)
printf '%-28s %10s %10s\n' "quillon -o mirabel" "$ts" "$ms"
read -r ti mi < <(cd "$d" && run "${q[@]}" -o ihex out)
printf '%-28s %10s %10s\n' "quillon -o ihex (the reading)" "$ti" "$mi"
read -r to mo < <(run objcopy -I elf32-i386 -O pe-i386 "$d/syms.o" "$d/syms.obj")
printf '%-28s %10s %10s\n' "objcopy elf32 -> pe-i386" "$to" "$mo"
awk -v c="$tc" -v s="$ts" -v i="$ti" -v o="$to" 'BEGIN {
  if (o <= 0) o = 0.01
  printf "ccoff / objcopy: %.1f; beyond the reading: ccoff %.2fs (%.1f), mirabel %.2fs (%.1f)\n", c / o, c - i, (c - i) / o, s - i, (s - i) / o
}'
