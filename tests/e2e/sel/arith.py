#!/usr/bin/env python3
"""Integer arithmetic and relations run end to end on the simulator.

Writes C programs that apply each operator at each size, signed and
unsigned (+ - & | ^, unary - and ~, shifts by constant and by variable
counts, conversions between the sizes; * / % through the runtime
routines of data/sources/nyx18/rt, compiled in the same run), to pairs of
boundary values (0, 1, -1, the minimum and the maximum, 0x80 and 0x7F in
each byte, values that carry across bytes, powers of two), with
variable and constant right operands, in plain and compound assignments,
++ and -- before and after and the values of compound assignments,
the six relations, && and || as branch conditions and as values, ! and loops
with known counts; every result lands in a global
of its own that the simulator dumps at the end.  Under the reentrant
stack model every other statement runs in a function of its own whose
locals (on the software stack) take the operands' values first, and half
of those compute their result into a local before it goes to its global:
stack operands mixed with globals and constants.  Python computes the
expected bytes with C's rules at the operands' width (wrap-around,
division toward zero, the remainder's sign following the dividend; a zero
divisor gives a quotient of all ones and the dividend as remainder, as the
runtime defines it).  Each
program runs through c_run (tests/e2e/lib/nyx18sim.bash): the plain and
the optimized assembly, under the compiled and the reentrant stack
models.  A failing check names its program, its statement and the C line.
"""
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile

SRC = os.environ.get("ORVIK_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", "..", ".."))
STAGE = os.environ.get("ORVIK_STAGE", "")

# c_run for one program; prints the status and what the simulator printed.
RUNNER = r'''
source "$ORVIK_SOURCE_DIR/tests/e2e/lib/common.bash"
source "$ORVIK_SOURCE_DIR/tests/e2e/lib/nyx18sim.bash"
tmp=$1 name=$2 text=$3
shift 3
c_quiet="1262 757 764 765 766 1090"
c_extra=${RT:-}
[ "$LL" = 1 ] && c_parnopts=--longlong=on c_preqopts=-DNYX18RT_LL
c_run NYX18ZQT1 "$name" "$text" "$@"
printf 'status %s\n%s\n' "$st" "$c_out"
exit $fails
'''

# (C type, size in bytes, signed)
TYPES = [("unsigned char", 1, False), ("signed char", 1, True),
         ("unsigned int", 2, False), ("int", 2, True),
         ("__uint24", 3, False), ("__int24", 3, True),
         ("unsigned long", 4, False), ("long", 4, True),
         ("unsigned long long", 8, False), ("long long", 8, True)]


def wrap(v, size, signed):
    v &= (1 << (8 * size)) - 1
    if signed and v >> (8 * size - 1):
        v -= 1 << (8 * size)
    return v


def boundary(size, signed):
    """The boundary values of a type, in its own range."""
    bits = 8 * size
    vals = [0, 1, -1, 1 << (bits - 1), (1 << (bits - 1)) - 1]
    for k in range(size):
        vals += [0x80 << (8 * k), 0x7F << (8 * k)]
    for k in range(1, size):
        vals += [(1 << (8 * k)) - 1, 1 << (8 * k)]  # carries into byte k
    out = []
    for v in vals:
        w = wrap(v, size, signed)
        if w not in out:
            out.append(w)
    return out


def pairs(vals):
    """Every value against a few partners: itself, the next in the list and
    (for the shorter lists of the narrower types) the one three further on,
    to keep the run short."""
    out = []
    n = len(vals)
    for i, a in enumerate(vals):
        for b in (vals[i], vals[(i + 1) % n], vals[(i + 3) % n])[:3 if n <= 16 else 2]:
            if (a, b) not in out:
                out.append((a, b))
    return out


def lit(v, size, signed):
    """A C constant of the type: unsigned ones carry a U (and L for 4 bytes),
    the minimum of a signed type is written as an expression."""
    bits = 8 * size
    suffix = ("U" if not signed else "") + ("L" if size >= 3 else "")
    if signed and v == -(1 << (bits - 1)):
        return "(-%d%s - 1)" % ((1 << (bits - 1)) - 1, suffix)
    if v < 0:
        return "(-%d%s)" % (-v, suffix)
    return "%d%s" % (v, suffix)


