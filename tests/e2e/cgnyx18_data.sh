#!/usr/bin/env bash
# The NYX18 code generator on NYX18ZQT1 with the device and memory-class
# words the driver passes (tests/fixtures/cg18/nyx18zqt1.words): a small
# constant array goes to the smallconst psect after its null-pointer guard
# byte, an uninitialised byte to a bss psect, and the scratch area comes off
# the bottom of the common RAM by stack model.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg.bash"
cg="$ORVIK_STAGE/nyx/bin/cgnyx18"
mapfile -t words <"$(dirname "$0")/../fixtures/cg18/nyx18zqt1.words"
chip=("-C$ORVIK_STAGE/nyx/dat/nyxc-18.ini" "${words[@]}")
e2e_scratch
cd "$tmp" || exit 1
# wpa_space NAME SPACE: the first address and size the pass's dump gives SPACE.
wpa_space() { sed -n '/^=== dump wpa ===$/,/^=== end ===$/p' "$tmp/$1.log" | awk -v s="$2" '$1 == "space" && $2 == s {print $3, $4}'; }

cparn data 'const unsigned char t[3] = {1, 2, 3}; unsigned char v; void main(void) {}'
cgrun data --stack=compiled data.parn
check "data status" 0 "$st"
check "data messages" "" "$(msgnums "$tmp/data.err")"
check "constants in smallconst" "psect	smallconst,class=SMALLCONST,space=0,reloc=2,noexec
global __psmallconst
__psmallconst:
	db	0
_t:
	db	1
	db	2
	db	3" "$(sed -n '/^psect	smallconst/,/^__end_of_t:/p' "$tmp/data.as" | grep -E '^psect|^global __p|^__p|^_t:|^	db	')"
check "uninitialised byte in bss" "bss" \
  "$(awk '/^psect	/{p=$2} /^_v:/{sub(/,.*/, "", p); print substr(p, 1, 3)}' "$tmp/data.as")"

# The scratch area: 8 bytes under the compiled model, 12 under the
# reentrant one, after COMRAM's first address 1.
for c in "compiled|0x9 87" "reentrant|0xD 83"; do
  IFS='|' read -r model want <<<"$c"
  cgrun "scratch_$model" "--stack=$model" data.parn
  check "COMRAM under $model" "0|$want" "$st|$(wpa_space "scratch_$model" COMRAM)"
done

e2e_summary cgnyx18_data "NYX18 data psects and spaces"
