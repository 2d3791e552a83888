#!/usr/bin/env python3
"""Differential tests of nyxc18: random programs whose results must match.

Two generators:
  csmith   csmith's programs, built with nyxc18 for NYX18ZQ01 and run on
           nyx18sim, and built with avr-gcc (int 16 and long 32 bits, as on
           NYX18) and run on simavr; the CRC-32 of the globals that each
           computes (include/csmith.h) must be the same.  A program whose
           reference does not finish, or that needs more RAM than the
           device has, is skipped.
  expr     exprgen.py's expressions, whose values are computed in Python
           with C's rules at NYX18's widths; every element of dt_r the
           simulator dumps must hold its expression's value.

Each program is built under both stack models (--stack=compiled and
--stack=reentrant) with the optimizer on (--opt=default) and off
(--opt=none).  A build that nyxc18 refuses is counted by the numbers of its
error messages, not as a disagreement.  A NYX18 run that does not stop
within the cycle limit while the reference finished is a hang, counted
with the disagreements.

  difftest.py run [--gen csmith|expr] [--seeds A-B | --new N] [--models ...]
                  [--opts ...] [--jobs N] [--results DIR] [--known FILE]
                  [--quiet]
  difftest.py ci  the fixed seeds of ci_seeds.txt; fails on a
                  disagreement not in known_failures.txt
  difftest.py cases [FILE...]   runs the reduced cases of cases/
  difftest.py isolate SEED|FILE K   an exprgen program with expression K alone
  difftest.py oracle FILE MODEL OPT SLOT [WANT]   creduce's test (expr)
  difftest.py oracle-crc FILE MODEL OPT   creduce's test (csmith)

Exit status: 0 all agreed (or only known failures), 1 a disagreement, 77
when a tool the run needs is missing (csmith, avr-gcc, simavr).
"""
import argparse
import collections
import concurrent.futures
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import exprgen  # noqa: E402

INC = os.path.join(HERE, "include")
REPO = os.path.dirname(os.path.dirname(HERE))
STAGE = os.environ.get("ORVIK_STAGE") or os.path.join(REPO, "build", "stage", "orvik", "v2.31")
NYXC = os.path.join(STAGE, "nyx", "bin", "nyxc18")
SIM = os.path.join(STAGE, "nyx", "bin", "nyx18sim")
CHIP = "NYX18ZQ01"
AVR_MCU = "atmega1284p"
SKIP = 77

# csmith's options: programs inside what nyxc18 takes (no floating point,
# no packed structures, no long long, no bit-fields: csmith's are up to 32
# bits wide on int) and small enough for 3.75 KiB of RAM.  Arrays of one
# dimension, no const and no unions: nyxc18 refuses most programs with
# two-dimensional arrays at variable indexes (712), const-qualified
# return types (290) and unions returned by value (712), and a refused
# program tests nothing.  DIFFTEST_CSMITH adds options (words).
CSMITH_OPTS = ["--no-longlong", "--no-float", "--no-packed-struct", "--no-bitfields",
               "--max-funcs", "3", "--max-block-depth", "3", "--max-expr-complexity", "5",
               "--max-array-dim", "1", "--max-array-len-per-dim", "6", "--max-struct-fields", "5",
               "--no-math64", "--no-argc", "--no-consts", "--no-unions"]
NYX_MAX_CYCLES = 200_000_000
AVR_TIMEOUT = 20          # seconds of simavr: the reference's "does not finish"
BUILD_TIMEOUT = 300
EXPR_COUNT = 150          # expressions of one exprgen program
MODELS = ("compiled", "reentrant")
OPTS = ("on", "off")
RAM_MSGS = {"1250"}       # could not find space for a variable

MSG_RE = re.compile(r"^[^(]*\((\d+)\) (.*)$")


def run(cmd, cwd, timeout):
    """(status, output) of a command (argument vector); status None on a
    timeout."""
    try:
        p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           stdin=subprocess.DEVNULL, timeout=timeout)
        return p.returncode, p.stdout.decode("latin-1")
    except subprocess.TimeoutExpired as e:
        return None, (e.stdout or b"").decode("latin-1")