BINOPS = {"+": lambda a, b: a + b, "-": lambda a, b: a - b, "&": lambda a, b: a & b,
          "|": lambda a, b: a | b, "^": lambda a, b: a ^ b}
RELS = [("<", lambda a, b: a < b), ("<=", lambda a, b: a <= b), (">", lambda a, b: a > b),
        (">=", lambda a, b: a >= b), ("==", lambda a, b: a == b), ("!=", lambda a, b: a != b)]


# The simulator takes at most 64 dumps: a program holds at most this many
# results, further ones go into the next program.
MAXCHECKS = 60


class Program:
    """One C program: globals, statements of main and the expected dumps."""

    def __init__(self, name):
        self.name = name
        self.ll = False  # set when an 8-byte type appears: long long on in both passes
        self.rt = False  # set when the program calls the runtime: its sources join the run
        self.decls = []
        self.stmts = []
        self.checks = []  # (global, size, expected value, statement)
        self.types = {}  # operand global -> C type
        self.rtypes = {}  # result global -> C type
        self.n = 0

    def var(self, ctype, value, size, signed):
        self.ll |= size == 8
        self.n += 1
        name = "v%d" % self.n
        self.types[name] = ctype
        self.decls.append("%s %s = %s;" % (ctype, name, lit(value, size, signed)))
        return name

    def result(self, ctype, size, expect, stmt_fmt):
        self.n += 1
        name = "r%d" % self.n
        self.ll |= size == 8
        self.decls.append("%s %s;" % (ctype, name))
        self.rtypes[name] = ctype
        stmt = stmt_fmt % {"r": name}
        self.stmts.append(stmt)
        self.checks.append((name, size, expect, stmt))

    def text(self):
        return "\n".join(self.decls + ["void main(void) {"] + ["  " + s for s in self.stmts] + ["}"])

    def stack_text(self):
        """The program with every other statement moved into a function of
        its own, its operand globals copied into locals first (assigned, not
        initialised); every other one of those computes a plain assignment's
        value into a local result.  Returns the text and each check's line."""
        funcs, body, where = [], [], []
        for i, (stmt, (g, _, _, _)) in enumerate(zip(self.stmts, self.checks)):
            if i % 2 == 0:
                body.append("  " + stmt)
                where.append(stmt)
                continue
            ops = sorted(set(re.findall(r"\bv\d+\b", stmt)), key=lambda v: int(v[1:]))
            decl = ["%s l%s;" % (self.types[v], v[1:]) for v in ops]
            copy = ["l%s = %s;" % (v[1:], v) for v in ops]
            text = re.sub(r"\bv(\d+)\b", r"l\1", stmt)
            plain = "%s = " % g
            if i % 4 == 3 and text.startswith(plain) and text.count(g) == 1:
                decl.append("%s lr;" % self.rtypes[g])
                text = "lr = %s %s = lr;" % (text[len(plain):], g)
            fn = "void t%d(void) { %s }" % (i, " ".join(decl + copy + [text]))
            funcs.append(fn)
            body.append("  t%d();" % i)
            where.append(fn)
        return "\n".join(self.decls + funcs + ["void main(void) {"] + body + ["}"]), where


class Batch:
    """Programs of one name, a new one whenever the last is full."""

    def __init__(self, progs, name, limit=MAXCHECKS):
        self.progs, self.name, self.cur, self.limit = progs, name, None, limit

    def get(self, room=1):
        if self.cur is None or len(self.cur.checks) + room > self.limit:
            self.cur = Program("%s%d" % (self.name, sum(p.name.startswith(self.name) for p in self.progs)))
            self.progs.append(self.cur)
        return self.cur


