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

# Links are neither listed nor followed: two links to "." (which made the walk
# endless) and links out of the tree leave the list as the regular files make
# it.  A name holding a line feed is escaped as the standard tools do, so the
# list still verifies with sha256sum -c and with our own verifier.
odd="$tmp/odd"
mkdir -p "$odd/sub" "$tmp/outside"
printf 'secret\n' >"$tmp/outside/secret"
printf 'a\n' >"$odd/a"
printf 'b\n' >"$odd/sub/b"
printf 'nl\n' >"$odd/two"$'\n'"lines"
printf 'bs\n' >"$odd/back\\slash"
ln -s . "$odd/self1"
ln -s . "$odd/sub/self2"
ln -s "$tmp/outside" "$odd/out"
ln -s "$tmp/outside/secret" "$odd/secret"
cd "$odd"
timeout 20 "$tool" shalist . "$tmp/odd.sha256" || { echo "FAIL: walk over links"; exit 1; }
cut -d' ' -f2- "$tmp/odd.sha256" | sort >"$tmp/odd.names"
printf '%s\n' '*./a' '*./back\slash' '*./sub/b' '*./two\nlines' | sort >"$tmp/odd.want"
diff "$tmp/odd.want" "$tmp/odd.names" || { echo "FAIL: listed names"; exit 1; }
grep -q '^\\' "$tmp/odd.sha256" || { echo "FAIL: escaped line"; exit 1; }
sha256sum --quiet -c "$tmp/odd.sha256" || { echo "FAIL: sha256sum -c of escaped names"; exit 1; }
(cd / && "$tool" shaverify "$odd" "$tmp/odd.sha256") || { echo "FAIL: own verifier of escaped names"; exit 1; }
printf 'changed\n' >"$odd/two"$'\n'"lines"
if (cd / && "$tool" shaverify "$odd" "$tmp/odd.sha256"); then echo "FAIL: changed escaped file verified"; exit 1; fi

echo "checksum lists: 1 passed, 0 failed"
