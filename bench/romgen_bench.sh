#!/usr/bin/env bash
# Times romgen beside srec_cat: a 2 MiB random image as an absolute object
# (TEXT records of 500 bytes) through "romgen -I -16,1", and the same bytes
# as a binary through srec_cat to Intel HEX with 16-byte records; the two
# images must compare equal.  A 1 MiB image is timed too, so that the peak
# memory can be seen not to grow with the image (at most 150 page buffers
# are resident; the rest goes through the swap file).  Prints times, the
# ratio and peak memory.  Run by hand:
#
#   bench/romgen_bench.sh [path/to/stage/nyx/bin]
#
# Without a path the plain build's stage tree is used, else the first
# build*/stage tree with a romgen in it (a sanitizer build times poorly).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-}
if [ -z "$bin" ]; then
  for p in "$here"/build/stage/orvik/v*/nyx/bin "$here"/build*/stage/orvik/v*/nyx/bin; do
    [ -x "$p/romgen" ] && [ -x "$p/objwrite" ] && { bin=$p; break; }
  done
fi
[ -x "$bin/romgen" ] || { echo "no romgen found; give its directory" >&2; exit 2; }
command -v srec_cat >/dev/null || { echo "srec_cat not found (package srecord)" >&2; exit 2; }
command -v python3 >/dev/null || { echo "python3 not found" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/lib/timing.bash"

for mib in 1 2; do
  python3 -c "import random, sys; r = random.Random(2026); sys.stdout.buffer.write(bytes(r.getrandbits(8) for _ in range($mib << 20)))" \
    >"$work/image$mib.bin"
  printf 'IDENT\nBIN 0 %s\nEND\n' "$work/image$mib.bin" | "$bin/objwrite" - "$work/image$mib.obj"
done
echo "input: $(du -k "$work/image2.obj" | cut -f1) KiB object"

read -r rt rm < <(run "$bin/romgen" -I -16,1 "$work/image2.obj" "$work/rg.hex")
read -r r1t r1m < <(run "$bin/romgen" -I -16,1 "$work/image1.obj" "$work/rg1.hex")
read -r st sm < <(run srec_cat "$work/image2.bin" -binary -o "$work/sc.hex" -Intel -Output_Block_Size=16)
srec_cmp "$work/rg.hex" -Intel "$work/sc.hex" -Intel || { echo "FAIL: romgen and srec_cat images differ" >&2; exit 1; }
echo "images equal"
printf 'romgen 2 MiB:  %6.2f s  %8d KiB peak\n' "$rt" "$rm"
printf 'romgen 1 MiB:  %6.2f s  %8d KiB peak\n' "$r1t" "$r1m"
printf 'srec_cat 2 MiB: %5.2f s  %8d KiB peak\n' "$st" "$sm"
awk -v a="$rt" -v b="$st" 'BEGIN { if (b > 0) printf "ratio romgen/srec_cat: %.2f (goal: at most 2)\n", a / b }'