def arith_programs():
    progs = []
    for ctype, size, signed in TYPES:
        vals = boundary(size, signed)
        for form in ("var", "const", "compound", "compound_const", "value")[:None if size < 8 else 2]:
            batch = Batch(progs, "%s_%s" % (ctype.replace(" ", "_").strip("_"), form))
            for a, b in pairs(vals):
                p = batch.get(len(BINOPS))
                va = p.var(ctype, a, size, signed)
                vb = p.var(ctype, b, size, signed) if not form.endswith("const") else lit(b, size, signed)
                for op, fn in BINOPS.items():
                    want = wrap(fn(a, b), size, signed)
                    if form == "value":
                        vc = p.var(ctype, a, size, signed)
                        p.result(ctype, size, want, "%%(r)s = (%s %s= %s);" % (vc, op, vb))
                    elif form.startswith("compound"):
                        p.result(ctype, size, want, "%%(r)s = %s; %%(r)s %s= %s;" % (va, op, vb))
                    else:
                        p.result(ctype, size, want, "%%(r)s = %s %s %s;" % (va, op, vb))
            if form == "var":
                for a in vals:
                    p = batch.get(2)
                    va = p.var(ctype, a, size, signed)
                    p.result(ctype, size, wrap(-a, size, signed), "%%(r)s = -%s;" % va)
                    p.result(ctype, size, wrap(~a, size, signed), "%%(r)s = ~%s;" % va)
            if form == "value":
                for a in vals:
                    p = batch.get(4)
                    for pre, step in (("++", 1), ("--", -1)):
                        vc = p.var(ctype, a, size, signed)
                        p.result(ctype, size, wrap(a + step, size, signed), "%%(r)s = %s%s;" % (pre, vc))
                        vc = p.var(ctype, a, size, signed)
                        p.result(ctype, size, wrap(a, size, signed), "%%(r)s = %s%s;" % (vc, pre))
    return progs


def cdiv(a, b, size, signed):
    """C's quotient at the width; all ones for a zero divisor."""
    if b == 0:
        return wrap(-1, size, signed)
    q = abs(a) // abs(b)
    return wrap(-q if (a < 0) != (b < 0) else q, size, signed)


def cmod(a, b, size, signed):
    """C's remainder at the width; the dividend for a zero divisor."""
    if b == 0:
        return a
    r = abs(a) % abs(b)
    return wrap(-r if a < 0 else r, size, signed)


MULOPS = {"*": lambda a, b, size, signed: wrap(a * b, size, signed), "/": cdiv, "%": cmod}
# The runtime's sources, compiled with every program that uses them.
RTDIR = os.path.join(SRC, "data", "sources", "nyx18", "rt")
RTSRC = " ".join(os.path.join(RTDIR, f) for f in ("mul.c", "div.c", "mod.c"))
RTSRC_LL = RTSRC + " " + os.path.join(RTDIR, "longlong.c")


