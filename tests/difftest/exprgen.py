"""Random integer expressions with their values, for the differential tests.

One program holds many expressions: trees of depth 1 to 4 over C's integer
operators (arithmetic, shifts, bitwise, relational, logical, unary, casts,
?:, the comma, assignments and compound assignments, ++ and --) with
operands of every integer type of 1 to 4 bytes (8 with long long), signed
and unsigned, mixed in one tree, taken from globals, locals, parameters,
constants, call values, array elements at variable indexes and members
reached through pointers.  Each expression is used as a value (stored),
as a condition (if, ?:, while) or as a function's return value; its
result lands in an element of the global arrays dt_r0, dt_r1, ... (CHUNK
elements each: nyxc18 refuses stores into an array of more than 256
bytes), which the simulator dumps at the end.  The expected value of each element is computed here,
exactly, with C's rules at NYX18's widths: char 8 bits (plain char
signed), short and int 16, __int24 24, long 32, long long 64; a right
shift of a negative value is arithmetic and a conversion to a signed type
wraps around, as the compiler defines them.  Nothing undefined is
generated: a node whose operation would overflow a signed type, shift by
a negative count or one not below the width, shift a negative value left,
or divide by zero (or the minimum by -1) is drawn again, and a leaf is
taken when drawing keeps failing.

The generator is deterministic for a seed (random.Random(seed)).
"""
import random

# (C name, bytes, signed, rank): the rank orders the conversions; 3 is int.
TYPES = [
    ("signed char", 1, True, 1), ("unsigned char", 1, False, 1), ("char", 1, True, 1),
    ("short", 2, True, 2), ("unsigned short", 2, False, 2),
    ("int", 2, True, 3), ("unsigned int", 2, False, 3),
    ("__int24", 3, True, 4), ("__uint24", 3, False, 4),
    ("long", 4, True, 5), ("unsigned long", 4, False, 5),
]
LONGLONG = [("long long", 8, True, 6), ("unsigned long long", 8, False, 6)]
TY = {t[0]: t for t in TYPES + LONGLONG}
INT = TY["int"]
UINT = TY["unsigned int"]


def bits(t):
    return 8 * t[1]


def tmin(t):
    return -(1 << (bits(t) - 1)) if t[2] else 0


def tmax(t):
    return (1 << (bits(t) - 1)) - 1 if t[2] else (1 << bits(t)) - 1


def wrap(v, t):
    """v converted to t: modulo 2^bits, into t's range."""
    v &= (1 << bits(t)) - 1
    if t[2] and v >> (bits(t) - 1):
        v -= 1 << bits(t)
    return v


def promote(t):
    if t[3] >= 3:
        return t
    if t[1] < 2 or t[2]:
        return INT
    return UINT


def common(a, b):
    a, b = promote(a), promote(b)
    if a == b:
        return a
    # Every wider rank here has more bits, so the greater (rank, unsigned)
    # is C's common type at these widths.
    return max(a, b, key=lambda t: (t[3], not t[2]))


def cdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a < 0) == (b < 0) else -q


class UB(Exception):
    pass


def binop(op, ta, va, tb, vb):
    """The type and value of va OP vb (C's rules), or UB."""
    if op in ("<<", ">>"):
        t = promote(ta)
        n = vb
        if n < 0 or n >= bits(t):
            raise UB
        if op == "<<":
            if t[2] and va < 0:
                raise UB
            r = va << n
            if t[2] and r > tmax(t):
                raise UB
            return t, wrap(r, t)
        return t, va >> n
    if op in ("&&", "||"):
        return INT, int(bool(va) and bool(vb)) if op == "&&" else int(bool(va) or bool(vb))
    t = common(ta, tb)
    a, b = wrap(va, t), wrap(vb, t)
    if op in ("<", ">", "<=", ">=", "==", "!="):
        return INT, int({"<": a < b, ">": a > b, "<=": a <= b, ">=": a >= b, "==": a == b, "!=": a != b}[op])
    if op in ("/", "%"):
        if b == 0 or (t[2] and a == tmin(t) and b == -1):
            raise UB
        q = cdiv(a, b)
        r = q if op == "/" else a - q * b
        return t, wrap(r, t)
    r = {"+": a + b, "-": a - b, "*": a * b, "&": a & b, "|": a | b, "^": a ^ b}[op]
    if t[2] and not tmin(t) <= r <= tmax(t):
        raise UB
    return t, wrap(r, t)


