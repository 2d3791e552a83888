#!/usr/bin/env bash
# Times quillon's ELF/DWARF dump beside readelf: a generated C file of 5,000
# functions (about 20,000 lines, each with locals and a line table) built
# with gcc as a 32-bit executable with DWARF 2, then dumped with
# quillon -d -v and with readelf -a and the info, abbreviation, line and
# frame dumps.  Each time is the best elapsed time of three runs; printed
# are both times and their ratio (goal: at most 2).  Run by hand, on a plain
# (not sanitizer) build:
#
#   bench/quillon_dump.sh [path/to/stage/nyx/bin]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-}
if [ -z "$bin" ]; then
  for p in "$here"/build*/stage/orvik/v*/nyx/bin; do
    [ -x "$p/quillon" ] && { bin=$p; break; }
  done
fi
[ -x "$bin/quillon" ] || { echo "no quillon found; give its directory" >&2; exit 2; }
bin=$(cd "$bin" && pwd)
for p in gcc readelf; do command -v "$p" >/dev/null || { echo "$p not found" >&2; exit 2; }; done
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/lib/timing.bash"
n=5000
{
  echo "struct pair { int a; short b; };"
  echo "int total;"
  for ((i = 0; i < n; i++)); do
    printf 'static int f%d(int x) {\n  int y = x * %d;\n  total += y;\n  return y + 1;\n}\n' "$i" "$i"
  done
  printf 'int main(void) {\n  int s = 0;\n'
  for ((i = 0; i < n; i += 50)); do printf '  s += f%d(s);\n' "$i"; done
  printf '  return s;\n}\n'
} >"$work/big.c"
(cd "$work" && gcc -m32 -gdwarf-2 -gstrict-dwarf -g3 -gpubnames -O0 -fno-asynchronous-unwind-tables -nostdlib -static \
  -Wl,-e,main -w big.c -o big.elf)
read -r tq _ < <(run "$bin/quillon" -d -v "$work/big.elf")
read -r tr _ < <(run readelf -a --debug-dump=info,abbrev,rawline,decodedline,frames "$work/big.elf")
printf 'big.c: %d lines, big.elf %d bytes\n' "$(wc -l <"$work/big.c")" "$(wc -c <"$work/big.elf")"
printf 'quillon -d -v: %6.3f s   readelf: %6.3f s   ratio %.2f (goal <= 2)\n' "$tq" "$tr" "$(echo "$tq / ($tr + 0.001)" | bc -l)"
