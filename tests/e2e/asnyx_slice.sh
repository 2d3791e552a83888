#!/usr/bin/env bash
# asnyx on the smallest program: the exact object bytes, the line
# information that -V adds, identical bytes from two runs, the version
# banner, and the refusals of the driver (no device, no file, an unknown
# device) that leave no object behind.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
source "$(dirname "$0")/lib/asnyx.bash"
cp "$fx/slice.as" "$tmp/"
cd "$tmp" || exit 1

"$asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled -Oslice.obj slice.as >out 2>err
check "slice: status" 0 "$?"
check "slice: silent" "" "$(cat out err)"
cmp "$fx/slice.obj" slice.obj || fail "slice: object bytes"
"$asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled -Oagain.obj slice.as
cmp slice.obj again.obj || fail "slice: two runs differ"
"$records" slice.obj >/dev/null || fail "slice: records"

# -V: FILNAM "slice.as" (0), then LINENO 4 to 10 at 0, 0, 1, 2, 3, 4, 5 in
# text0, in one SYM record right after the RELOC record.
sym=$(printf '00000000%s00%s00' 0500 "$(printf 'slice.as' | xxd -p)")
line=4
for at in 0 0 1 2 3 4 5; do
  sym+=$(printf '%02x000000' "$at")0400$(printf 'text0' | xxd -p)00$(printf '%s' "$line" | xxd -p)00
  line=$((line + 1))
done
"$asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled -V -Ov.obj slice.as 2>err
check "-V: status" 0 "$?"
got=$("$records" v.obj | awk '{print $1}' | tr '\n' ' ')
check "-V: record order" "IDENT PSECT XPSECT PSECT XPSECT PSECTBOUND SYM TEXT RELOC SYM START END " "$got"
check "-V: line entries" "SYM $((${#sym} / 2)) $sym" "$("$records" v.obj | sed -n 10p)"

"$asnyx" --ver >out
check "--ver: status" 0 "$?"
grep -q "asnyx" out || fail "--ver: banner"
"$asnyx" --VER >/dev/null
check "--VER: status" 0 "$?"

# Each case: the arguments, a bar, the message the run ends with.
cases=(
  'x.as|(2042) no target device specified; use the -mcpu option to specify a target device'
  '-mcpu=NYX14ZQ01|(836) no file arguments'
  '-mcpu=NYX99 x.as|(922) chip "NYX99" not present'
)
printf 'nop\n' >x.as
for c in "${cases[@]}"; do
  rm -f x.obj
  # shellcheck disable=SC2086
  "$asnyx" ${c%%|*} >out 2>err
  check "${c%%|*}: status" 1 "$?"
  grep -qF "${c#*|}" err || fail "${c%%|*}: message: $(cat err)"
  [ ! -e x.obj ] || fail "${c%%|*}: an object was written"
done

e2e_summary asnyx_slice "asnyx slice"