def muldiv_programs():
    """* / % at every width, signed and unsigned: the edge values (the
    boundary values and powers of two) against partners of the list, zero
    divisors among them, as plain operators, with constant right operands
    (no zero) and as compound assignments, of a variable and of a constant
    (which the front end leaves an int) (8 bytes: plain operators)."""
    progs = []
    for ctype, size, signed in TYPES:
        vals = boundary(size, signed)
        for k in range(1, 8 * size - 1, 5 if size < 8 else 13):
            v = wrap(1 << k, size, signed)
            if v not in vals:
                vals.append(v)
        # One batch per type, so that few programs are part full; 8-byte
        # results and operands fill the data banks sooner.
        batch = Batch(progs, "%s_muldiv" % ctype.replace(" ", "_").strip("_"), 24 if size == 8 else MAXCHECKS)
        for form in ("var", "const", "compound", "compconst")[:1 if size == 8 else 4]:
            # Zero divisors in the plain form (8 bytes: fewer, the 64-step
            # loops are slow to simulate); the compound form on every other
            # pair, its routines being the plain form's.
            cases = pairs(vals)
            if form == "var":
                cases += [(a, 0) for a in vals[::1 if size < 8 else 4]]
            elif form == "compound":
                cases = cases[::2]
            elif form == "compconst":
                cases = cases[1::4]
            for a, b in cases:
                if form in ("const", "compconst") and b == 0:
                    continue
                p = batch.get(len(MULOPS))
                p.rt = True
                va = p.var(ctype, a, size, signed)
                vb = p.var(ctype, b, size, signed) if form in ("var", "compound") else lit(b, size, signed)
                for op, fn in MULOPS.items():
                    want = fn(a, b, size, signed)
                    op = op.replace("%", "%%")  # the statement is a format
                    if form in ("compound", "compconst"):
                        p.result(ctype, size, want, "%%(r)s = %s; %%(r)s %s= %s;" % (va, op, vb))
                    else:
                        p.result(ctype, size, want, "%%(r)s = %s %s %s;" % (va, op, vb))
    # x /= y and x %= y by a variable of a wider type: taken at y's width
    # (x converted to it) and narrowed, y beyond x's range and zero among
    # the divisors.
    for ctype, size, signed in TYPES:
        if size > 3:
            continue
        batch = Batch(progs, "%s_muldiv_wide" % ctype.replace(" ", "_").strip("_"))
        for wtype, wsize, wsigned in TYPES:
            if wtype not in {1: ("int", "unsigned long"), 2: ("long", "unsigned long"), 3: ("long",)}[size]:
                continue
            for a in boundary(size, signed)[::2]:
                for b in (1 << (8 * size), (1 << (8 * size)) + 3, -3, 7, 0):
                    b = wrap(b, wsize, wsigned)
                    p = batch.get(2)
                    p.rt = True
                    va = p.var(ctype, a, size, signed)
                    vb = p.var(wtype, b, wsize, wsigned)
                    wa = wrap(a, wsize, wsigned)
                    for op, fn in (("/", cdiv), ("%%", cmod)):
                        want = wrap(fn(wa, b, wsize, wsigned), size, signed)
                        p.result(ctype, size, want, "%%(r)s = %s; %%(r)s %s= %s;" % (va, op, vb))
    return progs


def relation_programs():
    progs = []
    for ctype, size, signed in TYPES:
        vals = boundary(size, signed)
        for form in ("var", "const"):
            batch = Batch(progs, "%s_rel_%s" % (ctype.replace(" ", "_").strip("_"), form))
            for n, (a, b) in enumerate(pairs(vals)):
                p = batch.get(4 + (size >= 3) + (form == "var") + (form == "var" and n % 3 == 0))
                va = p.var(ctype, a, size, signed)
                vb = p.var(ctype, b, size, signed) if form == "var" else lit(b, size, signed)
                bits = 0
                stmt = ["%(r)s = 0;"]
                for k, (rel, fn) in enumerate(RELS):
                    if fn(a, b):
                        bits |= 1 << k
                    stmt.append("if (%s %s %s) %%(r)s |= %d;" % (va, rel, vb, 1 << k))
                p.result("unsigned char", 1, bits, " ".join(stmt))
                # the relation and ! as values, one relation per pair in turn
                rel, fn = RELS[len(p.checks) % len(RELS)]
                p.result("unsigned char", 1, int(fn(a, b)), "%%(r)s = (%s %s %s);" % (va, rel, vb))
                # and at the operands' own size, where it is no byte or word
                if size >= 3:
                    rel, fn = RELS[(len(p.checks) + 2) % len(RELS)]
                    p.result(ctype, size, int(fn(a, b)), "%%(r)s = (%s %s %s);" % (va, rel, vb))
                p.result("unsigned int", 2, int(a == 0), "%%(r)s = !%s;" % va)
                p.result("unsigned char", 1, int(a != 0), "%%(r)s = (%s != 0);" % va)
                # && and || as conditions and as a value (of variables: with a
                # constant operand they have no rows yet)
                if form != "var":
                    continue
                both, either = a != 0 and b != 0, a != 0 or b != 0
                p.result("unsigned char", 1, int(both) | 2 * int(either) | 4 * int(not both),
                         "%%(r)s = 0; if (%s && %s) %%(r)s |= 1; if (%s || %s) %%(r)s |= 2; if (!(%s && %s)) %%(r)s |= 4;"
                         % (va, vb, va, vb, va, vb))
                if n % 3 == 0:
                    p.result("unsigned char", 1, int(either), "%%(r)s = (%s || %s);" % (va, vb))
    return progs


