#!/usr/bin/env bash
# Times zel-ccov, with the dominator tree and with super blocks (-sb), beside
# networkx.immediate_dominators on the same graph (best of three runs each):
# one function of 100,000
# blocks, a chain with a branch from about half the blocks to a random block
# at most 50 away.  Prints the times, the ratios, the peak memory (also on
# half the graph, so that its growth can be seen) and the share of blocks
# that get a probe; then the probe shares on generated structured code
# (sequences, if-else and loops).  Run by hand:
#
#   bench/zel_ccov_bench.sh [path/to/zel-ccov] [blocks]
#
# Without a path the plain build's staged zel-ccov is used, else the first
# build*/stage tree with one (a sanitizer build times far slower).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
ccov=${1:-}
blocks=${2:-100000}
if [ -z "$ccov" ]; then
  for p in "$here"/build/stage/orvik/v*/bin/zel-ccov "$here"/build*/stage/orvik/v*/bin/zel-ccov; do
    [ -x "$p" ] && { ccov=$p; break; }
  done
fi
[ -x "$ccov" ] || { echo "no zel-ccov found; give its path" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }
py=
for p in python3 /usr/bin/python3; do
  "$p" -c 'import networkx' 2>/dev/null && { py=$p; break; }
done
[ -n "$py" ] || { echo "no python3 with networkx" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# gen KIND N FILE: a request of one function of about N blocks.
#   branchy: the chain with branches of at most 50 blocks;
#   structured: nested sequences, if-else and loops, as a compiler makes them.
gen() {
  "$py" - "$@" <<'PY'
import random, sys
kind, n, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rnd = random.Random(1)

def branchy(n):
    succ = [[] for _ in range(n)]
    for i in range(n - 1):
        succ[i].append(i + 1)
        if rnd.random() < 0.5:
            succ[i].append(min(n - 1, max(0, i + rnd.randint(-50, 50))))
    return succ

def structured(n):
    succ = []
    def new():
        succ.append([])
        return len(succ) - 1
    # region(head, budget): code from block head on; returns its last block.
    def region(head, budget, depth):
        cur = head
        while budget > 0:
            r = rnd.random()
            if depth > 8 or budget < 4 or r < 0.15:
                b = new(); succ[cur].append(b); cur = b; budget -= 1
            elif r < 0.65:
                # if (c) A else B, or if (c) A
                part = rnd.randint(2, max(2, min(budget, 30)))
                a = new(); succ[cur].append(a)
                ea = region(a, part // 2, depth + 1)
                join = new()
                if rnd.random() < 0.6:
                    b = new(); succ[cur].append(b)
                    eb = region(b, part - part // 2, depth + 1)
                    succ[eb].append(join)
                else:
                    succ[cur].append(join)
                succ[ea].append(join)
                cur = join; budget -= part + 2
            else:
                # while (c) body: the test, the body back to the test, the way out
                part = rnd.randint(2, max(2, min(budget, 30)))
                test = new(); succ[cur].append(test)
                body = new(); succ[test].append(body)
                eb = region(body, part, depth + 1)
                succ[eb].append(test)
                out = new(); succ[test].append(out)
                cur = out; budget -= part + 3
        return cur
    region(new(), n, 0)
    return succ

# One branchy function of n blocks, or structured functions of 20 to 400
# blocks (as compilers make them) adding up to about n.
funcs = []
if kind == "branchy":
    funcs.append(branchy(n))
else:
    total = 0
    while total < n:
        funcs.append(structured(rnd.randint(20, 400)))
        total += len(funcs[-1])
with open(path, "w") as f:
    f.write('<zelcov>\n')
    for k, succ in enumerate(funcs):
        f.write('<fn name="f%d">\n' % k)
        m = len(succ)
        for i in range(m):
            t = ' type="entry"' if i == 0 else ' type="exit"' if i == m - 1 else ''
            f.write('<bb%s><idx>%d</idx><succs>%s</succs></bb>\n' % (t, i, " ".join(map(str, sorted(set(succ[i]))))))
        f.write('</fn>\n')
    f.write('</zelcov>\n')
PY
}

# nxtime FILE: seconds networkx takes for the dominators of the request.
nxtime() {
  "$py" - "$1" <<'PY'
import sys, time
import xml.etree.ElementTree as ET
import networkx as nx
g = nx.DiGraph()
bbs = ET.parse(sys.argv[1]).getroot().find("fn").findall("bb")
g.add_nodes_from(range(len(bbs)))
for i, bb in enumerate(bbs):
    for s in (bb.findtext("succs") or "").split():
        g.add_edge(i, int(s))
best = None
for _ in range(3):
    t = time.perf_counter()
    nx.immediate_dominators(g, 0)
    t = time.perf_counter() - t
    best = t if best is None else min(best, t)
print("%.3f" % best)
PY
}

# run FILE ARGS...: "seconds peak-KiB probe-share" of the planner, the
# best time of three runs (other work on the machine only adds to a time).
run() {
  local f=$1; shift
  local i best=
  for i in 1 2 3; do
    /usr/bin/time -f '%e %M' -o "$work/time" "$ccov" "$@" -o "$work/ans.xml" "$f"
    best=$(awk -v b="$best" '{ print (b == "" || $1 < b + 0) ? $0 : b }' "$work/time")
  done
  local n
  n=$(grep -c '<bb' "$f")
  # A probe per block that starts a path (the code generator ignores a
  # second path starting at the same block).
  echo "$best $(awk -v n="$n" '/<fn/ { fn++ }
    /<path>/ { sub(/.*<path>/, ""); sub(/[ <].*/, ""); if (!((fn, $0) in seen)) { seen[fn, $0]; p++ } }
    END { printf "%.1f%%", 100 * p / n }' "$work/ans.xml")"
}

gen branchy "$blocks" "$work/b.xml"
gen branchy $((blocks / 2)) "$work/h.xml"
nx=$(nxtime "$work/b.xml")
read -r t_dom m_dom s_dom <<<"$(run "$work/b.xml")"
read -r t_sb m_sb s_sb <<<"$(run "$work/b.xml" -sb)"
read -r _ mh_dom _ <<<"$(run "$work/h.xml")"
read -r _ mh_sb _ <<<"$(run "$work/h.xml" -sb)"
echo "branchy chain of $blocks blocks (each run includes reading and writing the XML):"
printf '  networkx.immediate_dominators  %6.2f s\n' "$nx"
printf '  zel-ccov          %6.2f s  ratio %5.2f  peak %6d KiB (half graph %6d KiB)  probes on %s of blocks\n' \
  "$t_dom" "$(awk -v a="$t_dom" -v b="$nx" 'BEGIN { print a / b }')" "$m_dom" "$mh_dom" "$s_dom"
printf '  zel-ccov -sb      %6.2f s  ratio %5.2f  peak %6d KiB (half graph %6d KiB)  probes on %s of blocks\n' \
  "$t_sb" "$(awk -v a="$t_sb" -v b="$nx" 'BEGIN { print a / b }')" "$m_sb" "$mh_sb" "$s_sb"

gen structured "$blocks" "$work/s.xml"
read -r t_dom _ s_dom <<<"$(run "$work/s.xml")"
read -r t_sb _ s_sb <<<"$(run "$work/s.xml" -sb)"
echo "structured code, $(grep -c '<fn' "$work/s.xml") functions of $(grep -c '<bb' "$work/s.xml") blocks:"
printf '  zel-ccov          %6.2f s  probes on %s of blocks\n' "$t_dom" "$s_dom"
printf '  zel-ccov -sb      %6.2f s  probes on %s of blocks\n' "$t_sb" "$s_sb"