def errors(out):
    """The numbers of the error messages of nyxc18's output, in order
    (warnings and the closing exit-status message left out)."""
    nums = []
    for line in out.splitlines():
        if re.match(r"^ *[0-9]*:\t", line):
            continue
        m = MSG_RE.match(line)
        if m and m.group(1) != "908" and "(warning)" not in m.group(2):
            nums.append(m.group(1))
    return nums


def symbols(path):
    """name -> address of the driver's symbol file (NAME ADDR ...)."""
    syms = {}
    with open(path) as f:
        for line in f:
            w = line.split()
            if len(w) >= 2:
                try:
                    syms[w[0]] = int(w[1], 16)
                except ValueError:
                    pass
    return syms


def error_lines(out):
    """[(line, number)] of the error messages of nyxc18's output: the line
    is that of "FILE: LINE: (N) text", or of the source line shown above a
    caret message; None when neither says it."""
    res, shown = [], None
    for line in out.splitlines():
        m = re.match(r"^ *([0-9]+):\t", line)
        if m:
            shown = int(m.group(1))
            continue
        m = MSG_RE.match(line)
        if not m or m.group(1) == "908" or "(warning)" in m.group(2):
            if not line.startswith("\t"):
                shown = None
            continue
        f = re.match(r"^[^:(]*: ([0-9]+): \(", line)
        res.append((int(f.group(1)) if f else shown, m.group(1)))
    return res


def nyx_build(src, work, model, opt):
    """('ok', hex, symbols) | ('ram', nums, out) | ('refused', nums, out)."""
    os.makedirs(work, exist_ok=True)
    cmd = [NYXC, "--chip=" + CHIP, "--output=intel", "--stack=" + model,
           "--opt=default" if opt == "on" else "--opt=none", "--errors=1000", "-I" + INC, "-q", src]
    st, out = run(cmd, work, BUILD_TIMEOUT)
    base = os.path.join(work, os.path.splitext(os.path.basename(src))[0])
    if st == 0 and os.path.exists(base + ".hex"):
        return "ok", base + ".hex", symbols(base + ".sym")
    nums = errors(out) or (["timeout"] if st is None else ["status%s" % st])
    if RAM_MSGS.intersection(nums):
        return "ram", nums, out
    return "refused", nums, out


def nyx_run(hexfile, dumps):
    """(stop reason, {address: bytes}) of a simulator run with the dumps
    (address, size)."""
    cmd = [SIM, "-mcpu=" + CHIP, "--hex=" + hexfile, "--fill=0xA5", "--max-cycles=%d" % NYX_MAX_CYCLES]
    cmd += ["--dump=0x%X:%d" % d for d in dumps]
    st, out = run(cmd, None, 600)
    stop, got = "error", {}
    for line in out.splitlines():
        if line.startswith("stop "):
            stop = line.split()[1]
            if stop == "cycle":
                stop = "hang"
        m = re.match(r"^0x([0-9A-Fa-f]+) = ((?:[0-9a-f]{2} ?)*)$", line)
        if m:
            got[int(m.group(1), 16)] = bytes(int(b, 16) for b in m.group(2).split())
    return stop, got


def le(b):
    return int.from_bytes(b, "little")


# -- csmith -------------------------------------------------------------------
def csmith_source(seed, work):
    """The program of a seed, its main made to fit a free-standing target:
    no arguments and no printing."""
    raw = os.path.join(work, "raw.c")
    extra = os.environ.get("DIFFTEST_CSMITH", "").split()
    st, out = run(["csmith", "--seed", str(seed), "-o", raw] + CSMITH_OPTS + extra, work, 60)
    if st != 0:
        return None
    with open(raw) as f:
        text = f.read()
    text = text.replace("int main (int argc, char* argv[])", "int main (void)")
    text = re.sub(r'if \(argc == 2 && strcmp\(argv\[1\], "1"\) == 0\) print_hash_value = 1;', "", text)
    text = re.sub(r'printf\("[^"]*"(, [A-Za-z_0-9]+)*\);', ";", text)
    src = os.path.join(work, "prog.c")
    with open(src, "w") as f:
        f.write(text)
    return src


# For reductions: what creduce makes of a program must stay defined; these
# warnings of the reference compiler catch the usual ways it goes astray.
STRICT = ["-Wall", "-Werror=uninitialized", "-Werror=maybe-uninitialized", "-Werror=return-type",
          "-Werror=array-bounds", "-Werror=implicit-function-declaration", "-Werror=aggressive-loop-optimizations"]