def shift_programs():
    """<< and >> of every boundary value by constant counts and by a byte
    variable's count (0 among them), and <<= and >>= by both."""
    progs = []
    for ctype, size, signed in TYPES:
        bits = 8 * size
        batch = Batch(progs, "%s_shift" % ctype.replace(" ", "_").strip("_"))
        for a in boundary(size, signed):
            # 8 moves whole bytes (its own rows) where the value is wider than a byte.
            for k in (1, 3, 8, bits - 1) if bits > 8 else (1, 3, bits - 1):
                p = batch.get(2)
                va = p.var(ctype, a, size, signed)
                p.result(ctype, size, wrap(a << k, size, signed), "%%(r)s = %s << %d;" % (va, k))
                p.result(ctype, size, wrap(a >> k, size, signed), "%%(r)s = %s >> %d;" % (va, k))
            for k in (0, 2, bits - 1):
                p = batch.get(2)
                va = p.var(ctype, a, size, signed)
                vk = p.var("unsigned char", k, 1, False)
                p.result(ctype, size, wrap(a << k, size, signed), "%%(r)s = %s << %s;" % (va, vk))
                p.result(ctype, size, wrap(a >> k, size, signed), "%%(r)s = %s >> %s;" % (va, vk))
            # <<= and >>= by a constant and by a variable count
            for k, count in ((3, "3"), (bits - 1, None)):
                p = batch.get(2 + 2 * (count == "3"))
                if count is None:
                    count = p.var("unsigned char", k, 1, False)
                for op, fn in (("<<=", lambda x: x << k), (">>=", lambda x: x >> k)):
                    vc = p.var(ctype, a, size, signed)
                    p.result(ctype, size, wrap(fn(a), size, signed), "%s %s %s; %%(r)s = %s;" % (vc, op, count, vc))
                    if count == "3":  # the value of the assignment
                        vc = p.var(ctype, a, size, signed)
                        p.result(ctype, size, wrap(fn(a), size, signed), "%%(r)s = (%s %s %s);" % (vc, op, count))
    return progs


def conversion_programs():
    """Every value of every type assigned to every other type, alone and as
    the right operand of + on the wider side."""
    progs = []
    for dtype, dsize, dsigned in TYPES:
        batch = Batch(progs, "to_%s" % dtype.replace(" ", "_").strip("_"))
        for stype, ssize, ssigned in TYPES:
            if stype == dtype:
                continue
            for v in boundary(ssize, ssigned):
                p = batch.get(2)
                vs = p.var(stype, v, ssize, ssigned)
                p.result(dtype, dsize, wrap(v, dsize, dsigned), "%%(r)s = %s;" % vs)
                if dsize > ssize:
                    vd = p.var(dtype, 0x1234 & ((1 << (8 * dsize)) - 1), dsize, dsigned)
                    p.result(dtype, dsize, wrap(0x1234 + v, dsize, dsigned), "%%(r)s = %s + %s;" % (vd, vs))
    return progs


def loop_programs():
    """Loops with known counts: for, while and do over counters of each
    size, counting up and down, with break and continue."""
    p = Program("loops")
    progs = [p]
    for ctype, size, signed in TYPES:
        i = p.var(ctype, 0, size, signed)
        count = 10 if size == 1 else 300
        p.result("unsigned int", 2, 3 * count,
                 "%%(r)s = 0; for (%s = 0; %s < %d; %s++) %%(r)s += 3;" % (i, i, count, i))
        p.result("unsigned int", 2, count,
                 "%%(r)s = 0; %s = %d; while (%s != 0) { %s--; %%(r)s++; }" % (i, count, i, i))
        p.result("unsigned int", 2, count // 2,
                 "%%(r)s = 0; %s = 0; do { %s += 2; %%(r)s++; } while (%s < %d);" % (i, i, i, count))
        p.result("unsigned int", 2, 7,
                 "%%(r)s = 0; for (%s = 0; ; ++%s) { if (%s == 7) break; %%(r)s++; }" % (i, i, i))
        p.result("unsigned int", 2, count - count // 2,
                 "%%(r)s = 0; for (%s = 0; %s < %d; %s++) { if (%s & 1) continue; %%(r)s++; }" % (i, i, count, i, i))
    return progs


