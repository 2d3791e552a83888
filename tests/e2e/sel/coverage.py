#!/usr/bin/env python3
"""Code selection coverage: one small function per statement, over the
operators on integers of 1 to 4 bytes (signed and unsigned), the operand
places (common and banked globals, locals, parameters, constants, call
results) and the statement contexts (expression, condition, return),
compiled under --stack=compiled and --stack=reentrant at -Og1 and -Og9.
Every statement must compile without a message and every output must
assemble without one; a failure names its statement and line.

EXPECTED holds the groups whose rows are not written yet: a statement of
such a group may fail and is counted, one that passes is listed as
"now passes" so that the entry can go.  The list shrinks as rows come.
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

# (group, model) pairs that may fail for now: the integer expression rows
# (the stack-relative operands of the reentrant ones among them).
EXPECTED = {
    ("arith", "compiled"), ("arith", "reentrant"),
    ("compare", "compiled"), ("compare", "reentrant"),
    ("convert", "compiled"),
}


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
                params = "%s p_b" % t if place == "param" else "void"
                local = "%s l_b = g_b%d; " % (t, n) if place == "local" else ""
                b = {"common": common[(size, signed)], "banked": "g_b%d" % n, "local": "l_b", "param": "p_b",
                     "const": "3", "call": "c_b%d()" % n}[place]
                text = "%s %s(%s) { %s%s }" % (ret, name, params, local, body.replace("@b", b).replace("@a", "g_a%d" % n))
                call = "%s(%s);" % (name, "g_b%d" % n if place == "param" else "")
                return (group, "%s %s %s" % (label, t, place), decl, text, call)
            yield fn("store", "=", "@a = @b;")
            # A condition on a value is the relation "!= 0" (comparison rows).
            yield fn("compare", "if", "if (@b) @a = @b; else @a = @b;")
            yield fn("compare", "while", "while (@a) { if (@b) break; @a = @b; }")
            yield fn("control", "goto", "@a = @b; goto out; @a = @b; out: ;")
            yield fn("control", "for(;;)", "for (;;) { @a = @b; if (1) break; continue; }")
            yield fn("control", "return", "return @b;", t)
            yield fn("calls", "arg", "@a = " + "id%d(@b);" % size)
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
    each, and the line each statement's function stands on."""
    lines = ["void _delay(unsigned long); void _delaywdt(unsigned long); void __nop(void);",
             "unsigned char id1(unsigned char x) { return x; }",
             "unsigned int id2(unsigned int x) { return x; }",
             "unsigned short long id3(unsigned short long x) { return x; }",
             "unsigned long id4(unsigned long x) { return x; }"]
    lines += ["%s com%d%d @ 0x%X;" % (t, k[0], k[1], 0x10 + 4 * i) for i, (k, t) in enumerate(sorted(TYPES.items()))]
    where = {}
    for i, (group, label, decl, text, call) in enumerate(stmts):
        lines.append(decl)
        lines.append(text)
        where[len(lines)] = i
    lines.append("void main(void) {")
    lines += ["  " + st[4] for st in stmts]
    lines.append("}")
    return "\n".join(lines), where


def function_of(asm_lines, at):
    """The name of the function whose code holds assembly line at."""
    for i in range(min(at, len(asm_lines)) - 1, -1, -1):
        m = re.match(r"^_(s\d+):", asm_lines[i])
        if m:
            return m.group(1)
    return None


def run_config(scratch, stmts, model, opt):
    """Returns {statement index: reason} for the statements that fail."""
    bad = {}
    keep = list(range(len(stmts)))
    for attempt in range(4):
        text, where = program([stmts[i] for i in keep])
        d = os.path.join(scratch, "%s-%s-%d" % (model, opt, attempt))
        try:
            rc, out = pipe18.compile_c(d, "cov", text, ["--stack=" + model, opt])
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
                i = keep[int(f[1:]) - 1]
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
                expected = 0
                now = set()
                for i, (group, label, decl, text, call) in enumerate(stmts):
                    listed = (group, model) in EXPECTED
                    if i in bad and listed:
                        expected += 1
                        if verbose:
                            print("expected %s %s: %s: %s" % (model, opt, label, bad[i]))
                    elif i in bad:
                        print("FAIL %s %s: statement %d \"%s\" (%s): %s" % (model, opt, i + 1, text, label, bad[i]))
                        fails += 1
                    elif listed:
                        now.add(group)
                if -1 in bad:
                    print("FAIL %s %s: %s" % (model, opt, bad[-1]))
                    fails += 1
                print("%s %s: %d statements, %d expected failures%s" % (
                    model, opt, len(stmts), expected,
                    "; now passing in listed groups: " + ", ".join(sorted(now)) if now else ""))
    if fails:
        print("%d coverage failure(s)" % fails)
        return 1
    print("coverage: no unexpected failure")
    return 0


if __name__ == "__main__":
    sys.exit(main())
