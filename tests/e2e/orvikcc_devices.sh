#!/usr/bin/env bash
# orvik-cc's device lists: the installed bin/deviceSupport.xml (well formed,
# the two classic drivers' devices in their order), the lists printed from
# it, from the drivers when it is missing or unreadable, and from a fixture
# with several attributes an element; --target-help with and without the
# TAMB compiler driver, four names a line; -mprint-builtins on NYX.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/drvtree.bash"
source "$(dirname "$0")/lib/fronttree.bash"
e2e_scratch
cd "$tmp" || exit 1
fronttree "$tmp/tree" || exit 1
cc=$fronttree_cc
xml="$tmp/tree/bin/deviceSupport.xml"
export PASSREC_LOG="$tmp/log"

xmllint --noout "$ORVIK_STAGE/bin/deviceSupport.xml" || fail "deviceSupport.xml is not well formed"
drivers=$( { "$ORVIK_STAGE/nyx/bin/nyxc" --chipinforaw; "$ORVIK_STAGE/nyx/bin/nyxc18" --chipinforaw; } | sed 's/:.*//')
check "deviceSupport.xml holds the drivers' devices" "$drivers" \
  "$(xmllint --xpath '/*/*/*/@*' "$ORVIK_STAGE/bin/deviceSupport.xml" | sed -E 's/^ *[a-z]+="([^"]*)"$/\1/')"
lower=$(tr 'A-Z' 'a-z' <<<"$drivers")
[ "$(wc -l <<<"$lower")" -eq 12 ] || fail "expected six NYX12/NYX14 and six NYX18 devices: $lower"

out=$("$cc" -mprint-devices 2>err); st=$?
check "-mprint-devices from the file" "0|$lower|" "$st|$out|$(cat err)"

missing='::: warning: deviceSupport.xml missing. Supported device list may be inaccurate'
unreadable='::: warning: deviceSupport.xml could not be read. Supported device list may be inaccurate'
mv "$xml" "$tmp/saved.xml"
out=$("$cc" -mprint-nyx-devices 2>err); st=$?
check "-mprint-nyx-devices without the file" "0|$lower|$missing" "$st|$out|$(cat err)"
printf '%s\n' '<?xml version="1.0"?>' '<deviceSupport><nyxc><device name="NYX12ZQ01"/>' >"$xml"
out=$("$cc" -mprint-nyx-devices -mcpu=16zq01 t.c 2>err); st=$?
check "-mprint-nyx-devices with a broken file" "0|$lower|$unreadable" "$st|$out|$(cat err)"

# From the drivers the TAMB list joins -mprint-devices only.
fronttree_tamb "$tmp/tree"
rm "$xml"
out=$("$cc" -mprint-devices 2>/dev/null); st=$?
check "-mprint-devices from the drivers" "0|$lower"$'\ntambzq9\ntb9' "$st|$out"
out=$("$cc" -mprint-nyx-devices 2>/dev/null); st=$?
check "-mprint-nyx-devices leaves TAMB out" "0|$lower" "$st|$out"
# A debug build of a classic driver ("nyxc18d") stands in for a missing one.
mv "$tmp/tree/nyx/bin/nyxc18" "$tmp/tree/nyx/bin/nyxc18d"
out=$("$cc" -mprint-nyx-devices 2>/dev/null); st=$?
check "nyxc18d for nyxc18" "0|$lower" "$st|$out"
rm "$tmp/tree/nyx/bin/nyxc18d"
out=$("$cc" -mprint-nyx-devices 2>/dev/null); st=$?
check "no nyxc18" "0|$(head -6 <<<"$lower")" "$st|$out"

# Every attribute of the root's grandchildren that names a device of a
# requested family, in document order; other levels and type 0 names not.
cat >"$xml" <<'XML'
<?xml version="1.0"?>
<deviceSupport family="16zq09">
  <nyx name="18zq09">
    <device name="NYX16ZQ01" alias="16zq02"/>
    <device name="zz99" alias="NYX18ZQ01"><sub name="12zq07"/></device>
  </nyx>
  <tamb><device name="TB9" alias="tamb1x"/></tamb>
</deviceSupport>
XML
out=$("$cc" -mprint-devices 2>err); st=$?
check "fixture, mask 7" $'0|nyx16zq01\n16zq02\nnyx18zq01\ntb9\ntamb1x|' "$st|$out|$(cat err)"
out=$("$cc" -mprint-nyx-devices 2>err); st=$?
check "fixture, mask 3" $'0|nyx16zq01\n16zq02\nnyx18zq01|' "$st|$out|$(cat err)"

# --target-help: the NYX target rows, the TAMB blocks when tamb-gcc runs,
# then the device names four a line.
{ echo '<?xml version="1.0"?>'; echo '<deviceSupport><nyxc>'; for i in $(seq 10 30); do echo "<device name=\"16zq$i\"/>"; done; echo '</nyxc></deviceSupport>'; } >"$xml"
out=$("$cc" --target-help 2>err); st=$?
names=$(sed -n '/^Known device names:$/,$p' <<<"$out" | sed 1d)
check "--target-help: 21 names" "0||6|4 4 4 4 4 1|16zq30 " \
  "$st|$(cat err)|$(wc -l <<<"$names")|$(awk '{printf "%s%d", (NR > 1 ? " " : ""), NF}' <<<"$names")|$(tail -1 <<<"$names" | sed 's/^ *//')"
[ "$(head -1 <<<"$names")" = "$(printf '%20s %20s %20s %20s ' 16zq10 16zq11 16zq12 16zq13)" ] ||
  fail "--target-help: names not in 20 columns: $(head -1 <<<"$names")"
tamb=$(sed -n '/^The following options are TAMB target specific:$/,/^Known device names:$/p' <<<"$out")
grep -q -- '-mskip-bug ' <<<"$tamb" && grep -q -- '-Wc90-c99-compat ' <<<"$tamb" && ! grep -q -- '-mall-opcodes' <<<"$tamb" ||
  fail "--target-help: the TAMB blocks: $tamb"
rm "$tmp/tree/tamb/bin/tamb-gcc"
out=$("$cc" --target-help 2>err); st=$?
rows=$(sed -n '/^The following options are NYX10\/12\/14\/16\/18 target specific:$/,/^Known device names:$/p' <<<"$out")
check "--target-help without tamb-gcc" "0||yes|yes|no TAMB" \
  "$st|$(cat err)|$(grep -q '^  -mreserve  *Reserve memory range$' <<<"$rows" && echo yes)|$(grep -q '^  -mplib  ' <<<"$rows" && echo yes)|$(grep -q TAMB <<<"$out" || echo no TAMB)"
grep -q -- '^  -std ' <<<"$rows" && fail "--target-help lists a row outside the target class"

mv "$tmp/saved.xml" "$xml"
rm -f "$PASSREC_LOG"
"$cc" -mcpu=16zq01 -mprint-builtins t.c 2>err; st=$?
check "-mprint-builtins on NYX" "0|1" "$st|$(grep -cx -- '--info=builtins' "$PASSREC_LOG")"

e2e_summary orvikcc_devices "orvik-cc device list"
