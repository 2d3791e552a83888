#!/usr/bin/env bash
# nyxc18 --memmap on maps linkra writes: the device's memory summary with
# the psects of the map counted in their spaces, classes the device does
# not have as extra sections, and a map that cannot be read.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/linkra.bash"
e2e_scratch
cd "$tmp" || exit 1
nyxc18="$ORVIK_STAGE/nyx/bin/nyxc18"
xpsect() { rec 8 "$(w32 0) $(w16 0) 0000 00 01 00 00 $(s "$1") $(s "$2") $(s "")"; }

obj p.obj "$(ident) $(psect 0x10 text) $(xpsect text CODE) $(text 0 text 1200) $(psect 0x10 odd) $(xpsect odd ODD) $(text 0 odd 010203) $(end_)"
"$linkra" -ACODE=0-FFFFh -AODD=0-FFh -Ml.map -Ol.obj p.obj 2>/dev/null || { echo "FAIL: linkra"; exit 1; }

fail=0
out=$("$nyxc18" --chip=NYX18ZQ01 --memmap=l.map 2>&1)
status=$?
[ "$status" -eq 0 ] || { echo "FAIL: status $status"; fail=1; }
for want in "Memory Summary:" \
  "    Program space        used     2h (     2) of 10000h bytes   (  0.0%)" \
  "    Configuration bits   used     0h (     0) of     7h words   (  0.0%)" \
  "    Extra sections       used     3h (     3)"; do
  grep -qxF -- "$want" <<<"$out" || { echo "FAIL: no line '$want'"; fail=1; }
done
# The class usage lines are not part of the summary.
grep -q "CODE  *used" <<<"$out" && { echo "FAIL: class line in the summary"; fail=1; }

# Without a device every class is an extra section.
out=$("$nyxc18" --memmap=l.map 2>&1)
grep -qxF "    Extra sections       used     5h (     5)" <<<"$out" || { echo "FAIL: no device: $out"; fail=1; }

out=$("$nyxc18" --chip=NYX18ZQ01 --memmap=missing.map 2>&1)
status=$?
[ "$status" -eq 1 ] && grep -q '(141) can.t open map file "missing.map"' <<<"$out" || { echo "FAIL: missing map: $status $out"; fail=1; }
exit $fail
