#!/usr/bin/env bash
# Digests agree with sha1sum and sha256sum; a checksum list kept inside the
# tree it describes verifies with sha256sum -c and with our own verifier,
# also after being rewritten in place.
set -euo pipefail
tool="$ORVIK_STAGE/nyx/bin/samplewriter"
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_scratch

# Sizes around the block and padding boundaries and the 16384-byte reads.
for n in 0 1 55 56 63 64 65 119 120 16383 16384 16385 100000; do
  head -c "$n" /dev/urandom >"$tmp/f$n"
  [ "$("$tool" sha1 "$tmp/f$n")" = "$(sha1sum <"$tmp/f$n" | cut -d' ' -f1)" ] || { echo "FAIL: sha1 of $n bytes"; exit 1; }
  [ "$("$tool" sha256 "$tmp/f$n")" = "$(sha256sum <"$tmp/f$n" | cut -d' ' -f1)" ] || { echo "FAIL: sha256 of $n bytes"; exit 1; }
done

tree="$tmp/tree"
mkdir -p "$tree/bin" "$tree/nyx/dat" "$tree/empty"
printf 'tool\n' >"$tree/bin/tool"
head -c 20000 /dev/urandom >"$tree/nyx/dat/table.bin"
: >"$tree/nyx/dat/empty.txt"
cd "$tree"
for run in 1 2 3; do
  "$tool" shalist . manifest.sha256
  if grep -q manifest "$tree/manifest.sha256"; then echo "FAIL: the list hashes itself (run $run)"; exit 1; fi
  sha256sum --quiet -c manifest.sha256 || { echo "FAIL: sha256sum -c (run $run)"; exit 1; }
  (cd / && "$tool" shaverify "$tree" "$tree/manifest.sha256") || { echo "FAIL: own verifier (run $run)"; exit 1; }
done
[ "$(wc -l <manifest.sha256)" -eq 3 ] || { echo "FAIL: list should hold 3 files"; exit 1; }
printf 'changed\n' >"$tree/bin/tool"
if "$tool" shaverify "$tree" "$tree/manifest.sha256"; then echo "FAIL: changed file verified"; exit 1; fi
echo "checksum lists: 1 passed, 0 failed"
