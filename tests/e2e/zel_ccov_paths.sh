#!/usr/bin/env bash
# zel-ccov's probe paths on small graphs, with the dominator tree and with
# super blocks (-sb); every answer is well-formed XML.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/zel_ccov.bash"
e2e_scratch

# Each case: name | graph (see mkreq) | default paths | -sb paths.
cases=(
  'straight line|0>1 1>2 2|2 1 0|0 1 2'
  'diamond|0>1,2 1>3 2>3 3|1 0;2 0;3 0|1 0 3;2 0 3'
  'fake diamond|*0>1,2 1>3 2>3 *3|1;2|1;2'
  'fake exit right after a branch|*0>1 1>2,3 2>3 *3|2 1;1|2 1;1'
  'fake exit after a branch, other arm returns|*0>1 1>2,4 2>3 3>4 *4|3 2 1;1|2 3 1;1'
  'loop|0>1 1>2 2>1,3 3|2 1 0;3 2 1 0|0 1 2 3'
  'two diamonds|0>1,2 1>3 2>3 3>4,5 4>6 5>6 6|1 0;2 0;4 3 0;5 3 0;6 3 0|1 0 3 6;2 0 3 6;4 0 3 6;5 0 3 6'
  'self-loop with a child|0>1 1>1,2 2|2 1 0|0 1 2'
  'region the entry cannot reach|0>3 1>2 2>3 3|2 1 0;3 0|1 2 0 3;0 3'
  'cycle that never reaches the exit|0>1,3 1>2 2>1 3|2 1 0;3 0|1 2 0 3;0 3'
)
for c in "${cases[@]}"; do
  IFS='|' read -r name graph want want_sb <<<"$c"
  mkreq "$tmp/in.xml" "$graph"
  "$ccov" -o "$tmp/out.xml" "$tmp/in.xml" || fail "$name: status"
  xmllint --noout "$tmp/out.xml" || fail "$name: answer not well-formed"
  check "$name" "$want" "$(paths "$tmp/out.xml")"
  "$ccov" -sb -o "$tmp/out.xml" "$tmp/in.xml" || fail "$name -sb: status"
  xmllint --noout "$tmp/out.xml" || fail "$name -sb: answer not well-formed"
  check "$name -sb" "$want_sb" "$(paths "$tmp/out.xml")"
done

# The code generator's single block: two blocks with idx 0, entry then exit.
"$ccov" -o "$tmp/out.xml" "$fixtures/single.xml"
check "single block" "0 0" "$(paths "$tmp/out.xml")"
"$ccov" -sb -o "$tmp/out.xml" "$fixtures/single.xml"
check "single block -sb" "0 0;0" "$(paths "$tmp/out.xml")"

# Paths are written as the request's idx values; blocks go by position
# (20 30 40 10 here), so the order follows the positions.
"$ccov" -o "$tmp/out.xml" "$fixtures/idx.xml"
check "idx values" "20 40;30 40;10 40" "$(paths "$tmp/out.xml")"
"$ccov" -sb -o "$tmp/out.xml" "$fixtures/idx.xml"
check "idx values -sb" "20 30 40;10 30 40" "$(paths "$tmp/out.xml")"

# Several functions: every one is answered in request order, one without
# a name or without paths as an empty element; -dots adds the counters.
# (Relative names: the Graphviz prefix is cut at the first "." of the path.)
(cd "$tmp" && "$ccov" -dots -o multi.xml "$fixtures/multi.xml") || fail "multi: status"
names=
for i in 1 2 3; do
  names+="$(xmllint --xpath "string(/zelcov/fn[$i]/@name)" "$tmp/multi.xml")|"
done
check "multi: names" "a||e|" "$names"
check "multi: three fn" "3" "$(xmllint --xpath 'count(/zelcov/fn[@name])' "$tmp/multi.xml")"
check "multi: a" "2 1 0" "$(paths "$tmp/multi.xml" a)"
check "multi: unnamed" "1 0" "$(paths "$tmp/multi.xml" '')"
check "multi: e empty" "0" "$(xmllint --xpath 'count(/zelcov/fn[@name="e"]/node())' "$tmp/multi.xml")"
for i in 1 2 3; do
  check "multi: comment before fn $i" "fn idx: $((i - 1))" \
    "$(xmllint --xpath "string(/zelcov/fn[$i]/preceding-sibling::comment()[1])" "$tmp/multi.xml")"
done
check "multi: three comments" "3" "$(xmllint --xpath 'count(/zelcov/comment())' "$tmp/multi.xml")"

# The request from stdin, the answer on stdout.
mkreq "$tmp/in.xml" '0>1 1>2 2'
"$ccov" <"$tmp/in.xml" >"$tmp/out.xml" 2>"$tmp/err" || fail "stdin: status"
check "stdin to stdout" "2 1 0" "$(paths "$tmp/out.xml")"
check "stdin: quiet" "" "$(cat "$tmp/err")"
check "declaration and tabs" $'<?xml version="1.0"?>\n<zelcov>\n\t<fn name="f">\n\t\t<path>2 1 0</path>' \
  "$(head -n 4 "$tmp/out.xml")"

e2e_summary zel_ccov_paths "zel-ccov paths"
