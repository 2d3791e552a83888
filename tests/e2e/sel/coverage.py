#!/usr/bin/env python3
"""Code selection coverage: one small function per statement, over the
operators on integers of 1 to 4 bytes (signed and unsigned), the operand
places (common and banked globals, locals, parameters, constants, call
results) and the statement contexts (expression, condition, return),
compiled under --stack=compiled and --stack=reentrant at -Og1 and -Og9.
Every statement must compile without a message and every output must
assemble without one; a failure names its statement and line.

EXPECTED holds the kinds of statement whose rows are not written yet: a
statement of such a kind may fail and is counted; an entry none of whose
statements fails is listed as "now passing" so that it can go.  The list
shrinks as rows come.
Run with -v to print every failing statement, expected or not.
"""
import os
import re
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pipe18  # noqa: E402

TYPES = {  # (size, signed) -> C type
    (1, 0): "unsigned char", (1, 1): "signed char",
    (2, 0): "unsigned int", (2, 1): "int",
    (3, 0): "unsigned short long", (3, 1): "short long",
    (4, 0): "unsigned long", (4, 1): "long",
}

# operator -> (group, C form of the value from operands a and b)
BINARY = {op: ("arith", "a %s b" % op) for op in ("+", "-", "*", "/", "%", "&", "|", "^", "<<", ">>")}
UNARY = {"~": ("arith", "~a"), "neg": ("arith", "-a"), "!": ("arith", "!a")}
RELATIONS = {op: ("compare", "a %s b" % op) for op in ("==", "!=", "<", "<=", ">", ">=")}
LOGIC = {"&&": ("compare", "a && b"), "||": ("compare", "a || b"), "?:": ("compare", "a ? b : a")}
STEPS = {"pre++": ("arith", "++a"), "post--": ("arith", "a--")}
COMPOUND = {op: ("arith", "a %s b" % op) for op in ("+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>=")}

# The places of operand b; a is the place the statement changes or reads
# first, a plain (banked) global of the same type.  The common place is an
# object of each type at a fixed address in the access bank.
PLACES = ("common", "banked", "local", "param", "const", "call")

# The kinds of statement that may fail for now: (group, stack model,
# places of b, operators), None for any.  Multiplication, division and
# remainder wait for the runtime calls; call results as operands, and under
# the reentrant model parameters, calls with arguments and a byte local
# returned, for the reentrant calls; a condition or a returned == on a
# common-bank operand and && with a constant for their rows.
EXPECTED = [
    ("arith", None, None, {"*", "/", "%", "*=", "/=", "%="}),
    (None, None, {"call"}, None),
    (None, "reentrant", {"param"}, None),
    ("calls", "reentrant", None, {"arg"}),
    ("control", "reentrant", {"local"}, {"return"}),
    ("compare", None, {"common"}, {"if", "return =="}),
    ("compare", None, {"const"}, {"&&"}),
]


def expected(entry, group, model, op, place):
    g, m, places, ops = entry
    return (g is None or g == group) and (m is None or m == model) and \
        (places is None or place in places) and (ops is None or op in ops)


CHUNK = 150


def statements():
    """Yields (group, label, declarations, function text) per statement."""
    n = 0
    common = {k: "com%d%d" % k for k in TYPES}
    for (size, signed), t in sorted(TYPES.items()):
        for place in PLACES:
            def fn(group, label, body, ret="void"):
                nonlocal n
                n += 1
                name = "s%d" % n
                decl = "%s g_a%d, g_b%d;" % (t, n, n)
                if place == "call":
                    decl += " %s c_b%d(void) { return g_b%d; }" % (t, n, n)
                if "@id" in body:
                    decl += " %s id%d(%s x) { return x; }" % (t, n, t)
                params = "%s p_b" % t if place == "param" else "void"
                local = "%s l_b = g_b%d; " % (t, n) if place == "local" else ""
                b = {"common": common[(size, signed)], "banked": "g_b%d" % n, "local": "l_b", "param": "p_b",
                     "const": "3", "call": "c_b%d()" % n}[place]
                text = "%s %s(%s) { %s%s }" % (ret, name, params, local, body.replace("@b", b).replace("@a", "g_a%d" % n)
                                                 .replace("@id", "id%d" % n))
                call = "%s(%s);" % (name, "g_b%d" % n if place == "param" else "")
                return (group, "%s %s %s" % (label, t, place), decl, text, call, label, place)
            yield fn("store", "=", "@a = @b;")
            # A condition on a value is the relation "!= 0" (comparison rows).
            yield fn("compare", "if", "if (@b) @a = @b; else @a = @b;")
            yield fn("compare", "while", "while (@a) { if (@b) break; @a = @b; }")
            yield fn("control", "goto", "@a = @b; goto out; @a = @b; out: ;")
            yield fn("control", "for(;;)", "for (;;) { @a = @b; if (1) break; continue; }")
            yield fn("control", "return", "return @b;", t)
            yield fn("calls", "arg", "@a = @id(@b);")
            yield fn("calls", "delay", "_delay(%d); _delaywdt(%d); __nop(); @a = @b;" % (size * 300, size * 7))
            for op, (group, form) in list(BINARY.items()) + list(RELATIONS.items()) + list(LOGIC.items()):
                v = form.replace("a", "@a", 1).replace("b", "@b") if op != "?:" else "@a ? @b : @a"
                yield fn(group, op, "@a = %s;" % v)
            for op, (group, form) in RELATIONS.items():
                yield fn(group, "if " + op, "if (@a %s @b) @a = @b;" % op)
            for op, (group, form) in list(UNARY.items()) + list(STEPS.items()):
                if place != "banked":
                    continue
                yield fn(group, op, "@a = %s;" % form.replace("a", "@a", 1) if op not in STEPS else form.replace("a", "@a", 1) + ";")
            for op, (group, form) in COMPOUND.items():
                yield fn(group, op, "@a %s @b;" % op)
            yield fn("compare", "return ==", "return @a == @b;", "unsigned char")
            for (s2, g2), t2 in sorted(TYPES.items()):
                if (s2, g2) != (size, signed) and place == "banked":
                    yield fn("convert", "(%s)" % t2, "@a = (%s)(%s)@b;" % (t, t2))


