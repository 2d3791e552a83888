#!/usr/bin/env bash
# Cycles per call of the NYX18 runtime routines on the simulator: the
# 16-bit multiply, the 32-bit divides, the floating add, multiply and
# divide of both formats and the negation (a call's least cost), each called by a program that nyxc18 builds
# against the staged runtime library (NYX18ZQ01, --opt=space and
# --opt=speed).  A call is the statement r = f(x, y) on volatile operands,
# its argument and result moves included: the cycles between a port write
# before it and one after it, less those of two writes in a row.  Each
# routine runs on a few operand pairs; the table shows the fewest and
# the most cycles.  A routine the runtime headers do not declare, or that
# the code generator cannot compile yet, is skipped with a note.
# Run by hand:
#
#   bench/rt_nyx18.sh [path/to/stage/nyx/bin]
#
# Without a path the plain build's stage tree is used, else the first
# build*/stage tree with nyxc18 in it.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-}
if [ -z "$bin" ]; then
  for p in "$here"/build/stage/orvik/v*/nyx/bin "$here"/build*/stage/orvik/v*/nyx/bin; do
    [ -x "$p/nyxc18" ] && { bin=$p; break; }
  done
fi
[ -x "$bin/nyxc18" ] && [ -x "$bin/nyx18sim" ] || { echo "no nyxc18 and nyx18sim found; give their directory" >&2; exit 2; }
bin=$(cd "$bin" && pwd)
rt=${bin%/bin}/sources/nyx18/rt
[ -d "$rt" ] || { echo "no runtime sources in $rt" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# routine | C type of x, y and r | operands, blank-separated: "x,y" for a
# binary routine, "x" for a unary one
routines=(
  "__wmul|unsigned int|3,5 255,255 0xFFFF,0xFFFF"
  "__lldiv|unsigned long|100,7 0xFFFFFFFF,3 0x80000000,0xFFFF"
  "__aldiv|long|-100,7 0x7FFFFFFF,-3 -2147483647,65535"
  "__ftadd|__uint24|0x3F8000,0x400000 0x3FC000,0xBF8000 0x7F7FFF,0x3F8000"
  "__ftmul|__uint24|0x3F8000,0x400000 0x3FC000,0xBFA000 0x123456,0x654321"
  "__ftdiv|__uint24|0x3F8000,0x400000 0x3FC000,0xBFA000 0x123456,0x654321"
  "__fladd|unsigned long|0x3F800000,0x40000000 0x3FC00000,0xBF800000 0x12345678,0x3F800000"
  "__flmul|unsigned long|0x3F800000,0x40000000 0x3FC00000,0xBFA00000 0x12345678,0x65432100"
  "__fldiv|unsigned long|0x3F800000,0x40000000 0x3FC00000,0xBFA00000 0x12345678,0x65432100"
  "__flneg|unsigned long|0x3F800000 0x80000000"
)

# cycles OPT NAME TYPE X [Y]: the cycles of one call, or a note on stderr
# and status 1.
cycles() {
  local opt=$1 name=$2 type=$3 x=$4 y=${5:-} d=$work/$2-$opt-$4-${5:-}
  mkdir -p "$d"
  {
    for h in "$rt"/*.h; do echo "#include \"$h\""; done
    echo "volatile unsigned char LATA @ 0xF63;"
    echo "volatile $type x = $x, y = ${y:-0};"
    echo "$type r;"
    echo "void main(void) { LATA = 1; r = $name(x${y:+, y}); LATA = 2; LATA = 3; for (;;) ; }"
  } >"$d/b.c"
  if ! (cd "$d" && timeout 120 "$bin/nyxc18" --chip=NYX18ZQ01 --output=intel -q "--opt=$opt" b.c) >"$d/out" 2>&1; then
    echo "cannot be compiled yet ($(grep -v '(warning)' "$d/out" | grep -o '([0-9]*) .*' | grep -v '^(908)' | head -1))" >&2
    return 1
  fi
  "$bin/nyx18sim" -mcpu=NYX18ZQ01 --hex="$d/b.hex" --out=LATA --max-cycles=2000000 </dev/null 2>&1 |
    awk '/^LATA/ { t[$2] = substr($3, 2) } END { if (t["0x01"] == "" || t["0x03"] == "") exit 1; print (t["0x02"] - t["0x01"]) - (t["0x03"] - t["0x02"]) }' ||
    { echo "did not finish" >&2; return 1; }
}

printf '%-9s %-7s %8s %8s  %s\n' routine opt fewest most note
for entry in "${routines[@]}"; do
  IFS='|' read -r name type pairs <<<"$entry"
  if ! cat "$rt"/*.h | grep -q "[ *]$name("; then
    printf '%-9s %-7s %8s %8s  %s\n' "$name" - - - "skipped: not in the runtime sources yet"
    continue
  fi
  for opt in space speed; do
    lo="" hi="" note=""
    for pair in $pairs; do
      # shellcheck disable=SC2086
      if c=$(cycles "$opt" "$name" "$type" ${pair/,/ } 2>"$work/note"); then
        [ -z "$lo" ] || [ "$c" -lt "$lo" ] && lo=$c
        [ -z "$hi" ] || [ "$c" -gt "$hi" ] && hi=$c
      else
        note="skipped: $(cat "$work/note")"
        break
      fi
    done
    if [ -n "$note" ]; then
      printf '%-9s %-7s %8s %8s  %s\n' "$name" "$opt" - - "$note"
    else
      printf '%-9s %-7s %8s %8s\n' "$name" "$opt" "$lo" "$hi"
    fi
  done
done
