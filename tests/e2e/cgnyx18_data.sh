#!/usr/bin/env bash
# The NYX18 code generator on NYX18ZQT1 with the memory-class words the
# driver passes (tests/fixtures/cg18/nyx18zqt1.pms): a small
# constant array goes to the smallconst psect after its null-pointer guard
# byte, an uninitialised byte to a bss psect, objects of named sections to
# their sections' psects, and the scratch area comes off
# the bottom of the common RAM by stack model.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg.bash"
cg="$ORVIK_STAGE/nyx/bin/cgnyx18"
mapfile -t pms <"$(dirname "$0")/../fixtures/cg18/nyx18zqt1.pms"
chip=(-PNYX18ZQT1 "-C$ORVIK_STAGE/nyx/dat/nyxc-18.ini" "${pms[@]}")
e2e_scratch
cd "$tmp" || exit 1
# wpa_space NAME SPACE: the first address and size the pass's dump gives SPACE.
wpa_space() { sed -n '/^=== dump wpa ===$/,/^=== end ===$/p' "$tmp/$1.log" | awk -v s="$2" '$1 == "space" && $2 == s {print $3, $4}'; }

cparn data 'const unsigned char t[3] = {1, 2, 3}; unsigned char v; void main(void) {}'
cgrun data --stack=compiled data.parn
# The guard byte comes before the array's label and bytes (the bytes are
# the initial-value rows' to print).
check "constants in smallconst" "psect	smallconst,class=SMALLCONST,space=0,reloc=2,noexec
global __psmallconst
__psmallconst:
	db	0
_t:" "$(sed -n '/^psect	smallconst/,/^_t:/{p;/^_t:/q}' "$tmp/data.as" | grep -E '^psect|^global __p|^__p|^_t:|^	db	')"
check "uninitialised byte in bss" "bss" \
  "$(awk '/^psect	/{p=$2} /^_v:/{sub(/,.*/, "", p); print substr(p, 1, 3)}' "$tmp/data.as")"

# Objects of named sections: each lands in the psect of its section's name.
# (Their banks are the linker's to decide, so the statement only stores.)
cparn sec '__section("dsec") unsigned char d = 3; __section("bsec") unsigned char b;
__section("csec") const unsigned char c = 9; void main(void) { b = c; }'
cgrun sec --stack=compiled sec.parn
check "objects in named sections" "_b: bsec|_c: csec|_d: dsec" \
  "$(awk '/^psect	/{p=$2; sub(/,.*/, "", p)} /^_[bcd]:/{print $1, p}' "$tmp/sec.as" | sort | paste -sd '|')"

# The scratch area: 8 bytes under the compiled model, 12 under the
# reentrant one, after COMRAM's first address 1.
for c in "compiled|0x9 87" "reentrant|0xD 83"; do
  IFS='|' read -r model want <<<"$c"
  cgrun "scratch_$model" "--stack=$model" data.parn
  check "COMRAM under $model" "$want" "$(wpa_space "scratch_$model" COMRAM)"
done

e2e_summary cgnyx18_data "NYX18 data psects and spaces"