def avr_reference(src, work, extra=(), strict=False):
    """('ok', text the program sent) | ('skip', reason)."""
    elf = os.path.join(work, "ref.elf")
    warn = STRICT if strict else ["-w"]
    st, out = run(["avr-gcc", "-mmcu=" + AVR_MCU, "-Os"] + warn + ["-I" + INC] + list(extra) + ["-o", elf, src],
                  work, 120)
    if st != 0:
        return "skip", "reference-build"
    st, out = run(["simavr", "-m", AVR_MCU, elf], work, AVR_TIMEOUT)
    if st is None:
        return "skip", "reference-timeout"
    # The simulator colours its UART lines and breaks long ones.
    out = re.sub(r"\x1b\[[0-9;]*m", "", out)
    m = re.search(r"<([0-9a-f\s]*)>", out)
    if m is None:
        return "skip", "reference-no-result"
    return "ok", re.sub(r"\s", "", m.group(1))


def csmith_seed(seed, cfgs, root):
    """The outcome of one csmith seed under each configuration."""
    work = tempfile.mkdtemp(prefix="cs%d-" % seed, dir=root)
    res = {"gen": "csmith", "seed": seed, "work": work, "configs": {}}
    src = csmith_source(seed, work)
    if src is None:
        res["skip"] = "generator"
        return res
    res["src"] = src
    st, ref = avr_reference(src, work)
    if st != "ok":
        res["skip"] = ref
        return res
    want = int(ref, 16)
    res["want"] = want
    for model, opt in cfgs:
        w = os.path.join(work, "%s-%s" % (model, opt))
        b = nyx_build(src, w, model, opt)
        if b[0] != "ok":
            res["configs"][(model, opt)] = (b[0], b[1])
            continue
        a = b[2].get("_dt_crc")
        stop, got = nyx_run(b[1], [(a, 4)])
        if stop != "sleep":
            res["configs"][(model, opt)] = ("hang" if stop == "hang" else "disagreed", "stop %s" % stop)
        elif le(got.get(a, b"")) != want:
            res["configs"][(model, opt)] = ("disagreed", "crc %08x, reference %08x" % (le(got.get(a, b"")), want))
        else:
            res["configs"][(model, opt)] = ("agreed", "")
    return res


# -- own expressions ----------------------------------------------------------
MARK_RE = re.compile(r"/\* e([0-9]+) \*/$")


def prune_build(text, work, model, opt, rounds=25):
    """Builds an exprgen program; an expression whose line nyxc18 refuses
    is taken out (its statement becomes an empty one, a return of 0 in a
    function of its own) and the program is built again, so that one
    refused expression does not take the others with it.  Returns the
    last build, the source built and {index: error number} of the
    expressions taken out."""
    pruned = {}
    lines = text.split("\n")
    os.makedirs(work, exist_ok=True)
    src = os.path.join(work, "prog.c")
    for _ in range(rounds):
        with open(src, "w") as f:
            f.write("\n".join(lines))
        b = nyx_build(src, work, model, opt)
        if b[0] != "refused":
            break
        hit = False
        for ln, num in error_lines(b[2]):
            if not ln or not 0 < ln <= len(lines):
                continue
            if lines[ln - 1] == "}":
                # Reported at the end of the function: the last of its
                # expressions that is still there.
                while ln > 1 and not MARK_RE.search(lines[ln - 1]) and not lines[ln - 1].startswith(("static", "void")):
                    ln -= 1
            m = MARK_RE.search(lines[ln - 1])
            if m is None:
                continue
            k = int(m.group(1))
            pruned[k] = num
            lines[ln - 1] = ("return 0;" if lines[ln - 1].lstrip().startswith("return ") else ";") + \
                " /* refused e%d */" % k
            hit = True
        if not hit:
            break
    return b, src, pruned


