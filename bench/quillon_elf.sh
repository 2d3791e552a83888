#!/usr/bin/env bash
# Times quillon writing the ELF/DWARF file of a large link
# (bench/lib/quillongen.bash at full size: 200 modules, 100,000 symbols,
# 1,000,000 line entries, the image over all the code) with the driver's
# options, its peak memory and the size of each DWARF section; beside it
# the host's as --32 on a generated .s with the same global symbols and one
# .file and 1,000,000 .loc lines (a symbol table and a line program too).
# The -o ihex run shows what reading the inputs costs alone.
# Goal: at most three times as's time and memory.  Run by hand on a plain build:
#
#   bench/quillon_elf.sh [path/to/stage/nyx/bin]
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
for t in /usr/bin/time as readelf srec_cat; do
  command -v "$t" >/dev/null || { echo "$t not found" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/lib/timing.bash"
. "$(dirname "$0")/lib/quillongen.bash"

d="$work/in"
gen "$d" 4 full
awk 'BEGIN {
  print ".text"
  for (m = 0; m < 200; m++) {
    printf ".file %d \"m%d.c\"\n", m + 1, m
    for (i = 0; i < 5000; i++) printf ".loc %d %d\nnop; nop\n", m + 1, i + 1
  }
  print ".data"
  for (s = 0; s < 100000; s++) printf ".globl _s%d\n_s%d: .byte 0\n", s, s
}' >"$d/syms.s"
q=("$bin/quillon" --dwarf-addr-size=3 -m -PNYX18ZQ01,NYX18 --dwarf-use-ranges=auto --dwarf-use-loclists=always
  --code-spaces=0 --data-spaces=1 --code-delta=1 in.hex p.qdb)
printf '%-28s %10s %10s\n' what seconds KiB
read -r te me < <(cd "$d" && run "${q[@]}" -o elf out)
printf '%-28s %10s %10s\n' "quillon -o elf" "$te" "$me"
read -r ti mi < <(cd "$d" && run "${q[@]}" -o ihex out)
printf '%-28s %10s %10s\n' "quillon -o ihex (the reading)" "$ti" "$mi"
read -r ta ma < <(run as --32 -o "$d/syms.o" "$d/syms.s")
printf '%-28s %10s %10s\n' "as --32" "$ta" "$ma"
(cd "$d" && "${q[@]}" -o elf out >/dev/null 2>&1)
echo "DWARF sections (bytes):"
readelf -S -W "$d/out.elf" | sed -n 's/^ *\[ *[0-9]*\] \(\.debug_[a-z]*\) .*/\1/p' | while read -r s; do
  printf '  %-18s %10d\n' "$s" "$((16#$(readelf -S -W "$d/out.elf" | awk -v n="$s" '{sub(/^ *\[ *[0-9]+\] /, "")} $1 == n {print $5}')))"
done
awk -v e="$te" -v a="$ta" -v me="$me" -v ma="$ma" 'BEGIN {
  if (a <= 0) a = 0.01
  printf "elf / as: time %.1f, memory %.1f\n", e / a, me / ma
}'
