#!/usr/bin/env bash
# zel-ccov on large graphs: the dominator trees of random graphs (on both
# sides of the 9,999-block switch between the two tree algorithms) against
# networkx.immediate_dominators, tred against the super-block reduction on
# both sides of its 1,024-super-block switch, and a 100,000-block chain,
# deeper than any machine stack, under both planners.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/zel_ccov.bash"
e2e_scratch
cd "$tmp" || exit 1

py=
for p in python3 /usr/bin/python3; do
  "$p" -c 'import networkx' 2>/dev/null && { py=$p; break; }
done
[ -n "$py" ] || { echo "FAIL no python3 with networkx (scripts/install-deps.sh installs it)"; exit 1; }

# gen N SEED FILE: a request of N blocks that all lie between the entry (0)
# and the exit (N-1): each block has a predecessor below it and a successor
# above it, and further random edges, backward ones included, make loops.
gen() {
  "$py" - "$@" <<'PY'
import random, sys
n, seed, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
rnd = random.Random(seed)
succ = [set() for _ in range(n)]
for i in range(1, n):
    succ[rnd.randrange(max(0, i - 60), i)].add(i)
for i in range(n - 1):
    succ[i].add(rnd.randrange(i + 1, min(n, i + 61)))
for _ in range(n // 2):
    a = rnd.randrange(n)
    succ[a].add(min(n - 1, max(0, a + rnd.randrange(-200, 200))))
for _ in range(n // 50):
    succ[rnd.randrange(n)].add(rnd.randrange(n))
with open(path, "w") as f:
    f.write('<zelcov><fn name="f">\n')
    for i in range(n):
        t = ' type="entry"' if i == 0 else ' type="exit"' if i == n - 1 else ''
        f.write('<bb%s><idx>%d</idx><succs>%s</succs></bb>\n' % (t, i, " ".join(map(str, sorted(succ[i])))))
    f.write('</fn></zelcov>\n')
PY
}

# idoms REQUEST DOTFILE [reverse]: compares the tree edges of DOTFILE with
# networkx's immediate dominators of the request's graph (reversed, from the
# exit); prints "ok" or the first differences.
idoms() {
  "$py" - "$@" <<'PY'
import re, sys
import xml.etree.ElementTree as ET
import networkx as nx
req, dotfile = sys.argv[1], sys.argv[2]
reverse = len(sys.argv) > 3
g = nx.DiGraph()
bbs = ET.parse(req).getroot().find("fn").findall("bb")
g.add_nodes_from(range(len(bbs)))
for i, bb in enumerate(bbs):
    for s in (bb.findtext("succs") or "").split():
        g.add_edge(i, int(s))
root = len(bbs) - 1 if reverse else 0
if reverse:
    g = g.reverse()
want = {(d, b) for b, d in nx.immediate_dominators(g, root).items() if b != root}
got = set()
for line in open(dotfile):
    m = re.match(r"\t(\d+) -> (?:\{ ((?:\d+ )+)\}|(\d+))$", line)
    if m:
        for h in (m.group(2) or m.group(3)).split():
            got.add((int(m.group(1)), int(h)))
print("ok" if want == got else "differ: want-only %s got-only %s" % (sorted(want - got)[:5], sorted(got - want)[:5]))
PY
}

for n in 9999 12000; do
  gen "$n" "$n" r.xml
  rm -f r-*
  "$ccov" -dots -o r.ans.xml r.xml || fail "$n blocks: status"
  xmllint --noout r.ans.xml || fail "$n blocks: answer not well-formed"
  check "$n blocks: dominator tree" ok "$(idoms r.xml r-0-1-DomTree.dot)"
  "$ccov" -sb -dots -o r.ans.xml r.xml || fail "$n blocks -sb: status"
  xmllint --noout r.ans.xml || fail "$n blocks -sb: answer not well-formed"
  check "$n blocks -sb: pre-dominator tree" ok "$(idoms r.xml r-0-1-PreDomTree.dot)"
  check "$n blocks -sb: post-dominator tree" ok "$(idoms r.xml r-0-2-PostDomTree.dot reverse)"
done

# The reduction on sets (the 12,000-block graph just run) and on bit rows.
sbs=$(grep -c 'label=' r-0-4-SCCGraph.dot)
[ "$sbs" -gt 1024 ] || fail "12000 blocks: only $sbs super blocks, the reduction on sets is not reached"
tred r-0-4-SCCGraph.dot >tred.dot
check "reduction on sets against tred" "$(edges tred.dot)" "$(edges r-0-5-SBDomGraph.dot)"
gen 1000 7 s.xml
"$ccov" -sb -dots -o s.ans.xml s.xml
sbs=$(grep -c 'label=' s-0-4-SCCGraph.dot)
[ "$sbs" -le 1024 ] && [ "$sbs" -gt 500 ] || fail "1000 blocks: $sbs super blocks, not in the bit-row range"
tred s-0-4-SCCGraph.dot >tred.dot
check "reduction on bit rows against tred" "$(edges tred.dot)" "$(edges s-0-5-SBDomGraph.dot)"

# A chain of 100,000 blocks: one path through all of them.
awk 'BEGIN { n = 100000; print "<zelcov><fn name=\"f\">"
  for (i = 0; i < n; i++)
    printf "<bb%s><idx>%d</idx>%s</bb>\n", i == 0 ? " type=\"entry\"" : i == n - 1 ? " type=\"exit\"" : "",
           i, i < n - 1 ? "<succs>" i + 1 "</succs>" : ""
  print "</fn></zelcov>" }' >chain.xml
# The dominator tree's path runs from the last block up, the super block's
# holds the blocks in ascending order.
for c in 'default|99999 99998 99997' '-sb|0 1 2'; do
  alg=${c%%|*} args=()
  [ "$alg" = default ] || args=("$alg")
  "$ccov" "${args[@]}" -o chain.ans.xml chain.xml || fail "chain $alg: status"
  xmllint --noout chain.ans.xml || fail "chain $alg: answer not well-formed"
  check "chain $alg: one path" 1 "$(xmllint --xpath 'count(/zelcov/fn/path)' chain.ans.xml)"
  xmllint --xpath 'string(/zelcov/fn/path)' chain.ans.xml | tr ' ' '\n' >words
  check "chain $alg: 100000 indices" 100000 "$(wc -l <words)"
  check "chain $alg: first indices" "${c#*|}" "$(head -n 3 words | tr '\n' ' ' | sed 's/ $//')"
done

e2e_summary zel_ccov_random "zel-ccov random"
