#!/usr/bin/env bash
# zel-ccov -dots: the Graphviz files' exact texts and names, that Graphviz
# reads every one, that the super-block dominator graph is the transitive
# reduction (tred) of the super-block graph, and that files which cannot be
# written are skipped quietly.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/zel_ccov.bash"
e2e_scratch
cd "$tmp" || exit 1

mkreq diamond.xml '0>1,2 1>3 2>3 3'
"$ccov" -dots -o cov.xml diamond.xml || fail "diamond: status"
check "diamond: files" "cov-0-0-CFG.dot cov-0-1-DomTree.dot" "$(echo cov-0-*)"
check "diamond: CFG" $'strict digraph {\n\t0 -> { 1 2 }\n\t1 -> 3\n\t2 -> 3\n}\n.' "$(cat cov-0-0-CFG.dot; printf .)"
check "diamond: DomTree" $'strict digraph {\n\t0 -> { 1 2 3 }\n}\n.' "$(cat cov-0-1-DomTree.dot; printf .)"
check "diamond: comment" "fn idx: 0" "$(xmllint --xpath 'string(/zelcov/comment())' cov.xml)"

rm -f cov-*
"$ccov" -sb -dots -o cov.xml diamond.xml || fail "diamond -sb: status"
check "diamond -sb: files" "cov-0-0-CFG.dot cov-0-1-PreDomTree.dot cov-0-2-PostDomTree.dot cov-0-3-DomGraph.dot cov-0-4-SCCGraph.dot cov-0-5-SBDomGraph.dot" "$(echo cov-0-*)"
sbtext=$'strict digraph {\n\t0 [label="1"];\n\t1 [label="2"];\n\t2 [label="0, 3"];\n\t2 -> { 0 1 }\n}'
want=(
  "0-CFG|"$'strict digraph {\n\t0 -> { 1 2 }\n\t1 -> 3\n\t2 -> 3\n}'
  "1-PreDomTree|"$'strict digraph {\n\t0 -> { 1 2 3 }\n}'
  "2-PostDomTree|"$'strict digraph {\n\t3 -> { 0 1 2 }\n}'
  "3-DomGraph|"$'strict digraph {\n\t0 -> { 1 2 3 }\n\t3 -> { 0 1 2 }\n}'
  "4-SCCGraph|$sbtext"
  "5-SBDomGraph|$sbtext"
)
for w in "${want[@]}"; do
  check "diamond -sb: ${w%%|*}" "${w#*|}" "$(cat "cov-0-${w%%|*}.dot")"
done
grep -qxF $'\t2 [label="0, 3"];' cov-0-4-SCCGraph.dot && grep -qxF $'\t2 -> { 0 1 }' cov-0-4-SCCGraph.dot ||
  fail "diamond -sb: SCCGraph lines"

# The prefix is cut in the answer's own name: a dot in a directory name
# does not send the files out of that directory.
mkdir -p dir.x && "$ccov" -dots -o dir.x/cov.b.xml diamond.xml || fail "dotted directory: status"
check "dotted directory: files" "dir.x/cov-0-0-CFG.dot dir.x/cov-0-1-DomTree.dot" "$(echo dir.x/cov-0-*)"
check "dotted directory: nothing outside" "dir-*" "$(echo dir-*)"

# A super block of fake ends only has an empty label.
mkreq fake.xml '*0>1,2 1>3 2>3 *3'
"$ccov" -sb -dots -o fake.xml fake.xml
grep -qxF $'\t2 [label=""];' fake-0-4-SCCGraph.dot || fail "empty label: $(cat fake-0-4-SCCGraph.dot)"

# Every file Graphviz reads; tred of the super-block graph leaves exactly the
# edges of the super-block dominator graph.  The nested if has an edge the
# reduction drops ({0, 3} to {2}, which {1} also reaches).
graphs=(
  'diamond|0>1,2 1>3 2>3 3'
  'nested if|0>1,3 1>2,3 2>3 3'
  'two diamonds|0>1,2 1>3 2>3 3>4,5 4>6 5>6 6'
  'loop|0>1 1>2 2>1,3 3'
  'unreachable region|0>3 1>2 2>3 3'
  'ladder|0>1,5 1>2,5 2>3,6 3>4,6 4>7 5>6 6>7 7'
)
for g in "${graphs[@]}"; do
  name=${g%%|*}
  rm -f g-*
  mkreq g.xml "${g#*|}"
  "$ccov" -dots -o g.ans.xml g.xml && "$ccov" -sb -dots -o g.ans.xml g.xml || fail "$name: status"
  for f in g-0-*.dot; do
    dot -Tsvg "$f" >/dev/null 2>dot.err && [ ! -s dot.err ] || fail "$name: dot -Tsvg $f: $(cat dot.err)"
  done
  tred g-0-4-SCCGraph.dot >tred.dot 2>dot.err || fail "$name: tred: $(cat dot.err)"
  check "$name: tred" "$(edges tred.dot)" "$(edges g-0-5-SBDomGraph.dot)"
done
mkreq n.xml '0>1,3 1>2,3 2>3 3'
"$ccov" -sb -dots -o n.ans.xml n.xml
check "nested if: super-block graph" $'1 0\n2 0\n2 1' "$(edges n-0-4-SCCGraph.dot)"
check "nested if: reduced" $'1 0\n2 1' "$(edges n-0-5-SBDomGraph.dot)"

# File names: the prefix is the output name up to its first ".", and no
# output file means no prefix; files present are overwritten.
echo old >out-0-0-CFG.dot
"$ccov" -dots -o out.a.xml diamond.xml
check "out.a.xml names" "out-0-0-CFG.dot out-0-1-DomTree.dot" "$(echo out-0-*)"
check "overwritten" "strict digraph {" "$(head -n 1 out-0-0-CFG.dot)"
mkdir plain && (cd plain && "$ccov" -dots ../diamond.xml >answer.xml) || fail "no -o: status"
check "no -o names" "0-0-CFG.dot 0-1-DomTree.dot answer.xml" "$(cd plain && echo *)"

# A file that cannot be created is skipped without a word.
rm -f cov-*
mkdir cov-0-1-DomTree.dot
"$ccov" -dots -o cov.xml diamond.xml 2>err
check "unwritable: status" 0 $?
check "unwritable: quiet" "" "$(cat err)"
check "unwritable: answer" "1 0;2 0;3 0" "$(paths cov.xml)"
[ -s cov-0-0-CFG.dot ] || fail "unwritable: other file missing"

e2e_summary zel_ccov_dots "zel-ccov dots"
