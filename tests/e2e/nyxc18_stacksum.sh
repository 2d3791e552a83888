#!/usr/bin/env bash
# The data stack line of nyxc18's memory summary.  A program with reentrant
# functions reserves the whole stack range the final link chose (the start-
# up module's stacklo..stackhi, all of it declared in the stack psect), so
# the line gives that range as used and as capacity, in bytes, whatever the
# frames need; a global array makes the range smaller and the line follows.
# A hybrid build without reentrant functions declares no stack bytes; a
# compiled one hides the line and its other lines stay as they were.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
bin=$ORVIK_STAGE/nyx/bin
for p in preq parn cgnyx18 asnyx18 linkra romgen mergix nyxc18; do
  [ -x "$bin/$p" ] || { echo "SKIP: $p is not staged"; exit 0; }
done
cd "$tmp" || exit 1

# hexline USED TOTAL: the summary's stack line for those byte counts.
hexline() {
  printf '    %-20.20s used %5lXh (%6ld) of %5lXh %-7.7s (%5.1f%%)' "Data stack space" "$1" "$1" "$2" bytes \
    "$(awk -v u="$1" -v t="$2" 'BEGIN { printf "%.1f", t ? u * 100 / t : 0 }')"
}

tiny='void main(void) { for (;;) ; }'
frame='volatile unsigned char o;\nvoid f(unsigned char k) { unsigned char b[20]; unsigned char i;\n  for (i = 0; i < 20; i++) b[i] = i + k;\n  o = b[k]; }\nvoid main(void) { f(3); for (;;) ; }'
big="unsigned char big[0x300];\nvoid main(void) { big[5] = 1; for (;;) ; }"
# Each case: name | chip | stack model | C text | what the stack line is:
# "all" (the whole range used), "none" (0 of the range) or "hidden".
cases=(
  "tiny|NYX18ZQT1|reentrant|$tiny|all"
  "frame|NYX18ZQT1|reentrant|$frame|all"
  "global|NYX18ZQT1|reentrant|$big|all"
  "zq01|NYX18ZQ01|reentrant|$frame|all"
  "hybrid|NYX18ZQT1|hybrid|$tiny|none"
  "compiled|NYX18ZQT1|compiled|$frame|hidden"
)
declare -A range
for c in "${cases[@]}"; do
  IFS='|' read -r name chip model text want <<<"$c"
  mkdir -p "$name" && printf '%b\n' "$text" >"$name/m.c"
  out=$(cd "$name" && timeout 120 "$bin/nyxc18" --chip="$chip" --stack="$model" --runtime=+keep --output=intel m.c 2>&1)
  check "$name status" "0" "$?" || { echo "$out"; continue; }
  got=$(grep '^    Data stack space ' <<<"$out")
  lo=$(sed -n 's/^[[:space:]]*stacklo[[:space:]]*equ[[:space:]]*0\([0-9A-F]*\)h$/\1/p' "$name"/m.startup.as)
  hi=$(sed -n 's/^[[:space:]]*stackhi[[:space:]]*equ[[:space:]]*0\([0-9A-F]*\)h$/\1/p' "$name"/m.startup.as)
  size=0; [ -n "$hi" ] && [ -n "$lo" ] && size=$((16#$hi - 16#$lo + 1))
  range[$name]=$size
  case $want in
    all) check "$name stack line" "$(hexline "$size" "$size")" "$got"
         check "$name stack psect" "$size" "$(sed -n 's/^ds \([0-9]*\)$/\1/p' "$name"/m.startup.as | paste -sd+ | bc)" ;;
    none) check "$name stack line" "$(hexline 0 "$size")" "$got" ;;
    hidden) check "$name stack line" "" "$got" ;;
  esac
  [ "$want" = hidden ] || [ "$size" -gt 100 ] || fail "$name: stack range of $size bytes"
done
[ "${range[global]:-0}" -lt "${range[tiny]:-0}" ] || fail "the global array left the stack range at ${range[global]:-?} bytes"

# The compiled build's summary, line by line.
check "compiled summary" 'Memory Summary:
    Program space        used    4Eh (    78) of 10000h bytes   (  0.1%)
    Data space           used    1Fh (    31) of   F00h bytes   (  0.8%)
    Configuration bits   used     0h (     0) of     7h words   (  0.0%)
    ID Location space    used     0h (     0) of     8h bytes   (  0.0%)' \
  "$(cd compiled && "$bin/nyxc18" --chip=NYX18ZQT1 --output=intel m.c 2>&1 | sed -n '/^Memory Summary:/,/^$/p' | sed '/^$/d')"

e2e_summary nyxc18_stacksum "stack summary"
