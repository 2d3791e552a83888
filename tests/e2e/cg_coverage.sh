#!/usr/bin/env bash
# Coverage instrumentation under --codecov=ram: the request handed to the
# probe planner, the probe and coverage records built from its answer, a
# failing and a missing planner, and other --codecov= values.  The code
# generator runs from a scratch copy of the install tree whose
# version-level bin holds a stand-in zel-ccov driven by the environment.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg.bash"
e2e_scratch

inst="$tmp/orvik/v2.31"
mkdir -p "$inst/nyx/bin" "$inst/bin"
cp "$cg" "$inst/nyx/bin/" && cp -r "$ORVIK_STAGE/nyx/dat" "$inst/nyx/" || fail "scratch install tree"
cg="$inst/nyx/bin/cgnyx18-tt"
# The stand-in: keeps its arguments and the request, writes ZCOV_ANSWER to
# the answer file and exits with ZCOV_STATUS.
cat >"$inst/bin/zel-ccov" <<'SH'
#!/bin/sh
printf '%s\n' "$@" >"$ZCOV_DIR/args"
cp "$1" "$ZCOV_DIR/request.xml"
[ "$2" = "-o" ] && printf '%s\n' "$ZCOV_ANSWER" >"$3"
exit "${ZCOV_STATUS:-0}"
SH
chmod +x "$inst/bin/zel-ccov"
export ZCOV_DIR=$tmp ZCOV_ANSWER='<zelcov><fn name="_main"><path>0</path></fn></zelcov>' ZCOV_STATUS=0

# inorder FILE LINE...: every LINE appears in FILE, each after the one before.
inorder() {
  local file=$1 at=0 line n
  shift
  for line in "$@"; do
    n=$(tail -n +"$((at + 1))" "$file" | grep -nxF -m1 -- "$line" | cut -d: -f1)
    [ -n "$n" ] || { fail "$(basename "$file"): missing after line $at: $line"; return; }
    at=$((at + n))
  done
}

cparn main 'void main(void){}'
cgrun ram --codecov=ram "$tmp/main.parn"
check "ram status" 0 "$st" || cat "$tmp/ram.err"
# The request is well-formed and its temporaries are gone after the run.
xmllint --noout "$tmp/request.xml" 2>/dev/null || fail "request is not well-formed"
check "planner arguments" "-o" "$(sed -n 2p "$tmp/args")"
while IFS= read -r f; do
  [ "$f" = "-o" ] || [ ! -e "$f" ] || fail "temporary left behind: $f"
done <"$tmp/args"
# One function with a single block, given as entry and exit.
check "request blocks" "entry:0|exit:0|" "$(xmllint --xpath '//fn[@name="_main"]/bb' "$tmp/request.xml" 2>/dev/null |
  tr -d ' \n' | sed -E 's#<bbtype="([a-z]+)"><idx>([0-9]+)</idx></bb>#\1:\2|#g')"
inorder "$tmp/ram.as" ';' '; Code-coverage Info Header' ';' \
  $'\tdb  16 ; SIZE' $'\tddw 1  ; VERSION' $'\tdb  1  ; POINTSIZE' $'\tdb  8  ; UNITSIZE' \
  $'\tdb  1  ; FLAGS=SET' $'\tddw 0  ; Reserved' $'\tddw 0  ; Reserved' \
  '; Code-coverage Info' \
  $'\t; Function: main, coverage: 0' $'\tddw 0 \t; CC_ADDR_SPACE=Data' $'\tddw (__ccovbit1_0)/8 \t; CC_ADDR' \
  $'\tddw 1 \t; NUM_POINTS' $'\tddw (__ccovbit1_0)&7 \t; OFFSET' $'\tddw 0 \t; Reserved' \
  $'\tddw 1 \t; RANGE_SPACE=Program' $'\tddw 1 \t; NUM_RANGES' \
  $'\tddw __ccov1_start_blk0 \t; block 0 START_ADDR' $'\tddw __ccov1_end_blk0 \t; block 0 END_ADDR'
# The block's labels are defined in the function.
inorder "$tmp/ram.as" $'\tglobal\t__ccov1_start_blk0' $'\t__ccov1_start_blk0\tequ\t_main' \
  $'\tglobal\t__ccov1_end_blk0' $'\t__ccov1_end_blk0\tequ\t__end_of_main' $'GLOBAL\t__end_of_main'

# An answer naming no block of the request instruments nothing.
ZCOV_ANSWER='<zelcov><fn name="_other"><path>0</path></fn><fn name="_main"><path>7</path></fn></zelcov>' \
  cgrun none --codecov=ram "$tmp/main.parn"
check "unknown blocks: status, records" "0|0" "$st|$(grep -c 'Code-coverage' "$tmp/none.as")"

# A failing planner ends the run with its status; a missing one is 2045.
out=$(ZCOV_STATUS=3 timeout 20 "$cg" "${chip[@]}" "-A$tmp/fail3.as" --codecov=ram "$tmp/main.parn" 2>&1)
check "planner status" 3 "$?"
grep -qxF "error (3)  executing $inst/bin/zel-ccov" <<<"$out" || fail "planner failure line: $out"
mv "$inst/bin/zel-ccov" "$tmp/zel-ccov.off"
cgrun missing --codecov=ram "$tmp/main.parn"
check "missing planner" "1|2045" "$st|$(msgnums "$tmp/missing.err")"
mv "$tmp/zel-ccov.off" "$inst/bin/zel-ccov"

# Any value other than ram leaves coverage off: no request, no records.
rm -f "$tmp/request.xml"
cgrun rom --codecov=rom "$tmp/main.parn"
check "rom: status, request, records" "0|no|0" \
  "$st|$([ -e "$tmp/request.xml" ] && echo yes || echo no)|$(grep -c 'ccov' "$tmp/rom.as")"

e2e_summary cg_coverage "coverage"