def unop(op, t, v):
    if op == "!":
        return INT, int(v == 0)
    p = promote(t)
    if op == "-":
        if p[2] and v == tmin(p):
            raise UB
        return p, wrap(-v, p)
    if op == "~":
        return p, wrap(~v, p)
    return p, v  # unary plus


CHUNK = 50


def slot(k):
    """The element that holds the value of expression k."""
    return "dt_r%d[%d]" % (k // CHUNK, k % CHUNK)


class Node:
    __slots__ = ("text", "t", "v")

    def __init__(self, text, t, v):
        self.text, self.t, self.v = text, t, v


def literal(t, v, rnd):
    """C text of the constant v of type t; the text has type t."""
    name = t[0]
    if t[3] < 3 or t[1] == 3:
        # No literal has these types: a cast of a long constant.
        return "((%s)%s)" % (name, literal(TY["long"], v, rnd))
    suffix = {"int": "", "unsigned int": "U", "long": "L", "unsigned long": "UL",
              "long long": "LL", "unsigned long long": "ULL"}[name]
    if v < 0:
        if v == tmin(t):
            return "(-%s - 1)" % literal(t, -v - 1, rnd)
        return "(-%s)" % literal(t, -v, rnd)
    # A hexadecimal form of an unsigned value above the signed maximum has
    # the unsigned type without its suffix; a decimal long needs no L when
    # it exceeds int.
    if not t[2] and suffix != "" and v > tmax(TY[name.replace("unsigned ", "")]) and rnd.random() < 0.5:
        return "0x%X%s" % (v, suffix[1:])
    if name == "long" and v > 32767 and rnd.random() < 0.5:
        return "%d" % v
    if rnd.random() < 0.3:
        return "0x%X%s" % (v, suffix)
    return "%d%s" % (v, suffix)


def interesting(t, rnd):
    """A value of t, often one at or near an edge."""
    lo, hi = tmin(t), tmax(t)
    r = rnd.random()
    if r < 0.35:
        c = [0, 1, 2, lo, hi, hi - 1, lo + 1, 0x7F, 0x80, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFFFF, 0x10000,
             0x7FFFFF, 0x800000, 0xFFFFFF, -1, -2, -128, -129, 3, 7, 8, 15, 16]
        return wrap(rnd.choice(c), t)
    if r < 0.6:
        return wrap(rnd.randint(-40, 40), t)
    return rnd.randint(lo, hi)


class Program:
    """The global declarations and the functions of one generated program."""

    def __init__(self, seed, count, longlong=False, plain_char_signed=True):
        self.rnd = random.Random(seed)
        self.types = TYPES + (LONGLONG if longlong else [])
        if not plain_char_signed:
            self.types = [("char", 1, False, 1) if t[0] == "char" else t for t in self.types]
        self.tmap = {t[0]: t for t in self.types}
        self.count = count
        # The range of the depth of each statement's tree (its at most).
        self.depths = (1, 4)
        self.rtype = self.tmap["unsigned long long" if longlong else "unsigned long"]
        self.decls = []       # global declarations
        self.funcs = []       # function definitions
        self.main = []        # statements of main
        self.expected = []    # (index, value, C text of the statement)
        self.globals = []     # Node leaves of the globals
        self.idcalls = {}     # type name -> identity function name
        self.nscratch = 0
        self._globals()

    # -- leaves --------------------------------------------------------------
    def _globals(self):
        rnd = self.rnd
        for i, t in enumerate(self.types):
            for k in range(2):
                v = interesting(t, rnd)
                n = "g%d_%d" % (i, k)
                self.decls.append("%s %s = %s;" % (t[0], n, literal(t, v, rnd)))
                self.globals.append(Node(n, t, v))
        # Arrays with index variables (globals of 1 and 2 bytes).
        self.arrays = []
        for i in range(4):
            t = rnd.choice(self.types)
            vals = [interesting(t, rnd) for _ in range(6)]
            n = "ga%d" % i
            self.decls.append("%s %s[6] = {%s};" % (t[0], n, ", ".join(literal(t, v, rnd) for v in vals)))
            self.arrays.append((n, t, vals))
        self.indexes = []
        for i in range(3):
            it = rnd.choice([self.tmap["unsigned char"], self.tmap["int"], self.tmap["signed char"],
                             self.tmap["unsigned int"]])
            v = rnd.randint(0, 5)
            n = "gi%d" % i
            self.decls.append("%s %s = %d;" % (it[0], n, v))
            self.indexes.append(Node(n, it, v))
        # A structure reached through a pointer, and pointers to scalars.
        self.members = []
        fields = []
        for i in range(5):
            t = rnd.choice(self.types)
            fields.append((t, interesting(t, rnd)))
        self.decls.append("struct dts { %s };" % " ".join("%s f%d;" % (t[0], i) for i, (t, _) in enumerate(fields)))
        self.decls.append("struct dts gs = {%s};" % ", ".join(literal(t, v, rnd) for t, v in fields))
        self.decls.append("struct dts *gp = &gs;")
        for i, (t, v) in enumerate(fields):
            self.members.append(Node("gp->f%d" % i, t, v))
        self.pointers = []
        for i in range(3):
            g = rnd.choice(self.globals)
            n = "gq%d" % i
            self.decls.append("%s *%s = &%s;" % (g.t[0], n, g.text))
            self.pointers.append(Node("(*%s)" % n, g.t, g.v))
        # Functions whose values are a global's.
        self.getters = []
        for i in range(3):
            g = rnd.choice(self.globals)
            n = "get%d" % i
            self.funcs.append("static %s %s(void) { return %s; }" % (g.t[0], n, g.text))
            self.getters.append(Node("%s()" % n, g.t, g.v))

    def idcall(self, t):
        n = self.idcalls.get(t[0])
        if n is None:
            n = "id%d" % len(self.idcalls)
            self.idcalls[t[0]] = n
            self.funcs.append("static %s %s(%s x) { return x; }" % (t[0], n, t[0]))
        return n

    def leaf(self, scope):
        rnd = self.rnd
        r = rnd.random()
        if r < 0.2:
            t = rnd.choice(self.types)
            v = interesting(t, rnd)
            return Node(literal(t, v, rnd), t, v)
        if r < 0.35:
            return rnd.choice(self.globals)
        if r < 0.55 and scope.vars:
            return rnd.choice(scope.vars)
        if r < 0.68:
            n, t, vals = rnd.choice(self.arrays)
            ix = rnd.choice(self.indexes + scope.indexes)
            return Node("%s[%s]" % (n, ix.text), t, vals[ix.v])
        if r < 0.78:
            return rnd.choice(self.members + scope.members)
        if r < 0.84:
            return rnd.choice(self.pointers)
        if r < 0.9:
            return rnd.choice(self.getters)
        # The identity function of some type over another leaf.
        t = rnd.choice(self.types)
        a = self.leaf(scope)
        return Node("%s(%s)" % (self.idcall(t), a.text), t, wrap(a.v, t))

    # -- trees ---------------------------------------------------------------
    BINOPS = ["+", "-", "*", "/", "%", "<<", ">>", "&", "|", "^", "<", ">", "<=", ">=", "==", "!=",
              "&&", "||"]

    def expr(self, depth, scope):
        """A tree of at most depth operator levels."""
        rnd = self.rnd
        if depth <= 0:
            return self.leaf(scope)
        for _ in range(10):
            try:
                return self._node(depth, scope)
            except UB:
                continue
        return self.leaf(scope)

    def _node(self, depth, scope):
        rnd = self.rnd
        r = rnd.random()
        sub = lambda: self.expr(rnd.randint(0, depth - 1), scope)
        if r < 0.55:
            op = rnd.choice(self.BINOPS)
            a = sub()
            if op in ("<<", ">>") and rnd.random() < 0.6:
                # Counts mostly within the width, so that the node is kept.
                w = bits(promote(a.t))
                n = rnd.randint(0, w - 1)
                b = Node(literal(INT, n, rnd), INT, n) if rnd.random() < 0.5 else self._count(scope, n)
            else:
                b = sub()
            t, v = binop(op, a.t, a.v, b.t, b.v)
            return Node("(%s %s %s)" % (a.text, op, b.text), t, v)
        if r < 0.67:
            op = rnd.choice(["-", "~", "!", "+"])
            a = sub()
            t, v = unop(op, a.t, a.v)
            return Node("(%s%s)" % (op, a.text), t, v)
        if r < 0.77:
            t = rnd.choice(self.types)
            a = sub()
            return Node("((%s)%s)" % (t[0], a.text), t, wrap(a.v, t))
        if r < 0.85:
            c, a, b = sub(), sub(), sub()
            t = common(a.t, b.t)
            return Node("(%s ? %s : %s)" % (c.text, a.text, b.text), t, wrap(a.v if c.v else b.v, t))
        if r < 0.89:
            a, b = sub(), sub()
            return Node("(%s, %s)" % (a.text, b.text), b.t, b.v)
        return self._assign(depth, scope)

    def _count(self, scope, n):
        """A variable holding the shift count n: an identity call over it."""
        t = self.rnd.choice([self.tmap["unsigned char"], self.tmap["int"], self.tmap["long"],
                             self.tmap["unsigned int"], self.tmap["signed char"]])
        return Node("%s(%s)" % (self.idcall(t), literal(t, n, self.rnd)), t, n)

    def _assign(self, depth, scope):
        """An assignment to a scratch local, which nothing else reads: its
        value is set first (a comma) where the operator reads it."""
        rnd = self.rnd
        s = scope.scratch(rnd.choice(self.types))
        e = self.expr(rnd.randint(0, depth - 1), scope)
        r = rnd.random()
        if r < 0.3:
            return Node("(%s = %s)" % (s.text, e.text), s.t, wrap(e.v, s.t))
        k = interesting(s.t, rnd)
        init = "%s = %s" % (s.text, literal(s.t, k, rnd))
        if r < 0.5:
            op = rnd.choice(["++", "--"])
            # The step itself must not overflow, whichever value is used.
            t, v = binop(op[0], s.t, k, INT, 1)
            if rnd.random() < 0.5:
                return Node("(%s, %s%s)" % (init, s.text, op), s.t, k)
            return Node("(%s, %s%s)" % (init, op, s.text), s.t, wrap(v, s.t))
        op = rnd.choice(["+", "-", "*", "/", "%", "<<", ">>", "&", "|", "^"])
        t, v = binop(op, s.t, k, e.t, e.v)
        return Node("(%s, %s %s= %s)" % (init, s.text, op, e.text), s.t, wrap(v, s.t))

    # -- statements ----------------------------------------------------------
    def statement(self, k, scope, depth):
        """The statement storing expression k into its slot (value or
        condition context), with its expected value."""
        rnd = self.rnd
        scope.statement()
        e = self.expr(depth, scope)
        r = rnd.random()
        dst = slot(k)
        if r < 0.45:
            if rnd.random() < 0.3:
                t = rnd.choice(self.types)
                return "%s = (%s)%s;" % (dst, t[0], e.text), wrap(wrap(e.v, t), self.rtype)
            return "%s = %s;" % (dst, e.text), wrap(e.v, self.rtype)
        a, b = rnd.randint(1, 200), rnd.randint(201, 400)
        want = a if e.v else b
        form = rnd.randrange(4)
        if form == 0:
            return "if (%s) %s = %d; else %s = %d;" % (e.text, dst, a, dst, b), want
        if form == 1:
            return "%s = %s ? %d : %d;" % (dst, e.text, a, b), want
        if form == 2:
            return "%s = %d; while (%s) { %s = %d; break; }" % (dst, b, e.text, dst, a), want
        return "if (!%s) %s = %d; else %s = %d;" % (e.text, dst, b, dst, a), want

    def function(self, fno, first, n, ret):
        """Function fno over expressions first..first+n-1: a test function
        with parameters and locals storing them, or (ret) one function per
        expression returning it."""
        rnd = self.rnd
        scope = Scope(self, fno)
        params, args = [], []
        for i in range(rnd.randint(1, 4)):
            t = rnd.choice(self.types)
            v = interesting(t, rnd)
            name = "p%d" % i
            params.append("%s %s" % (t[0], name))
            args.append(literal(t, v, rnd))
            scope.vars.append(Node(name, t, v))
        if rnd.random() < 0.5:
            params.append("struct dts *ps")
            args.append("&gs")
            scope.members += [Node("ps->f%d" % i, m.t, m.v) for i, m in enumerate(self.members)]
        if rnd.random() < 0.4:
            params.append("unsigned char pi")
            v = rnd.randint(0, 5)
            args.append("%d" % v)
            scope.indexes.append(Node("pi", self.tmap["unsigned char"], v))
        locs, body = [], []
        for i in range(rnd.randint(1, 4)):
            t = rnd.choice(self.types)
            v = interesting(t, rnd)
            name = "l%d" % i
            locs.append("%s %s;" % (t[0], name))
            body.append("%s = %s;" % (name, literal(t, v, rnd)))
            scope.vars.append(Node(name, t, v))
        if rnd.random() < 0.3:
            # A local array at a local index.
            t = rnd.choice(self.types)
            vals = [interesting(t, rnd) for _ in range(4)]
            locs.append("%s la[4];" % t[0])
            locs.append("unsigned char li;")
            for i, v in enumerate(vals):
                body.append("la[%d] = %s;" % (i, literal(t, v, rnd)))
            li = rnd.randint(0, 3)
            body.append("li = %d;" % li)
            scope.vars.append(Node("la[li]", t, vals[li]))
        stmts = []
        if ret:
            rt = rnd.choice(self.types)
            e = self.expr(rnd.randint(*self.depths), scope)
            stmts.append("return %s; /* e%d */" % (e.text, first))
            want = wrap(wrap(e.v, rt), self.rtype)
            name = "rf%d" % fno
            self.main.append("%s = %s(%s);" % (slot(first), name, ", ".join(args)))
            self.expected.append((first, want, "return %s; (as %s)" % (e.text, rt[0])))
            sig = "static %s %s(%s)" % (rt[0], name, ", ".join(params))
        else:
            for k in range(first, first + n):
                s, want = self.statement(k, scope, rnd.randint(*self.depths))
                stmts.append("%s /* e%d */" % (s, k))
                self.expected.append((k, want, s))
            name = "tf%d" % fno
            self.main.append("%s(%s);" % (name, ", ".join(args)))
            sig = "static void %s(%s)" % (name, ", ".join(params))
        decl = ["%s %s;" % (s.t[0], s.text) for s in scope.scratches]
        self.funcs.append("%s {\n  %s\n}" % (sig, "\n  ".join(decl + locs + body + stmts)))

    def build(self):
        rnd = self.rnd
        k, fno = 0, 0
        while k < self.count:
            if rnd.random() < 0.25:
                self.function(fno, k, 1, True)
                k += 1
            else:
                n = min(self.count - k, rnd.randint(4, 12))
                self.function(fno, k, n, False)
                k += n
            fno += 1
        out = ["/* Generated by tests/difftest/exprgen.py: %d expressions. */" % self.count]
        for c in range(0, self.count, CHUNK):
            out.append("%s dt_r%d[%d];" % (self.rtype[0], c // CHUNK, min(CHUNK, self.count - c)))
        out.append("unsigned char dt_done;")
        out += self.decls
        out += self.funcs
        # The AVR build cross-checks this model of C (avr-gcc has the same
        # widths); NYX18's run is read from the simulator's dump.
        out.append("#ifdef __AVR__\n#include \"dtavr.h\"\nint main(void) {\n#else\nvoid main(void) {\n#endif")
        out.append("  %s\n  dt_done = 0x5A;" % "\n  ".join(self.main))
        out.append("#ifdef __AVR__\n  dt_begin();")
        for c in range(0, self.count, CHUNK):
            out.append("  dt_bytes(dt_r%d, sizeof dt_r%d);" % (c // CHUNK, c // CHUNK))
        out.append("  dt_finish();\n  return 0;\n#else\n  asm(\"sleep\");\n#endif\n}")
        return "\n".join(out) + "\n"


class Scope:
    """The parameters, locals and scratch locals of one function."""

    def __init__(self, prog, fno):
        self.prog = prog
        self.vars = []
        self.indexes = []
        self.members = []
        self.scratches = []   # every scratch local, declared at the top
        self.used = set()     # those the current statement assigns

    def statement(self):
        """A new statement: it may assign every scratch local again."""
        self.used = set()

    def scratch(self, t):
        for s in self.scratches:
            if s.t == t and s.text not in self.used:
                break
        else:
            s = Node("s%d" % len(self.scratches), t, 0)
            self.scratches.append(s)
        self.used.add(s.text)
        return s


def generate(seed, count=150, longlong=False, plain_char_signed=True):
    """(C text, [(index, expected value, statement)], result element size)."""
    p = Program(seed, count, longlong, plain_char_signed)
    text = p.build()
    return text, sorted(p.expected), p.rtype[1]
