#!/usr/bin/env bash
# Times mergix beside srec_cat on a 2 MiB random image in Intel HEX: fill
# to 4 MiB less two bytes, a CRC-16 over all of it stored at the top, and
# INHX032 output; the two outputs must be identical.  The same image with
# its records in descending address order is timed as well (the image is
# indexed by block base, so the order of the records should cost little).
# Prints times, ratios and peak memory.  Run by hand:
#
#   bench/mergix_bench.sh [path/to/mergix]
#
# Without a path the plain build's stage tree is used, else the first
# build*/stage tree with a mergix in it (a sanitizer build times poorly).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
mergix=${1:-}
if [ -z "$mergix" ]; then
  for p in "$here"/build/stage/orvik/v*/nyx/bin/mergix "$here"/build*/stage/orvik/v*/nyx/bin/mergix; do
    [ -x "$p" ] && { mergix=$p; break; }
  done
fi
[ -x "$mergix" ] || { echo "no mergix found; give its path" >&2; exit 2; }
command -v srec_cat >/dev/null || { echo "srec_cat not found (package srecord)" >&2; exit 2; }
command -v python3 >/dev/null || { echo "python3 not found" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 2 MiB of random bytes as 16-byte records with type 04 records, written
# once in ascending and once in descending order of address.
python3 - "$work" <<'PY'
import random, sys
work = sys.argv[1]
rng = random.Random(2026)
data = bytes(rng.getrandbits(8) for _ in range(2 << 20))
def rec(addr, payload, typ=0):
    s = [len(payload), (addr >> 8) & 255, addr & 255, typ] + list(payload)
    return ":" + "".join("%02X" % b for b in s + [(-sum(s)) & 255]) + "\n"
groups = []
for seg in range(0, len(data), 0x10000):
    lines = [rec(0, [seg >> 24 & 255, seg >> 16 & 255], 4)]
    lines += [rec(a & 0xFFFF, data[a:a + 16]) for a in range(seg, min(seg + 0x10000, len(data)), 16)]
    groups.append(lines)
with open(work + "/up.hex", "w") as f:
    for g in groups: f.writelines(g)
    f.write(":00000001FF\n")
with open(work + "/down.hex", "w") as f:
    for g in reversed(groups):
        for line in reversed(g[1:]): f.write(g[0] + line)
    f.write(":00000001FF\n")
PY
echo "input: $(wc -l <"$work/up.hex") records, $(du -k "$work/up.hex" | cut -f1) KiB"

. "$(dirname "$0")/lib/timing.bash"

ops=(-FORMAT=INHX032 -FILL=w1:0xFF@0:0x3FFFFD -CK=0-3FFFFD@3FFFFEw2g5p1021+FFFF)
read -r mt mm < <(run "$mergix" "$work/up.hex" "${ops[@]}" "-O$work/mx.hex")
read -r dt dm < <(run "$mergix" "$work/down.hex" "${ops[@]}" "-O$work/mxdown.hex")
read -r st sm < <(run srec_cat "$work/up.hex" -Intel -fill 0xFF 0 0x3FFFFE -crc16-b-e 0x3FFFFE -BROKEN \
  -o "$work/sc.hex" -Intel -Output_Block_Size=16)
cmp -s "$work/mx.hex" "$work/sc.hex" || { echo "FAIL: mergix and srec_cat outputs differ" >&2; exit 1; }
cmp -s "$work/mx.hex" "$work/mxdown.hex" || { echo "FAIL: descending input gives another output" >&2; exit 1; }
echo "outputs identical"
printf 'mergix:            %6.2f s  %8d KiB peak\n' "$mt" "$mm"
printf 'mergix descending: %6.2f s  %8d KiB peak\n' "$dt" "$dm"
printf 'srec_cat:          %6.2f s  %8d KiB peak\n' "$st" "$sm"
awk -v a="$mt" -v b="$st" -v d="$dt" 'BEGIN {
  if (b > 0) printf "ratio mergix/srec_cat: %.2f (goal: at most 2)\n", a / b
  if (a > 0) printf "ratio descending/ascending: %.2f (goal: at most 2)\n", d / a
}'
