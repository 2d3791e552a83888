#!/usr/bin/env bash
# Cycles and code bytes of four NYX18 kernels, each built by nyxc18
# (NYX18ZQ01, --opt=space and --opt=speed) and run on nyx18sim:
#
#   crc16   CRC-16 (polynomial 0x1021, start 0xFFFF, bit by bit) over 64 bytes
#   wmul16  16 products of two 16-bit words into an array
#   bsort16 bubble sort of 16 bytes
#   ldiv32  one 32-bit unsigned division
#
# The kernel runs between two writes to LATA; its cycles are those between
# the writes, less the cycles of two writes in a row.  The result then goes
# to LATB byte by byte and is checked against the value worked out here,
# so a wrong result fails the script.  Code bytes are the program memory
# bytes of the HEX image (start-up and runtime routines included).
# Run by hand, on a plain (not sanitizer) build:
#
#   bench/nyx18_cycles.sh [path/to/stage/nyx/bin]
#
# Without a path the plain build's stage tree is used, else the first
# build*/stage tree with nyxc18 in it.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-}
if [ -z "$bin" ]; then
  for p in "$here"/build/stage/orvik/v*/nyx/bin "$here"/build*/stage/orvik/v*/nyx/bin; do
    case $p in *asan*) continue ;; esac
    [ -x "$p/nyxc18" ] && { bin=$p; break; }
  done
