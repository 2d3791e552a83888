#!/usr/bin/env python3
"""The generated statement corpus: statements of depth 2 and 3 over
integers of 1 to 4 bytes, signed and unsigned, mixed in one tree, with
operands from every kind of place (globals, locals, parameters,
constants, call values, array elements at variable indexes, members
reached through pointers), in the contexts value, condition, return,
argument and index.  The trees and their values are those of the
differential test's expression generator (tests/difftest/exprgen.py,
whose exact model of C computes what each must give); this script adds
the argument and index contexts and keeps the depth at 2 to 3.

Every program is built by nyxc18 (code generator and assembler) under
--stack=compiled and --stack=reentrant at -Og1 and -Og9 (--opt=none and
--opt=default) and run on nyx18sim; each statement must compile, and give
its value.  A statement refused with a message is taken out (the build
is made again without it) and fails the test unless the refusal is one
the compiler makes on purpose (LASTING) or is listed in
corpus_refused_712_temporary.txt, the statements the general rows have
not reached yet (a listed statement that compiles now is reported, so
that its line can go).
Run with -v to print every refused statement, expected or not.
"""
import os
import sys
import tempfile

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
DIFFTEST = os.path.join(os.path.dirname(os.path.dirname(HERE)), "difftest")
sys.path.insert(0, DIFFTEST)
import difftest  # noqa: E402
import exprgen  # noqa: E402

# The programs: (seed, statements).  Fixed, so that a failure repeats; one
# chunk of results each (exprgen.CHUNK), whose array fits a bank.
SEEDS = [(s, exprgen.CHUNK) for s in range(1, 9)]
DEPTHS = (2, 3)
# Refusals made on purpose: a compiled-model local over 256 bytes, a frame
# over 127 bytes, a bit-field over 8 bits.
LASTING = {"1250", "1465", "741"}
TEMPORARY = os.path.join(HERE, "corpus_refused_712_temporary.txt")
CONFIGS = [(m, o) for m in difftest.MODELS for o in ("off", "on")]
OPTNAME = {"off": "-Og1", "on": "-Og9"}
IX = 8  # elements of the index context's table


class Program(exprgen.Program):
    """exprgen's program with statements of depth 2 to 3 and two more
    contexts: the expression as a call's argument and as an index."""

    def __init__(self, seed, count):
        super().__init__(seed, count, plain_char_signed=False)
        self.depths = DEPTHS
        t = self.tmap["unsigned int"]
        self.ixvals = [exprgen.interesting(t, self.rnd) for _ in range(IX)]
        self.decls.append("unsigned int dt_ix[%d] = {%s};" % (IX, ", ".join("%dU" % v for v in self.ixvals)))

    def statement(self, k, scope, depth):
        rnd = self.rnd
        r = rnd.random()
        if r >= 0.3:
            return super().statement(k, scope, depth)
        scope.statement()
        e = self.expr(depth, scope)
        dst = exprgen.slot(k)
        if r < 0.15:
            # An argument converted to the parameter's type.
            t = rnd.choice(self.types)
            return "%s = %s(%s);" % (dst, self.idcall(t), e.text), exprgen.wrap(exprgen.wrap(e.v, t), self.rtype)
        # An index: the value's low bits (C's & of the promoted value).
        return "%s = dt_ix[(%s) & %d];" % (dst, e.text, IX - 1), self.ixvals[e.v & (IX - 1)]


def generate(seed, count):
    p = Program(seed, count)
    text = p.build()
    return text, sorted(p.expected), p.rtype[1]


def load_temporary():
    """{(seed, index, model, opt): number} of the temporary list; index -1
    stands for the whole program (a refusal on no statement's line, such
    as one in a runtime routine the program calls)."""
    listed = {}
    if os.path.exists(TEMPORARY):
        with open(TEMPORARY) as f:
            for line in f:
                w = line.split("#", 1)[0].split()
                if w:
                    listed[(int(w[0]), -1 if w[1] == "-" else int(w[1]), w[2], w[3])] = w[4]
    return listed


def main():
    if not (os.access(difftest.NYXC, os.X_OK) and os.access(difftest.SIM, os.X_OK)):
        print("SKIP: nyxc18 or nyx18sim is not staged")
        return 0
    verbose = "-v" in sys.argv[1:]
    listed = load_temporary()
    hit = set()
    fails = 0
    counts = {c: [0, 0, 0] for c in CONFIGS}  # run, refused on purpose, listed
    import concurrent.futures
    with tempfile.TemporaryDirectory() as root:
        def one(seed, count):
            return difftest.expr_seed(seed, CONFIGS, root, count, generate(seed, count))
        jobs = int(os.environ.get("ORVIK_JOBS", "4"))
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as ex:
            results = list(ex.map(lambda sc: one(*sc), SEEDS))
    for res in results:
        seed = res["seed"]
        stmts = {k: s for k, _, s in res["expected"]}
        for model, opt in CONFIGS:
            cfg = "%s %s" % (model, OPTNAME[opt])
            kind, info = res["configs"][(model, opt)]
            pruned = res["pruned"][(model, opt)]
            for k, num in sorted(pruned.items()):
                key = (seed, k, model, opt)
                if num in LASTING:
                    counts[(model, opt)][1] += 1
                elif listed.get(key) == num:
                    hit.add(key)
                    counts[(model, opt)][2] += 1
                else:
                    print("FAIL %s: seed %d statement %d refused (%s): %s" % (cfg, seed, k, num, stmts.get(k)))
                    fails += 1
                    continue
                if verbose:
                    print("expected %s: seed %d statement %d refused (%s): %s" % (cfg, seed, k, num, stmts.get(k)))
            if kind == "agreed":
                counts[(model, opt)][0] += res["count"] - len(pruned)
            elif kind == "disagreed" and isinstance(info, list):
                counts[(model, opt)][0] += res["count"] - len(pruned)
                for k, want, got, stmt in info:
                    print("FAIL %s: seed %d statement %d gives 0x%X, C's value 0x%X: %s" % (cfg, seed, k, got, want,
                                                                                          stmt))
                    fails += 1
            elif kind == "ram" and set(info) <= LASTING:
                counts[(model, opt)][1] += res["count"] - len(pruned)
            elif kind == "refused" and {listed.get((seed, -1, model, opt))} == set(info):
                hit.add((seed, -1, model, opt))
                counts[(model, opt)][2] += res["count"] - len(pruned)
            else:
                print("FAIL %s: seed %d: the program %s: %s" % (cfg, seed, kind, info))
                fails += 1
    for (model, opt), (ran, lasting, temp) in counts.items():
        print("corpus %s %s: %d statements ran, %d refused on purpose, %d listed as refused for now" % (
            model, OPTNAME[opt], ran, lasting, temp))
    for key in sorted(set(listed) - hit):
        print("now passing: %d %s %s %s (take its line out of %s)" % (
            key[0], "-" if key[1] < 0 else key[1], key[2], key[3], os.path.basename(TEMPORARY)))
    if fails:
        print("%d corpus failure(s)" % fails)
        return 1
    print("corpus: no unexpected failure")
    return 0


if __name__ == "__main__":
    sys.exit(main())
