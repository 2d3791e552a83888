#!/usr/bin/env bash
# zel-ccov's plans checked by running them: for each request and its answer
# (default and -sb), random walks from the entry to the exit execute blocks,
# the probes on executed blocks fire, and the blocks the fired probes' paths
# name must take in every executed real block and no block that did not run.  Graphs: structured (sequences, if/else, loops with breaks
# and early returns) and random, up to 10^4 blocks, with real and with fake
# ends, and small cases where a fake exit follows a branch at once.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/zel_ccov.bash"
e2e_scratch
cd "$tmp" || exit 1

# check_plans KIND N SEED FAKE WALKS: writes the request, runs both planners,
# walks; prints "ok" or the first fault.
check_plans() {
  python3 - "$ccov" "$@" <<'PY'
import random, subprocess, sys
import xml.etree.ElementTree as ET
ccov, kind, n, seed, fake, walks = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5] == "fake", int(sys.argv[6])
rnd = random.Random(seed)

def structured(n):
    # Blocks in layout order; every block but the exit has a successor
    # above it, so a walk that keeps taking the highest one ends.
    succ = []
    def new():
        succ.append(set()); return len(succ) - 1
    exit_pending = []          # blocks that return early, joined to the exit
    def region(budget, depth, loop_exit):
        # Returns (first, last) of a single-entry region; last falls through.
        first = cur = new()
        while budget > 0:
            r = rnd.random()
            if depth < 12 and r < 0.25 and budget > 4:
                # if/else or if-then
                a_first, a_last = region(budget // 3, depth + 1, loop_exit)
                succ[cur].add(a_first)
                if rnd.random() < 0.5:
                    b_first, b_last = region(budget // 3, depth + 1, loop_exit)
                    succ[cur].add(b_first)
                else:
                    b_last = cur
                join = new()
                succ[a_last].add(join); succ[b_last].add(join)
                budget -= max(3, budget // 2); cur = join
            elif depth < 12 and r < 0.4 and budget > 4:
                # loop: header tests, body, latch back to the header
                head = new(); succ[cur].add(head)
                after_slot = []
                b_first, b_last = region(budget // 3, depth + 1, after_slot)
                succ[head].add(b_first)
                latch = new(); succ[b_last].add(latch); succ[latch].add(head)
                after = new(); succ[head].add(after); succ[latch].add(after)
                for x in after_slot: succ[x].add(after)
                budget -= max(3, budget // 2); cur = after
            elif r < 0.45 and loop_exit is not None:
                # break out of the enclosing loop
                brk = new(); succ[cur].add(brk); loop_exit.append(brk)
                nxt = new(); succ[cur].add(nxt); cur = nxt; budget -= 2
            elif r < 0.5:
                # early return
                ret = new(); succ[cur].add(ret); exit_pending.append(ret)
                nxt = new(); succ[cur].add(nxt); cur = nxt; budget -= 2
            else:
                nxt = new(); succ[cur].add(nxt); cur = nxt; budget -= 1
        return first, cur
    first, last = region(n, 0, None)
    ex = new()
    succ[last].add(ex)
    for r in exit_pending: succ[r].add(ex)
    return succ

def randomg(n):
    succ = [set() for _ in range(n)]
    for i in range(1, n):
        succ[rnd.randrange(max(0, i - 30), i)].add(i)
    for i in range(n - 1):
        succ[i].add(rnd.randrange(i + 1, min(n, i + 31)))
    for _ in range(n // 2):
        a = rnd.randrange(n - 1)
        succ[a].add(min(n - 1, max(0, a + rnd.randrange(-50, 50))))
    return succ

if kind == "structured":
    succ = structured(n)
elif kind == "random":
    succ = randomg(n)
else:  # a literal graph "0>1 1>2,3 ..." in block order
    succ = []
    for tok in kind.split():
        s = tok.split(">")[1] if ">" in tok else ""
        succ.append({int(x) for x in s.split(",") if x})
n = len(succ)
if fake and kind in ("structured", "random"):
    # A fake entry before block 0 and a fake exit after the last, joined to
    # more than one block each, as a front end with several entries and
    # returns would make them.
    succ = [{b + 1 for b in s} for s in succ]
    succ.insert(0, {1})
    succ.append(set())
    n = len(succ)
    succ[n - 2].add(n - 1)
    for _ in range(max(1, n // 200)):
        b = rnd.randrange(1, n - 1)
        succ[b].add(n - 1)
    for _ in range(max(1, n // 500)):
        succ[0].add(rnd.randrange(1, n - 1))
entry, exit_ = 0, n - 1
with open("req.xml", "w") as f:
    f.write('<zelcov><fn name="f">\n')
    for i in range(n):
        t = ''
        if i == entry: t = ' type="entry"'
        if i == exit_: t = ' type="exit"'
        if t and fake: t += ' fake="true"'
        s = " ".join(map(str, sorted(succ[i])))
        f.write('<bb%s><idx>%d</idx>%s</bb>\n' % (t, i, "<succs>%s</succs>" % s if s else ""))
    f.write('</fn></zelcov>\n')

# Every block lies between the ends, so each walk can finish.
reach = {exit_}
preds = [[] for _ in range(n)]
for a in range(n):
    for b in succ[a]: preds[b].append(a)
stack = [exit_]
while stack:
    x = stack.pop()
    for p in preds[x]:
        if p not in reach: reach.add(p); stack.append(p)
assert len(reach) == n, "generator: a block does not reach the exit"
# Distance to the exit, so a walk can be steered home.
dist = [None] * n; dist[exit_] = 0; q = [exit_]
for x in q:
    for p in preds[x]:
        if dist[p] is None: dist[p] = dist[x] + 1; q.append(p)
real = lambda b: not (fake and b in (entry, exit_))

for alg in ([], ["-sb"]):
    name = "-sb" if alg else "default"
    r = subprocess.run([ccov] + alg + ["-o", "ans.xml", "req.xml"], capture_output=True, text=True)
    if r.returncode != 0:
        print("%s: status %d %s" % (name, r.returncode, r.stderr)); sys.exit(0)
    probes = {}
    for p in ET.parse("ans.xml").getroot().find("fn").findall("path"):
        blocks = [int(x) for x in (p.text or "").split()]
        if blocks: probes.setdefault(blocks[0], []).append(blocks)
    for w in range(walks):
        b, steps, ran = entry, 0, set()
        limit = 4 * n + 50
        while True:
            ran.add(b)
            if b == exit_: break
            out = sorted(succ[b])
            steps += 1
            if steps < limit and rnd.random() < 0.8:
                b = rnd.choice(out)
            else:
                b = min(out, key=lambda s: dist[s])
        proved = set()
        for x in ran:
            for path in probes.get(x, ()): proved.update(path)
        missing = sorted(x for x in ran if real(x) and x not in proved)
        wrong = sorted(proved - ran)
        if missing or wrong:
            print("%s: walk %d: unproven %s, proven but not run %s" % (name, w, missing[:8], wrong[:8]))
            sys.exit(0)
print("ok")
PY
}

# Each case: name | graph kind | blocks | seed | ends | walks.
while IFS='|' read -r name kind n seed ends walks; do
  check "$name" ok "$(check_plans "$kind" "$n" "$seed" "$ends" "$walks")"
done <<'TABLE'
fake exit right after a branch|0>1 1>2,3 2>3 3|4|1|fake|50
fake exit after a branch and a loop|0>1 1>2,4 2>3 3>2,1,4 4|5|1|fake|100
fake exit below a two-way block with a join|0>1 1>2,3 2>4 3>4,5 4>5 5|6|1|fake|100
structured, small|structured|60|1|real|300
structured, small, fake ends|structured|60|2|fake|300
random, small|random|60|3|real|300
random, small, fake ends|random|60|4|fake|300
structured, 1000 blocks|structured|1000|5|real|300
structured, 1000 blocks, fake ends|structured|1000|6|fake|300
random, 1000 blocks|random|1000|7|real|300
random, 1000 blocks, fake ends|random|1000|8|fake|300
structured, 10^4 blocks|structured|10000|9|real|200
structured, 10^4 blocks, fake ends|structured|10000|10|fake|200
random, 10^4 blocks|random|10000|11|real|200
random, 10^4 blocks, fake ends|random|10000|12|fake|200
TABLE

e2e_summary zel_ccov_walks "zel-ccov plans walked"