fi
[ -x "$bin/nyxc18" ] && [ -x "$bin/nyx18sim" ] || { echo "no nyxc18 and nyx18sim found; give their directory" >&2; exit 2; }
bin=$(cd "$bin" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ports='volatile unsigned char LATA @ 0xF63;
volatile unsigned char LATB @ 0xF64;'

# Each kernel: its C text (main writes LATA = 1 before the kernel and
# LATA = 2 after it, then the result to LATB) and the LATB bytes it must
# write, in hexadecimal.
crc_c="$ports
unsigned char buf[64];
unsigned int crc;
void main(void) {
  unsigned char i, b;
  for (i = 0; i < 64; i++) buf[i] = (unsigned char)(i * 37 + 11);
  LATA = 1;
  crc = 0xFFFF;
  for (i = 0; i < 64; i++) {
    crc ^= (unsigned int)buf[i] << 8;
    for (b = 0; b < 8; b++) {
      if (crc & 0x8000) crc = (crc << 1) ^ 0x1021;
      else crc <<= 1;
    }
  }
  LATA = 2; LATA = 3;
  LATB = (unsigned char)crc; LATB = (unsigned char)(crc >> 8);
  for (;;) ;
}"
crc_want=$(c=65535
  for ((i = 0; i < 64; i++)); do
    c=$((c ^ (((i * 37 + 11) & 255) << 8)))
    for ((b = 0; b < 8; b++)); do
      if ((c & 0x8000)); then c=$((((c << 1) ^ 0x1021) & 0xFFFF)); else c=$(((c << 1) & 0xFFFF)); fi
    done
  done
  printf '%02X %02X' $((c & 255)) $((c >> 8)))

mul_c="$ports
unsigned int a[16], b[16], r[16];
void main(void) {
  unsigned char i;
  unsigned int k = 12345, m = 321;
  for (i = 0; i < 16; i++) { a[i] = k; b[i] = m; k += 4099; m += 7919; }
  LATA = 1;
  for (i = 0; i < 16; i++) r[i] = a[i] * b[i];
  LATA = 2; LATA = 3;
  {
    unsigned int s = 0;
    for (i = 0; i < 16; i++) s ^= r[i] + i;
    LATB = (unsigned char)s; LATB = (unsigned char)(s >> 8);
  }
  for (;;) ;
}"
mul_want=$(s=0
  for ((i = 0; i < 16; i++)); do s=$((s ^ ((((i * 4099 + 12345) * (i * 7919 + 321)) + i) & 0xFFFF))); done
  printf '%02X %02X' $((s & 255)) $((s >> 8)))

sort_c="$ports
unsigned char v[16];
void main(void) {
  unsigned char i, j, t;
  for (i = 0; i < 16; i++) v[i] = (unsigned char)(200 - i * 13);
  LATA = 1;
  for (i = 0; i < 15; i++)
    for (j = 0; j < 15 - i; j++)
      if (v[j] > v[j + 1]) { t = v[j]; v[j] = v[j + 1]; v[j + 1] = t; }
  LATA = 2; LATA = 3;
  for (i = 0; i < 16; i++) LATB = v[i];
  for (;;) ;
}"
sort_want=$(for ((i = 0; i < 16; i++)); do printf '%02X
' $(((200 - i * 13) & 255)); done | sort | paste -sd' ')

div_c="$ports
volatile unsigned long x = 0xFEDCBA98, y = 0x12345;
unsigned long q;
void main(void) {
  LATA = 1;
  q = x / y;
  LATA = 2; LATA = 3;
  LATB = (unsigned char)q; LATB = (unsigned char)(q >> 8);
  LATB = (unsigned char)(q >> 16); LATB = (unsigned char)(q >> 24);
  for (;;) ;
}"
div_want=$(q=$((0xFEDCBA98 / 0x12345)); printf '%02X %02X %02X %02X' $((q & 255)) $(((q >> 8) & 255)) $(((q >> 16) & 255)) $((q >> 24)))

kernels=(crc16 wmul16 bsort16 ldiv32)
declare -A text=([crc16]=$crc_c [wmul16]=$mul_c [bsort16]=$sort_c [ldiv32]=$div_c)
declare -A want=([crc16]=$crc_want [wmul16]=$mul_want [bsort16]=$sort_want [ldiv32]=$div_want)

# codebytes HEX: the data bytes of the records below the configuration
# space (extended linear address under 0x20).
codebytes() {
  local line n t up=0 s=0
  while IFS= read -r line; do
    line=${line%$'\r'}
    n=$((16#${line:1:2})) t=${line:7:2}
    if [ "$t" = 04 ]; then up=$((16#${line:9:4})); elif [ "$t" = 00 ] && [ "$up" -lt 32 ]; then s=$((s + n)); fi
  done <"$1"
  echo "$s"
}

fail=0
printf '%-8s %-6s %8s %7s\n' kernel opt cycles bytes
for k in "${kernels[@]}"; do
  for opt in space speed; do
    d=$work/$k-$opt
    mkdir -p "$d"
    printf '%s\n' "${text[$k]}" >"$d/k.c"
    if ! (cd "$d" && timeout 120 "$bin/nyxc18" --chip=NYX18ZQ01 --output=intel -q "--opt=$opt" k.c) >"$d/out" 2>&1; then
      echo "FAIL: $k ($opt) does not compile:" >&2; cat "$d/out" >&2; fail=1; continue
    fi
    "$bin/nyx18sim" -mcpu=NYX18ZQ01 --hex="$d/k.hex" --out=LATA --out=LATB --max-cycles=5000000 </dev/null >"$d/run" 2>&1 || true
    c=$(awk '/^LATA/ { t[$2] = substr($3, 2) } END { if (t["0x01"] != "" && t["0x03"] != "") print (t["0x02"] - t["0x01"]) - (t["0x03"] - t["0x02"]) }' "$d/run")
    got=$(awk '/^LATB/ { print toupper(substr($2, 3)) }' "$d/run" | paste -sd' ')
    if [ -z "$c" ] || [ "$got" != "${want[$k]}" ]; then
      echo "FAIL: $k ($opt): result '$got', want '${want[$k]}'" >&2; fail=1; continue
    fi
    printf '%-8s %-6s %8d %7d\n' "$k" "$opt" "$c" "$(codebytes "$d/k.hex")"
  done
done
exit $fail
