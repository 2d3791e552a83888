#!/usr/bin/env python3
"""Code selection coverage: one small function per statement, over the
operators on integers of 1 to 4 bytes (signed and unsigned), the operand
places (common and banked globals, locals, parameters, constants, call
results) and the statement contexts (expression, condition, return), and
over pointers of every kind (aimed, read and written through, moved on,
copied, compared with each other, with addresses and with 0),
compiled under --stack=compiled and --stack=reentrant at -Og1 and -Og9.
A second list covers the other kinds of data: pointers of every kind,
structures, bit-fields, floating point at 3 and 4 bytes and long long,
compiled with long long on and double at 4 bytes.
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
# object of each type at a fixed address in the access bank; elem is an
# element of a global array at an unsigned byte index held in a global,
# for the types of ELEM_TYPES (its statements come last, numbered after
# the pointer statements).
PLACES = ("common", "banked", "local", "param", "const", "call")
ELEM_TYPES = ((1, 0), (1, 1))

# The kinds of statement that may fail for now: (group, stack model,
# places of b, operators), None for any.
EXPECTED = [
]


def expected(entry, group, model, op, place):
    g, m, places, ops = entry
    return (g is None or g == group) and (m is None or m == model) and \
        (places is None or place in places) and (ops is None or op in ops)

# The second list's options: long long on (front end and code generator),
# double at 4 bytes (float stays at 3).
KINDS_POPTS = ("-J", "--longlong=on")
KINDS_COPTS = ("--ll=3", "-MIEEE_DBL")

# (group, label, declarations, body): "$" stands for the statement's own
# prefix, so that each statement has objects of its own.
ST = "struct $T { unsigned char a; unsigned int b; unsigned char c[4]; }"
KINDS = [
    # Pointers: RAM (2 bytes, and 1 byte into bank 0 at -Og9), program
    # memory, mixed, to structures, to functions; loads, stores, moves,
    # comparisons, differences and conversions.
    ("pointers", "ram byte", "unsigned char $b[4], $g, *$p;", "$p = &$b[1]; *$p = 3; $g = *$p; $p += 2; *$p = $g;"),
    ("pointers", "ram word", "unsigned int $w[3], $g, *$p;", "$p = &$w[1]; *$p = 0x1234; $g = *$p;"),
    ("pointers", "bank0", "unsigned char $b @ 0x70; unsigned char $g, *$p;", "$p = &$b; *$p = 5; $g = *$p;"),
    ("pointers", "rom table", "const unsigned char $t[4] = {1, 2, 3, 4}; const unsigned char *$q; unsigned char $g;",
     "$q = &$t[1]; $g = *$q; $q += 1; $g += *$q;"),
    ("pointers", "mixed", "const unsigned char $t[2] = {1, 2}; unsigned char $b[2]; const unsigned char *$m; unsigned char $g;",
     "$m = $t; $g = *$m; $m = $b; $g = *$m;"),
    ("pointers", "member", ST + " $s; struct $T *$p; unsigned char $g;", "$p = &$s; $p->c[1] = 7; $g = $p->c[1]; $p->b = 9;"),
    ("pointers", "function", "void $h(void) { } void (*$f)(void);", "$f = $h; $f();"),
    ("pointers", "function table", "void $h(void) { } void $k(void) { } void (*const $f[2])(void) = {$h, $k}; unsigned char $i;",
     "$f[$i](); $i ^= 1;"),
    ("pointers", "to int", "unsigned char $b[2], *$p; unsigned int $w;", "$p = $b; $w = (unsigned int)$p; $p = (unsigned char *)$w;"),
    ("pointers", "compare", "unsigned char $b[4], *$p, *$q, $g;", "$p = $b; $q = &$b[2]; if ($p == $q) $g = 1; if ($p < $q) $g = 2;"),
    ("pointers", "null test", "unsigned char $b[4], *$p, $g;", "$p = $b; if ($p) $g = 1; if (!$p) $g = 2;"),
    ("pointers", "difference", "unsigned char $b[4], *$p, *$q; int $d;", "$p = $b; $q = &$b[3]; $d = $q - $p;"),
    ("pointers", "index", "unsigned char $b[4], *$p, $i, $g;", "$p = $b; $g = $p[$i];"),
    # Structures.
    ("struct", "copy", ST + " $s, $t;", "$t = $s; $t.b = 5; $t.c[2] = $t.a;"),
    ("struct", "nested", ST + "; struct { unsigned char k; struct $T in; } $o;", "$o.in.b = 0x55AA; $o.k = $o.in.c[3];"),
    ("struct", "array", ST + " $a[5]; unsigned char $i, $g;", "$a[$i].a = 1; $g = $a[$i].c[2]; $a[3].b = 7;"),
    ("struct", "big copy", "struct { unsigned char k[300]; } $x, $y;", "$y = $x;"),
    ("struct", "rom copy", ST + "; const struct $T $r = {1, 2, {3, 4, 5, 6}}; struct $T $t;", "$t = $r;"),
    ("struct", "argument", ST + " $s; void $u(struct $T v) { $s = v; }", "$u($s);"),
    ("struct", "return", ST + " $s, $t; struct $T $u(void) { return $s; }", "$t = $u();"),
    ("struct", "small", "struct { unsigned char a, b; } $s, $t;", "$t = $s; $t.b = $s.a;"),
    ("struct", "byte return", "struct $O { unsigned char a; } $s, $t; struct $O $u(struct $O v) { v.a++; return v; }", "$t = $u($s);"),
    # Bit-fields.
    ("bitfield", "one bit", "struct { unsigned a:1, b:1, c:6; } $s; unsigned char $g;",
     "$s.a = 1; $s.b = 0; $s.a ^= 1; $g = $s.b; if ($s.a) $g = 2; if (!$s.b) $g = 3;"),
    ("bitfield", "wide", "struct { unsigned a:2, f:3, c:3; } $s; unsigned char $g;",
     "$s.f = 5; $s.f += 1; $s.f -= 2; $s.f &= 3; $s.f |= 4; $s.f ^= 1; $s.f = $g; $g = $s.f;"),
    ("bitfield", "condition", "struct { unsigned a:2, f:3, c:3; } $s; unsigned char $g;",
     "if ($s.f) $g = 1; if ($s.f == 3) $g = 2; if ($s.f != 6) $g = 3; if (!$s.f) $g = 4;"),
    # Long long: every operator of the rows; * / % call the runtime.
    ("longlong", "arith", "long long $x, $y, $r;", "$r = $x + $y; $r = $x - $y; $r = $x & $y; $r = $x | $y; $r = $x ^ $y; $r = ~$x; $r = -$x;"),
    ("longlong", "shift", "long long $x, $r; unsigned long long $u; unsigned char $n;",
     "$r = $x << 3; $r = $x >> 5; $u >>= 9; $r <<= $n; $r >>= $n; $r = $x << $n;"),
    ("longlong", "compound", "long long $x, $r;", "$r += $x; $r -= 5; $r &= $x; $r |= 7; $r ^= $x; $r++; --$r;"),
    ("longlong", "relation", "long long $x, $y; unsigned long long $u, $v; unsigned char $g;",
     "if ($x < $y) $g = 1; if ($x >= 5) $g = 2; if ($u > $v) $g = 3; if ($x == $y) $g = 4; if ($x) $g = 5; $g = $x != $y;"),
    ("longlong", "convert", "long long $x; signed char $c; unsigned int $w; __int24 $t; unsigned long $l;",
     "$x = $c; $x = $w; $x = $t; $x = $l; $c = $x; $w = $x; $t = $x; $l = $x;"),
    ("llruntime", "* / %", "long long $x, $y, $r;", "$r = $x * $y; $r = $x / $y; $r = $x % $y;"),
]
FLOAT_OPS = [("float", "ops", "%s $x, $y, $r;", "$r = $x + $y; $r = $x - $y; $r = $x * $y; $r = $x / $y; $r = -$x;"),
             ("float", "relation", "%s $x, $y; unsigned char $g;",
              "if ($x < $y) $g = 1; if ($x >= $y) $g = 2; if ($x == 0.0) $g = 3; if ($x != 1.5) $g = 4;"),
             ("float", "convert", "%s $x; long $l; unsigned char $c; int $i;",
              "$x = $l; $x = $c; $x = $i; $l = $x; $c = $x; $i = $x;"),
             ("float", "constant", "%s $x, $y;", "$x = 1.25; $y = $x; $y = -$y;")]
for t in ("float", "double"):
    KINDS += [(g, "%s %s" % (t, l), d % t, b) for g, l, d, b in FLOAT_OPS]
KINDS.append(("float", "widths", "float $f; double $d;", "$d = $f; $f = $d;"))


CHUNK = 150


def statements():
    """Yields (group, label, declarations, function text) per statement."""
    n = yield from place_statements(0, PLACES, sorted(TYPES))
    n = yield from pointer_statements(n)
    yield from place_statements(n, ("elem",), ELEM_TYPES)


def place_statements(n, places, types):
    """Yields the statements over the operators for each type of types
    and each place of places, their functions numbered on from n; returns
    the last number."""
    common = {k: "com%d%d" % k for k in TYPES}
    for size, signed in types:
        t = TYPES[(size, signed)]
        for place in places:
            def fn(group, label, body, ret="void"):
                nonlocal n
                n += 1
                name = "s%d" % n
                decl = "%s g_a%d, g_b%d;" % (t, n, n)
                if place == "call":
                    decl += " %s c_b%d(void) { return g_b%d; }" % (t, n, n)
                if place == "elem":
                    decl += " %s e_b%d[4]; unsigned char x_i%d;" % (t, n, n)
                if "@id" in body:
                    decl += " %s id%d(%s x) { return x; }" % (t, n, t)
                params = "%s p_b" % t if place == "param" else "void"
                local = "%s l_b = g_b%d; " % (t, n) if place == "local" else ""
                b = {"common": common[(size, signed)], "banked": "g_b%d" % n, "local": "l_b", "param": "p_b",
                     "const": "3", "call": "c_b%d()" % n,
                     "elem": "e_b%d[x_i%d]" % (n, n)}[place]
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
    return n


# Pointer kinds by what a pointer is given: (label, the pointer's type,
# the objects it is aimed at, whether it may be written through).  The
# pointer and its objects are globals of the statement's own; a kind
# given the all-ones value as well is 3 bytes.
POINTER_KINDS = (
    ("ram", "unsigned char *", ("unsigned char o%d_0", "unsigned char o%d_1"), True),
    ("word", "unsigned int *", ("unsigned int o%d_0", "unsigned int o%d_1"), True),
    ("rom", "const unsigned char *", ("const unsigned char o%d_0 = 1", "const unsigned char o%d_1 = 2"), False),
    ("mixed", "const unsigned char *", ("unsigned char o%d_0", "const unsigned char o%d_1 = 2"), False),
    ("far", "const unsigned char *", ("unsigned char o%d_0", "const unsigned char o%d_1 = 2"), False),
)
POINTER_FORMS = (
    ("aim", "@p = &@o0; @p = &@o1;"),
    ("read", "@p = &@o0; @v = *@p; @p = &@o1; @v = *@p;"),
    ("write", "@p = &@o0; *@p = @v;"),
    ("step", "@p = &@o0; @p += 1; @p -= 1;"),
    ("copy", "@p = &@o1; @q = @p;"),
    ("null", "@p = 0; if (@p) @v = 1;"),
    ("==", "@p = &@o0; @q = &@o1; if (@p == @q) @v = 1; if (@p != @q) @v = 2;"),
    ("== &", "@p = &@o1; if (@p == &@o1) @v = 1; if (@p != &@o0) @v = 2;"),
    ("<", "@p = &@o0; @q = &@o1; if (@p < @q) @v = 1; if (@p >= @q) @v = 2;"),
)


def pointer_statements(n):
    """Yields the pointer group, every form over every pointer kind, its
    functions numbered on from n; returns the last number."""
    # Each form twice: on globals, then with the pointers and the value as
    # automatics, which the reentrant model keeps on the software stack.
    for auto in (False, True):
        for kind, ptype, objs, writable in POINTER_KINDS:
            for form, body in POINTER_FORMS:
                if form == "write" and not writable:
                    continue
                n += 1
                vt = "unsigned int" if kind == "word" else "unsigned char"
                if auto:
                    p, q, v = "p", "q", "v"
                    decl = "%s; %s; %s g_v%d;" % (objs[0] % n, objs[1] % n, vt, n)
                    pre = "%s p; %s q; %s v; v = 0; " % (ptype, ptype, vt)
                else:
                    p, q, v = "p_p%d" % n, "p_q%d" % n, "p_v%d" % n
                    decl = "%s %s; %s %s; %s %s; %s; %s;" % (ptype, p, ptype, q, vt, v, objs[0] % n, objs[1] % n)
                    pre = ""
                text = body.replace("@p", p).replace("@q", q).replace("@v", v)
                text = text.replace("@o0", "o%d_0" % n).replace("@o1", "o%d_1" % n)
                if kind == "far":
                    text += " if (%s == 99) %s = (%s)0xFFFFFF;" % (v, p, ptype)
                if auto:
                    text += " g_v%d = v;" % n
                yield ("pointer", "%s %s%s" % (form, kind, " auto" if auto else ""), decl,
                       "void s%d(void) { %s%s }" % (n, pre, text), "s%d();" % n, form, kind)
    return n


def kind_statements(first):
    """Yields the second list's statements in the shape of statements(),
    their functions numbered on from first."""
    for n, (group, label, decl, body) in enumerate(KINDS, first):
        pre = "k%d_" % n
        yield (group, label, decl.replace("$", pre), "void s%d(void) { %s }" % (n, body.replace("$", pre)), "s%d();" % n,
               label, None)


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


def run_config(scratch, stmts, model, opt, copts=(), popts=("-J",), libs=()):
    """Returns {statement index: reason} for the statements that fail."""
    bad = {}
    keep = list(range(len(stmts)))
    number = {int(re.search(r" s(\d+)\(", st[3]).group(1)): i for i, st in enumerate(stmts)}
    for attempt in range(4):
        text, where = program([stmts[i] for i in keep])
        d = os.path.join(scratch, "%s-%s-%d" % (model, opt, attempt))
        try:
            rc, out = pipe18.compile_c(d, "cov", text, ["--stack=" + model, opt, "--emax=10000"] + list(copts), popts, libs)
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
        # The position in keep of each statement's function.
        pos = {re.search(r"\b(s\d+)\(", stmts[i][3]).group(1): k for k, i in enumerate(keep)}
        for aopt in ([], ["-O"]):
            rc, o = pipe18.assemble(d, "cov.as", "cov.obj", aopt)
            for line in o.splitlines():
                m = re.match(r"^cov\.as: (\d+): \((\d+)\)", line)
                f = function_of(asm_lines, int(m.group(1))) if m else None
                if f is None:
                    bad.setdefault(-1, "asnyx18 %s: %s" % (" ".join(aopt), line))
                    continue
                if f not in number:
                    bad.setdefault(-1, "asnyx18 %s: %s" % (" ".join(aopt), line))
                    continue
                i = number[f]
                hit.add(i)
                bad.setdefault(i, "asnyx18 %s%s" % ("-O " if aopt else "", line.split(": ", 2)[-1]))
        if not hit:
            return bad
        keep = [i for i in keep if i not in hit]
    return bad


def check_config(scratch, name, stmts, model, opt, copts, popts, libs, verbose):
    """Runs one list under one configuration, prints its line and any
    unexpected failure; returns the number of those."""
    bad = {}
    fails = 0
    # A chunk's objects fit the device's RAM.
    for at in range(0, len(stmts), CHUNK):
        part = run_config(os.path.join(scratch, name), stmts[at:at + CHUNK], model, opt, copts, popts, libs)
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
    groups = {st[0] for st in stmts}
    now = [EXPECTED[k] for k in range(len(EXPECTED)) if hits[k] == 0 and
           (EXPECTED[k][1] is None or EXPECTED[k][1] == model) and (EXPECTED[k][0] is None or EXPECTED[k][0] in groups)]
    if -1 in bad:
        print("FAIL %s %s: %s" % (model, opt, bad[-1]))
        fails += 1
    print("%s %s %s: %d statements, %d expected failures%s" % (
        name, model, opt, len(stmts), count, "; now passing: " + ", ".join(map(str, now)) if now else ""))
    return fails


def main():
    if not pipe18.staged():
        print("SKIP: the tool chain is not staged")
        return 0
    verbose = "-v" in sys.argv[1:]
    stmts = list(statements())
    # The integers list is given a runtime library, so that products,
    # quotients and remainders call routines it defines (their bodies
    # compiled with the statements): under the compiled model the library
    # the driver passes; under the reentrant model the same integer
    # routines packed on their own (the second list with the 8-byte and
    # the floating-point routines of both formats too), which is how the
    # reentrant runs of the execution tests are given them.
    intlib = (os.path.join(pipe18.STAGE, "nyx", "lib", "c90", "nyx18-intlib-mrb-d24-f24-sz.lpp"),)
    # The second list is given the library too, as the driver passes it for
    # a 4-byte double (every variant holds the 8-byte routines, and its
    # floating-point routines are those of both formats).
    kindlib = (os.path.join(pipe18.STAGE, "nyx", "lib", "c90", "nyx18-intlib-mrb-d32-f24-sz.lpp"),)
    fails = 0
    with tempfile.TemporaryDirectory() as scratch:
        reentlib = (pipe18.int_library(os.path.join(scratch, "intlib")),)
        reentkind = (pipe18.int_library(os.path.join(scratch, "kindlib"), ("mul", "div", "mod") + pipe18.FLOAT_MODULES,
                                        ll=True),)
        lists = (("integers", stmts, (), ("-J",), intlib, reentlib),
                 ("kinds", list(kind_statements(len(stmts) + 1)), KINDS_COPTS, KINDS_POPTS, kindlib, reentkind))
        for name, stmts, copts, popts, libs, rlibs in lists:
            for model in ("compiled", "reentrant"):
                for opt in ("-Og1", "-Og9"):
                    given = rlibs if model == "reentrant" else libs
                    fails += check_config(scratch, name, stmts, model, opt, copts, popts, given, verbose)
    if fails:
        print("%d coverage failure(s)" % fails)
        return 1
    print("coverage: no unexpected failure")
    return 0


if __name__ == "__main__":
    sys.exit(main())