def expr_seed(seed, cfgs, root, count=EXPR_COUNT, program=None):
    """The outcome of one exprgen seed under each configuration; program,
    when given, is the (text, expected values, element size) to build in
    place of the seed's own (another generator built on exprgen's)."""
    work = tempfile.mkdtemp(prefix="ex%d-" % seed, dir=root)
    res = {"gen": "expr", "seed": seed, "work": work, "configs": {}, "count": count}
    text, expected, size = program or exprgen.generate(seed, count, plain_char_signed=False)
    src = os.path.join(work, "prog.c")
    with open(src, "w") as f:
        f.write(text)
    res["src"] = src
    res["expected"] = expected
    res["pruned"] = {}
    for model, opt in cfgs:
        w = os.path.join(work, "%s-%s" % (model, opt))
        b, csrc, pruned = prune_build(text, w, model, opt)
        res["pruned"][(model, opt)] = pruned
        res.setdefault("built", {})[(model, opt)] = open(csrc).read()
        if b[0] != "ok":
            res["configs"][(model, opt)] = (b[0], b[1])
            continue
        d = b[2]["_dt_done"]
        arrays = [(b[2]["_dt_r%d" % (c // exprgen.CHUNK)], min(exprgen.CHUNK, count - c) * size)
                  for c in range(0, count, exprgen.CHUNK)]
        stop, got = nyx_run(b[1], arrays + [(d, 1)])
        if stop != "sleep" or got.get(d) != b"\x5a":
            res["configs"][(model, opt)] = ("hang" if stop == "hang" else "disagreed", "stop %s" % stop)
            continue
        data = b"".join(got.get(a, b"") for a, _ in arrays)
        bad = []
        for k, want, stmt in expected:
            if k in pruned:
                continue
            v = le(data[k * size:(k + 1) * size])
            if v != want:
                bad.append((k, want, v, stmt))
        res["configs"][(model, opt)] = ("disagreed", bad) if bad else ("agreed", "")
    return res


# -- reducing -----------------------------------------------------------------
def isolate(seed, k, count=EXPR_COUNT):
    """The program of an exprgen seed (or a file holding one) with every
    expression but k taken out: the start of a reduction."""
    if os.path.exists(seed):
        text = open(seed).read()
    else:
        text, _, _ = exprgen.generate(int(seed), count, plain_char_signed=False)
    out = []
    for line in text.split("\n"):
        m = MARK_RE.search(line)
        if m and int(m.group(1)) != k:
            line = "return 0;" if line.lstrip().startswith("return ") else ";"
        out.append(line)
    return "\n".join(out)


def oracle(src, model, opt, slot, want=None):
    """True when the NYX18 build of src gives another value in the result
    element slot ("dt_rN[M]", 4 bytes) than the AVR build (and the AVR
    build gives want, when given: a reduction keeps the expression's
    value, not only the difference): the test of a reduction
    (creduce_test.sh)."""
    work = tempfile.mkdtemp(prefix="oracle-")
    try:
        arr, idx = re.match(r"(dt_r[0-9]+)\[([0-9]+)\]$", slot).groups()
        shutil.copy(src, os.path.join(work, "p.c"))
        st, ref = avr_reference(os.path.join(work, "p.c"), work, ["-funsigned-char"], strict=True)
        if st != "ok":
            return False
        b = nyx_build(os.path.join(work, "p.c"), os.path.join(work, "n"), model, opt)
        if b[0] != "ok" or "_" + arr not in b[2]:
            return False
        # The AVR build sends the result arrays in the order of their names.
        names = sorted((n for n in b[2] if re.match(r"_dt_r[0-9]+$", n)), key=lambda n: int(n[5:]))
        stop, got = nyx_run(b[1], [(b[2]["_" + arr] + 4 * int(idx), 4)])
        if stop != "sleep":
            return False
        mine = le(got[b[2]["_" + arr] + 4 * int(idx)])
        # The arrays precede each other in the AVR dump as dtavr.h sends them:
        # their sizes are in the source.
        text = open(src).read()
        pos = 0
        for n in names:
            m = re.search(r"\b%s\[([0-9]+)\];" % n[1:], text)
            if m is None:
                return False
            if n == "_" + arr:
                break
            pos += 4 * int(m.group(1))
        data = bytes.fromhex(ref)
        theirs = le(data[pos + 4 * int(idx):pos + 4 * int(idx) + 4])
        if want is not None and theirs != int(want, 0):
            return False
        return mine != theirs
    finally:
        shutil.rmtree(work, ignore_errors=True)


def run_cases(files, cfgs):
    """Runs the reduced cases (cases/*.c): each names the globals and the
    values it wants in its "want:" comment line (NAME=0xHEX, as many
    bytes as hex digits, little-endian in memory); prints ok or FAIL per
    case and configuration.  Returns the number of failures."""
    fails = 0
    for f in files:
        text = open(f).read()
        m = re.search(r"want:((?:\s+[A-Za-z_][A-Za-z_0-9]*=0x[0-9a-fA-F]+)+)", text)
        if m is None:
            print("%s: no want: line" % f)
            fails += 1
            continue
        wants = [(n, v) for n, v in (w.split("=") for w in m.group(1).split())]
        work = tempfile.mkdtemp(prefix="case-")
        try:
            for model, opt in cfgs:
                b = nyx_build(os.path.abspath(f), os.path.join(work, model + opt), model, opt)
                if b[0] != "ok":
                    print("FAIL %s %s/opt-%s: refused %s" % (os.path.basename(f), model, opt, " ".join(b[1])))
                    fails += 1
                    continue
                dumps = [(b[2]["_" + n], (len(v) - 2) // 2) for n, v in wants]
                stop, got = nyx_run(b[1], dumps)
                bad = ["%s=0x%s" % (n, got.get(a, b"")[::-1].hex()) for (n, v), (a, _) in zip(wants, dumps)
                       if got.get(a, b"")[::-1].hex() != v[2:].lower()]
                if stop != "sleep":
                    bad.append("stop %s" % stop)
                print("%s %s %s/opt-%s%s" % ("FAIL" if bad else "ok  ", os.path.basename(f), model, opt,
                                             ": " + " ".join(bad) if bad else ""))
                fails += bool(bad)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return fails


def oracle_crc(src, model, opt):
    """True when a csmith program's NYX18 build under model and opt stops
    otherwise or computes another checksum than the AVR build, which
    finishes within 5 s: the test of a reduction (creduce_csmith.sh)."""
    global AVR_TIMEOUT, NYX_MAX_CYCLES
    AVR_TIMEOUT = 5
    NYX_MAX_CYCLES = int(os.environ.get("DT_MAX_CYCLES", NYX_MAX_CYCLES))
    work = tempfile.mkdtemp(prefix="oracle-")
    try:
        shutil.copy(src, os.path.join(work, "p.c"))
        st, ref = avr_reference(os.path.join(work, "p.c"), work, strict=True)
        if st != "ok":
            return False
        b = nyx_build(os.path.join(work, "p.c"), os.path.join(work, "n"), model, opt)
        if b[0] != "ok" or "_dt_crc" not in b[2]:
            return False
        stop, got = nyx_run(b[1], [(b[2]["_dt_crc"], 4)])
        return stop != "sleep" or le(got.get(b[2]["_dt_crc"], b"")) != int(ref, 16)
    finally:
        shutil.rmtree(work, ignore_errors=True)


# -- runs ---------------------------------------------------------------------
def tools_missing(gen):
    need = [NYXC, SIM] + (["csmith", "avr-gcc", "simavr"] if gen == "csmith" else [])
    return [t for t in need if shutil.which(t) is None and not os.access(t, os.X_OK)]


def keep(res, results):
    """Copies a disagreeing program and what each run gave to the results
    folder."""
    d = os.path.join(results, "%s-%d" % (res["gen"], res["seed"]))
    os.makedirs(d, exist_ok=True)
    shutil.copy(res["src"], os.path.join(d, "prog.c"))
    # The source each configuration built, its refused expressions taken
    # out (the start of a reduction: difftest.py isolate FILE INDEX).
    for (model, opt), text in res.get("built", {}).items():
        if res["configs"][(model, opt)][0] in ("disagreed", "hang"):
            with open(os.path.join(d, "built-%s-%s.c" % (model, opt)), "w") as f:
                f.write(text)
    with open(os.path.join(d, "report.txt"), "w") as f:
        if "want" in res:
            f.write("reference crc %08x\n" % res["want"])
        for (model, opt), (kind, info) in sorted(res["configs"].items()):
            f.write("%s/opt-%s: %s\n" % (model, opt, kind))
            if kind == "disagreed" and isinstance(info, list):
                for k, want, got, stmt in info:
                    f.write("  dt_r[%d] want 0x%X got 0x%X: %s\n" % (k, want, got, stmt))
            elif info:
                f.write("  %s\n" % (info,))
    return d


def load_known(path):
    """(gen, seed) -> the rest of the line, from the known-failure list."""
    known = {}
    if path and os.path.exists(path):
        with open(path) as f:
            for line in f:
                line = line.split("#", 1)[0].strip()
                if line:
                    w = line.split()
                    known[(w[0], int(w[1]))] = " ".join(w[2:])
    return known


def report(results, cfgs, gen, out):
    """The counts: per stack model and optimizer setting, for programs (and
    expressions of the own generator)."""
    n = len(results)
    skipped = collections.Counter(r["skip"] for r in results if "skip" in r)
    out.write("%s: generated %d, skipped %d%s\n" % (
        gen, n, sum(skipped.values()),
        " (%s)" % ", ".join("%s %d" % kv for kv in sorted(skipped.items())) if skipped else ""))
    for cfg in cfgs:
        c = collections.Counter()
        refused = collections.Counter()
        ram = 0
        ex_ok = ex_bad = 0
        ex_ref = collections.Counter()
        for r in results:
            if "skip" in r:
                continue
            kind, info = r["configs"][cfg]
            if kind == "ram":
                ram += 1
                continue
            c[kind] += 1
            if kind == "refused":
                refused[info[0]] += 1
            elif kind in ("agreed", "disagreed", "hang") and gen == "expr":
                pr = r["pruned"][cfg]
                ex_ref.update(pr.values())
                bad = 0 if kind == "agreed" else len(info) if isinstance(info, list) else r["count"] - len(pr)
                ex_bad += bad
                ex_ok += r["count"] - len(pr) - bad
        compiled = c["agreed"] + c["disagreed"] + c["hang"]
        line = "  %s/opt-%s: compiled %d, refused %d%s, skipped-ram %d, agreed %d, disagreed %d, hang %d" % (
            cfg[0], cfg[1], compiled, c["refused"],
            " (%s)" % ", ".join("%s: %d" % kv for kv in sorted(refused.items())) if refused else "",
            ram, c["agreed"], c["disagreed"], c["hang"])
        if gen == "expr":
            line += "; expressions run %d, agreed %d, disagreed %d, taken out as refused %d%s" % (
                ex_ok + ex_bad, ex_ok, ex_bad, sum(ex_ref.values()),
                " (%s)" % ", ".join("%s: %d" % kv for kv in sorted(ex_ref.items())) if ex_ref else "")
        out.write(line + "\n")


def run_seeds(gen, seeds, cfgs, jobs, results_dir, known, quiet, count=EXPR_COUNT):
    root = tempfile.mkdtemp(prefix="difftest-")
    fn = csmith_seed if gen == "csmith" else expr_seed
    results = []
    failed, known_hit = [], []
    try:
        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as ex:
            def timed(seed):
                t = time.time()
                r = fn(seed, cfgs, root) if gen == "csmith" else fn(seed, cfgs, root, count)
                r["seconds"] = time.time() - t
                return r
            futs = [ex.submit(timed, s) for s in seeds]
            for fut in concurrent.futures.as_completed(futs):
                r = fut.result()
                results.append(r)
                bad = [cfg for cfg, (k, _) in r["configs"].items() if k in ("disagreed", "hang")]
                if bad:
                    d = keep(r, results_dir) if results_dir else None
                    tag = (gen, r["seed"])
                    where = ", ".join("%s/opt-%s" % c for c in sorted(bad))
                    if tag in known:
                        known_hit.append(tag)
                        if not quiet:
                            print("known %s %d (%s): %s" % (gen, r["seed"], where, known[tag]))
                    else:
                        failed.append(tag)
                        print("DISAGREE %s %d (%s)%s" % (gen, r["seed"], where, " -> " + d if d else ""))
                        for cfg in sorted(bad):
                            kind, info = r["configs"][cfg]
                            for item in (info if isinstance(info, list) else [info])[:8]:
                                if isinstance(item, tuple):
                                    k, want, got, stmt = item
                                    item = "expression %d want 0x%X got 0x%X: %s" % (k, want, got, stmt)
                                print("  %s/opt-%s: %s" % (cfg[0], cfg[1], item))
                shutil.rmtree(r["work"], ignore_errors=True)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    results.sort(key=lambda r: r["seed"])
    if results_dir:
        # One line per seed: what each configuration gave (the seeds of
        # run.sh are drawn at random; this is how to run one again).
        os.makedirs(results_dir, exist_ok=True)
        with open(os.path.join(results_dir, "summary.txt"), "a") as f:
            for r in results:
                f.write("%s %d %.0fs %s\n" % (gen, r["seed"], r.get("seconds", 0), r.get("skip") or " ".join(
                    "%s/opt-%s=%s%s" % (c[0], c[1], r["configs"][c][0],
                                        ":" + ",".join(r["configs"][c][1]) if r["configs"][c][0] == "refused" else "")
                    for c in cfgs)))
    report(results, cfgs, gen, sys.stdout)
    return results, failed, known_hit


def parse_seeds(text):
    seeds = []
    for part in text.split(","):
        if "-" in part:
            a, b = part.split("-")
            seeds += range(int(a), int(b) + 1)
        elif part:
            seeds.append(int(part))
    return seeds


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("mode", choices=["run", "ci", "isolate", "oracle", "oracle-crc", "cases"])
    ap.add_argument("args", nargs="*",
                    help="isolate: SEED INDEX; oracle: FILE MODEL OPT SLOT [WANT]; cases: [FILE...]")
    ap.add_argument("--gen", choices=["csmith", "expr"], default="csmith")
    ap.add_argument("--seeds", help="A-B,C,...")
    ap.add_argument("--new", type=int, help="N seeds never run before (drawn at random)")
    ap.add_argument("--models", default=",".join(MODELS))
    ap.add_argument("--opts", default=",".join(OPTS))
    ap.add_argument("--jobs", type=int, default=int(os.environ.get("ORVIK_JOBS", "8")))
    ap.add_argument("--count", type=int, default=EXPR_COUNT, help="expressions per program")
    ap.add_argument("--results", default=None, help="folder for the disagreeing programs")
    ap.add_argument("--known", default=os.path.join(HERE, "known_failures.txt"))
    ap.add_argument("--quiet", action="store_true")
    a = ap.parse_args()
    if a.mode == "isolate":
        sys.stdout.write(isolate(a.args[0], int(a.args[1]), a.count))
        return 0
    if a.mode == "oracle":
        return 0 if oracle(*a.args) else 1
    if a.mode == "oracle-crc":
        return 0 if oracle_crc(*a.args) else 1
    cfgs = [(m, o) for m in a.models.split(",") for o in a.opts.split(",")]
    if a.mode == "cases":
        files = a.args or sorted(os.path.join(HERE, "cases", f) for f in os.listdir(os.path.join(HERE, "cases"))
                                 if f.endswith(".c"))
        return 1 if run_cases(files, cfgs) else 0
    known = load_known(a.known)
    t0 = time.time()
    if a.mode == "ci":
        plan = []
        with open(os.path.join(HERE, "ci_seeds.txt")) as f:
            for line in f:
                line = line.split("#", 1)[0].split()
                if line:
                    plan.append((line[0], parse_seeds(line[1]), int(line[2]) if len(line) > 2 else EXPR_COUNT))
        missing = sorted(set(t for g, _, _ in plan for t in tools_missing(g)))
        if missing:
            print("SKIP: not installed: %s" % " ".join(missing))
            return SKIP
        failed, hit, seen = [], [], set()
        for gen, seeds, count in plan:
            _, f, h = run_seeds(gen, seeds, cfgs, a.jobs, a.results, known, a.quiet, count)
            failed += f
            hit += h
            seen.update((gen, s) for s in seeds)
        for tag in sorted(set(known) & seen - set(hit)):
            print("note: %s %d of the known-failure list agrees now; take it off the list" % tag)
        print("difftest: %d disagreement(s) outside the known-failure list, %d known, %.0f s" % (
            len(failed), len(hit), time.time() - t0))
        return 1 if failed else 0
    missing = tools_missing(a.gen)
    if missing:
        print("SKIP: not installed: %s" % " ".join(missing))
        return SKIP
    if a.new:
        rnd = random.Random()
        seeds = [rnd.randrange(1, 2 ** 31) for _ in range(a.new)]
    else:
        seeds = parse_seeds(a.seeds or "1-10")
    _, failed, hit = run_seeds(a.gen, seeds, cfgs, a.jobs, a.results, known, a.quiet, a.count)
    print("%.0f s" % (time.time() - t0))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