def program(stmts):
    """The C text of the statements, one function per line, main calling
    each, and the statement each line of its declarations, its function
    and its call belongs to."""
    lines = ["void _delay(unsigned long); void _delaywdt(unsigned long); void __nop(void);"]
    lines += ["%s com%d%d @ 0x%X;" % (t, k[0], k[1], 0x10 + 4 * i) for i, (k, t) in enumerate(sorted(TYPES.items()))]
    where = {}
    for i, (group, label, decl, text, call, _, _) in enumerate(stmts):
        # The declarations' functions (a called one, an identity) count
        # with their statement.
        lines.append(decl)
        where[len(lines)] = i
        lines.append(text)
        where[len(lines)] = i
    lines.append("void main(void) {")
    for i, st in enumerate(stmts):
        lines.append("  " + st[4])  # the call, which passes the argument
        where[len(lines)] = i
    lines.append("}")
    return "\n".join(lines), where


def function_of(asm_lines, at):
    """The number of the statement whose functions (sN, its called c_bN
    and idN) hold assembly line at."""
    for i in range(min(at, len(asm_lines)) - 1, -1, -1):
        m = re.match(r"^_(?:s|c_b|id)(\d+):", asm_lines[i])
        if m:
            return int(m.group(1))
    return None


def run_config(scratch, stmts, model, opt):
    """Returns {statement index: reason} for the statements that fail."""
    bad = {}
    keep = list(range(len(stmts)))
    number = {int(re.search(r" s(\d+)\(", st[3]).group(1)): i for i, st in enumerate(stmts)}
    for attempt in range(4):
        text, where = program([stmts[i] for i in keep])
        d = os.path.join(scratch, "%s-%s-%d" % (model, opt, attempt))
        try:
            rc, out = pipe18.compile_c(d, "cov", text, ["--stack=" + model, opt, "--emax=10000"])
        except pipe18.Failed as e:
            return {i: "front end: " + str(e)[:200] for i in keep}
        hit = set()
        for line in out.splitlines():
            m = re.match(r"^cov\.c: (\d+): \((\d+)\)", line)
            # Warnings do not count: the statement compiled.
            if m and not line.endswith("(warning)") and int(m.group(1)) in where:
                i = keep[where[int(m.group(1))]]
                hit.add(i)
                bad.setdefault(i, "cgnyx18 %s" % line.split(": ", 2)[-1])
        if rc != 0 and not hit:
            return {i: "cgnyx18 status %d: %s" % (rc, out[-300:]) for i in keep}
        if hit:
            keep = [i for i in keep if i not in hit]
            continue
        asm_lines = open(os.path.join(d, "cov.as")).read().splitlines()
        for aopt in ([], ["-O"]):
            rc, o = pipe18.assemble(d, "cov.as", "cov.obj", aopt)
            for line in o.splitlines():
                m = re.match(r"^cov\.as: (\d+): \((\d+)\)", line)
                f = function_of(asm_lines, int(m.group(1))) if m else None
                if f is None:
                    bad.setdefault(-1, "asnyx18 %s: %s" % (" ".join(aopt), line))
                    continue
                i = number[f]
                hit.add(i)
                bad.setdefault(i, "asnyx18 %s%s" % ("-O " if aopt else "", line.split(": ", 2)[-1]))
        if not hit:
            return bad
        keep = [i for i in keep if i not in hit]
    return bad


def main():
    if not pipe18.staged():
        print("SKIP: the tool chain is not staged")
        return 0
    verbose = "-v" in sys.argv[1:]
    stmts = list(statements())
    fails = 0
    with tempfile.TemporaryDirectory() as scratch:
        for model in ("compiled", "reentrant"):
            for opt in ("-Og1", "-Og9"):
                bad = {}
                # A chunk's objects fit the device's RAM.
                for at in range(0, len(stmts), CHUNK):
                    part = run_config(scratch, stmts[at:at + CHUNK], model, opt)
                    bad.update({(at + i if i >= 0 else -1): why for i, why in part.items()})
                count = 0
                hits = [0] * len(EXPECTED)  # statements of the entry that fail
                for i, (group, label, decl, text, call, op, place) in enumerate(stmts):
                    listed = [k for k, e in enumerate(EXPECTED) if expected(e, group, model, op, place)]
                    if i in bad and listed:
                        count += 1
                        for k in listed:
                            hits[k] += 1
                        if verbose:
                            print("expected %s %s: %s: %s" % (model, opt, label, bad[i]))
                    elif i in bad:
                        print("FAIL %s %s: statement %d \"%s\" (%s): %s" % (model, opt, i + 1, text, label, bad[i]))
                        fails += 1
                now = [EXPECTED[k] for k in range(len(EXPECTED)) if hits[k] == 0 and
                       (EXPECTED[k][1] is None or EXPECTED[k][1] == model)]
                if -1 in bad:
                    print("FAIL %s %s: %s" % (model, opt, bad[-1]))
                    fails += 1
                print("%s %s: %d statements, %d expected failures%s" % (
                    model, opt, len(stmts), count,
                    "; now passing: " + ", ".join(map(str, now)) if now else ""))
    if fails:
        print("%d coverage failure(s)" % fails)
        return 1
    print("coverage: no unexpected failure")
    return 0


if __name__ == "__main__":
    sys.exit(main())