def run(prog, model, tmp):
    dumps = ["--dump=_%s:%d" % (g, size) for g, size, _, _ in prog.checks]
    if model == "reentrant":
        text, where = prog.stack_text()
    else:
        text, where = prog.text(), prog.stmts
    name = "%s-%s" % (prog.name, model)
    # Long long in force: both bits of the option, as the driver passes them.
    cg = ["--stack=" + model] + (["--ll=3"] if prog.ll else [])
    env = dict(os.environ, LL="1" if prog.ll else "0", RT=(RTSRC_LL if prog.ll else RTSRC) if prog.rt else "")
    proc = subprocess.run(["bash", "-c", RUNNER, "runner", tmp, name, text] + cg + ["---"] + dumps,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True, env=env)
    got = {}
    for line in proc.stdout.splitlines():
        if line.startswith("_") and " = " in line:
            g, _, rest = line.partition(" = ")
            got[g[1:]] = rest.split()
    fails = []
    if proc.returncode != 0 or not proc.stdout.startswith("status 0\n"):
        return ["%s: %s" % (name, proc.stdout.strip()[:2000])]
    lines = text.split("\n")
    for (g, size, want, _), stmt in zip(prog.checks, where):
        want_bytes = ["%02x" % ((want >> (8 * k)) & 0xFF) for k in range(size)]
        if got.get(g) != want_bytes:
            line = next(i + 1 for i, t in enumerate(lines) if t.strip() == stmt)
            fails.append("%s: line %d: %s: want %s, got %s" % (name, line, stmt, " ".join(want_bytes),
                                                                " ".join(got.get(g, ["nothing"]))))
    return fails


# Programs known not to compile yet, by name prefix and stack model (none
# now).  They still run; a known one that passes is reported, so the
# entry can go.
KNOWN = set()


def known(prog, model):
    """A program of KNOWN: its name, or the name followed by its number."""
    return any(m == model and (prog.name == n or (prog.name.startswith(n) and prog.name[len(n):].isdigit()))
               for n, m in KNOWN)


def main():
    for p in ("preq", "parn", "cgnyx18", "asnyx18", "linkra", "romgen", "nyx18sim"):
        if not os.access(os.path.join(STAGE, "nyx", "bin", p), os.X_OK):
            print("SKIP: %s is not staged" % p)
            return 0
    only = sys.argv[1:]
    progs = arith_programs() + muldiv_programs() + relation_programs() + shift_programs() + conversion_programs() + loop_programs()
    # ARITH_MODELS (words) narrows the stack models, so that the build can
    # run each model as a test of its own.
    models = os.environ.get("ARITH_MODELS", "compiled reentrant").split()
    work = [(prog, model) for model in models for prog in progs if not only or any(o in prog.name for o in only)]
    fails = []
    count = sum(len(prog.checks) for prog, _ in work)
    with tempfile.TemporaryDirectory() as tmp:
        # The programs are independent (each has its own directory): a few
        # run at once; the results are reported in the list's order.
        with concurrent.futures.ThreadPoolExecutor(max_workers=3) as pool:
            results = list(pool.map(lambda w: run(w[0], w[1], tmp), work))
        for (prog, model), f in zip(work, results):
            if known(prog, model):
                print("KNOWN %s-%s: %s" % (prog.name, model, "still fails" if f else "passes now"))
                continue
            fails += f
    for f in fails:
        print("FAIL " + f)
    print("nyx18_exec: %d checks, %d failed" % (count, len(fails)))
    return 1 if fails else 0


if __name__ == "__main__":
    sys.exit(main())
