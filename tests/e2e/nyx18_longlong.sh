#!/usr/bin/env bash
# long long (64 bits: parn --longlong=on, cgnyx18 --ll=1) in whole
# programs on the simulator: constants, copies, negation and the in-place
# sum, difference, and, or and exclusive or with a variable and with a
# constant, on pairs whose carries and borrows run through all eight bytes;
# the bytes are compared with Python's results.  Compiled and reentrant
# stack models, each image also after the assembler's optimizer.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup
command -v python3 >/dev/null || { echo "SKIP: python3 is missing"; exit 0; }

# x and y per case; k is a constant for the constant forms.
cases=(
  '0x123456789ALL|-0x0FEDCBA987654321LL|0x7F'
  '-1LL|1LL|0x00FF00FF00FF00FFLL'
  '0x7FFFFFFFFFFFFFFFLL|-0x7FFFFFFFFFFFFFFFLL - 1|-2LL'
  '0x8000000000000000LL - 1|0x00000000FFFFFFFFLL|0x0123456789ABCDEFLL'
)
c_parnopts=--longlong=on
for c in "${cases[@]}"; do
  IFS='|' read -r x y k <<<"$c"
  ops=("+" "-" "&" "|" "^")
  decl="long long x, y, n" body="x = $x; y = $y; n = -x;\n" dumps=(--dump=_x:8 --dump=_y:8 --dump=_n:8)
  for i in "${!ops[@]}"; do
    decl+=", v$i, c$i"
    body+="v$i = x; v$i ${ops[$i]}= y; c$i = y; c$i ${ops[$i]}= $k;\n"
    dumps+=("--dump=_v$i:8" "--dump=_c$i:8")
  done
  want=$(python3 - "$x" "$y" "$k" <<'PY'
import sys
x, y, k = (eval(a.replace('LL', '')) for a in sys.argv[1:])
m = (1 << 64) - 1
def b(v):
    return ' '.join('%02x' % ((v & m) >> (8 * i) & 255) for i in range(8))
ops = [lambda a, c: a + c, lambda a, c: a - c, lambda a, c: a & c, lambda a, c: a | c, lambda a, c: a ^ c]
out = ['_x = ' + b(x), '_y = ' + b(y), '_n = ' + b(-x)]
for i, f in enumerate(ops):
    out += ['_v%d = %s' % (i, b(f(x, y))), '_c%d = %s' % (i, b(f(y, k)))]
print('|'.join(out))
PY
)
  for model in compiled reentrant; do
    c_run NYX18ZQT1 "ll-$model" "$decl;\nvoid main(void) {\n${body}}" "--stack=$model" --ll=1 --- "${dumps[@]}"
    got=$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')
    check "$x, $y, $k ($model)" "0|$want" "$st|$got"
  done
done

# Every other operator: the values as expressions, shifts (by constants
# and by a count variable, also 0, as values and in place), the relations
# (signed and unsigned, as branches and as values, also against a
# constant), ~ and unary -, the widenings from and narrowings to every
# size, the compound forms and ++/--.  The operands come from another
# function, so nothing folds; each result is compared with Python's.
cases=(
  '0x123456789ALL|-0x0FEDCBA987654321LL|13'
  '-1LL|1LL|0'
  '0x7FFFFFFFFFFFFFFFLL|-0x7FFFFFFFFFFFFFFFLL - 1|63'
  '-0x00FF00FF00FF0100LL|-0x00FF00FF00FF0100LL|1'
  '0x0000000080000000LL|0x00000000FFFF8081LL|40'
)
for c in "${cases[@]}"; do
  IFS='|' read -r x y n <<<"$c"
  gen=$(python3 - "$x" "$y" "$n" <<'PY'
import sys
x, y = (eval(a.replace('LL', '')) for a in sys.argv[1:3])
n = int(sys.argv[3])
M = (1 << 64) - 1
def sx(v, b):
    v &= (1 << (8 * b)) - 1
    return v - (1 << (8 * b)) if v >> (8 * b - 1) else v
ux, uy = x & M, y & M
decl = ["long long x, y", "unsigned long long ux, uy", "unsigned char n"]
setb = ["x = %dLL;" % x if x != -(1 << 63) else "x = -0x7FFFFFFFFFFFFFFFLL - 1;",
        "y = %dLL;" % y if y != -(1 << 63) else "y = -0x7FFFFFFFFFFFFFFFLL - 1;",
        "ux = x; uy = y; n = %d;" % n]
body, want = [], []
def res(name, ctype, size, expr, value):
    decl.append("%s %s" % (ctype, name))
    body.append(expr)
    want.append("_%s = %s" % (name, " ".join("%02x" % (value >> (8 * i) & 255) for i in range(size))))
ll, ull = "long long", "unsigned long long"
xs, us = sx(x, 8), ux
for i, (e, v) in enumerate([("x + y", x + y), ("x - y", x - y), ("x & y", x & y), ("x | y", x | y),
                            ("x ^ y", x ^ y), ("~x", ~x), ("-x", -x), ("x << 3", x << 3), ("x >> 3", xs >> 3),
                            ("ux >> 3", us >> 3), ("x << n", x << n), ("x >> n", xs >> n), ("ux >> n", us >> n)]):
    res("e%d" % i, ll, 8, "e%d = %s;" % (i, e), v & M)
for i, (op, k, v) in enumerate([("<<=", "9", x << 9), (">>=", "9", xs >> 9), ("<<=", "n", x << n), (">>=", "n", xs >> n)]):
    res("h%d" % i, ll, 8, "h%d = x; h%d %s %s;" % (i, i, op, k), v & M)
for i, (op, k, v) in enumerate([(">>=", "9", us >> 9), (">>=", "n", us >> n)]):
    res("g%d" % i, ull, 8, "g%d = ux; g%d %s %s;" % (i, i, op, k), v & M)
rels = [("<", lambda a, b: a < b), ("<=", lambda a, b: a <= b), (">", lambda a, b: a > b),
        (">=", lambda a, b: a >= b), ("==", lambda a, b: a == b), ("!=", lambda a, b: a != b)]
for name, a, b, va, vb in (("ts", "x", "y", sx(x, 8), sx(y, 8)), ("tu", "ux", "uy", ux, uy), ("tk", "x", "5LL", sx(x, 8), 5)):
    e, v = "%s = 0;" % name, 0
    for bit, (op, f) in enumerate(rels):
        e += " if (%s %s %s) %s |= %d;" % (a, op, b, name, 1 << bit)
        v |= (1 << bit) if f(va, vb) else 0
    res(name, "unsigned char", 1, e, v)
for name, e, v in (("v0", "x < y", sx(x, 8) < sx(y, 8)), ("v1", "ux > uy", ux > uy), ("v2", "x == y", x == y),
                   ("v3", "!x", x == 0)):
    res(name, "unsigned char", 1, "%s = %s;" % (name, e), int(v))
types = {1: ("signed char", "unsigned char"), 2: ("int", "unsigned int"), 3: ("__int24", "__uint24"),
         4: ("long", "unsigned long")}
for b, (st, ut) in sorted(types.items()):
    res("n%ds" % b, st, b, "n%ds = x;" % b, x & ((1 << (8 * b)) - 1))
    res("n%du" % b, ut, b, "n%du = ux;" % b, x & ((1 << (8 * b)) - 1))
    decl += ["%s v%ds" % (st, b), "%s v%du" % (ut, b)]
    setb.append("v%ds = y; v%du = y;" % (b, b))
    res("w%ds" % b, ll, 8, "w%ds = v%ds;" % (b, b), sx(y, b) & M)
    res("w%du" % b, ll, 8, "w%du = v%du;" % (b, b), y & ((1 << (8 * b)) - 1))
c = x
steps = []
for op, k, f in (("+=", "y", lambda a: a + y), ("-=", "5", lambda a: a - 5), ("&=", "y", lambda a: a & y),
                 ("|=", "0x0100000000000080LL", lambda a: a | 0x0100000000000080), ("^=", "y", lambda a: a ^ y)):
    steps.append("c %s %s;" % (op, k))
    c = f(c)
steps += ["c++;", "++c;", "c--;", "--c;", "--c;"]
c -= 1
res("c", ll, 8, "c = x; " + " ".join(steps), c & M)
print("; ".join(decl) + ";\\nvoid set(void) { " + " ".join(setb) + " }\\nvoid main(void) {\\nset();\\n" +
      "\\n".join(body) + "\\n}")
print(" ".join("--dump=%s:%d" % (w.split(" = ")[0], len(w.split(" = ")[1].split())) for w in want))
print("|".join(want))
PY
)
  { read -r text; read -r dumps; read -r want; } <<<"$gen"
  for model in compiled reentrant; do
    # shellcheck disable=SC2086
    c_run NYX18ZQT1 "llops-$model" "$text" "--stack=$model" --ll=3 --- $dumps
    got=$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')
    check "operators $x, $y, $n ($model)" "0|$want" "$st|$got"
  done
done

# 8-byte values returned by callees with fewer argument bytes (none, one
# byte, two bytes, a word, a long), read while the caller's own locals
# stay live, passed straight on, computed by a runtime routine in the
# callee and got through a function pointer; an 8-byte parameter with
# narrower operands widened and a product of the runtime as an operand;
# elements of constant arrays in program memory (the first one too, at
# byte and word indexes) passed as arguments and stored, beside the first
# element of constant arrays of 1, 2 and 4 bytes and the first member of
# a constant structure.  Python gives the bytes.
text='const long long tab[3] = {0x1122334455667788LL, -2LL, 0x0102030405060708LL};
const unsigned char tb[2] = {0x12, 5}; const unsigned int tw[2] = {0x1234, 5};
const long tl[2] = {0x12345678L, 5}; const struct { unsigned char a; long b; } ks = {3, 0x0A0B0C0DL};
long long r0, r1, r2, r3, r4, r5, r6, r7, r8, a1, a2, a3, a4, a5, a6, a7, a8;
unsigned char o1, o2, o3, b0, m0; unsigned int w0; long l0;
signed char gc = -5; unsigned char gi = 1; unsigned int gw = 2;
long long f0(void) { return 0x0102030405060708LL; }
long long f1(signed char c) { return c; }
long long f1b(signed char c) { long long v; v = 0x1122334455667788LL; v ^= c; return v; }
unsigned long long f2(unsigned char a, unsigned char b) { unsigned long long v; v = a; v <<= 32; v |= b; return v; }
long long f3(int w) { long long v; v = w; return -v; }
long long f4(long l) { return l; }
long long fm(signed char c) { long long v; v = 0x123456789LL; return v * c; }
long long g1(long long v) { return v + 1; }
void h(unsigned char a, long long v) { a5 = v; a5 -= a; a6 = v - a; a7 = (v ^ gc) & (v | gw); a8 = v * a - a; }
long long (*fp)(signed char) = f1b;
void caller(signed char k) {
  unsigned char x = 0x11, y = 0x22, z = 0x33;
  long long t;
  t = f1(k);
  r1 = t;
  r2 = f1b(k);
  o1 = x; o2 = y; o3 = z;
  r3 = f2(x, z);
  r4 = f3(-300);
  r5 = f4(-70000L);
  r6 = g1(f1(k)) + f2(y, x);
  r7 = fm(k);
  r8 = fp(k);
}
void main(void) {
  r0 = f0();
  caller(gc);
  a1 = g1(tab[gi]); a2 = g1(tab[0]); a3 = tab[gw]; a4 = tab[0]; h(3, tab[gi]);
  b0 = tb[0]; w0 = tw[0]; l0 = tl[0]; m0 = ks.a;
}'
want=$(python3 - <<'PY'
M = (1 << 64) - 1
def b(v, n=8):
    return ' '.join('%02x' % ((v & M) >> (8 * i) & 255) for i in range(n))
tab, k = [0x1122334455667788, -2, 0x0102030405060708], -5
r = [0x0102030405060708, k, 0x1122334455667788 ^ k, (0x11 << 32) | 0x33, 300, -70000,
     k + 1 + ((0x22 << 32) | 0x11), 0x123456789 * k, 0x1122334455667788 ^ k]
out = ['_r%d = %s' % (i, b(v)) for i, v in enumerate(r)]
out += ['_o1 = 11', '_o2 = 22', '_o3 = 33']
out += ['_a%d = %s' % (i + 1, b(v)) for i, v in enumerate([tab[1] + 1, tab[0] + 1, tab[2], tab[0], tab[1] - 3, tab[1] - 3,
                                                                 (tab[1] ^ k) & (tab[1] | 2), tab[1] * 3 - 3])]
out += ['_b0 = 12', '_w0 = 34 12', '_l0 = 78 56 34 12', '_m0 = 03']
print('|'.join(out))
PY
)
dumps=()
for v in r0 r1 r2 r3 r4 r5 r6 r7 r8; do dumps+=("--dump=_$v:8"); done
dumps+=(--dump=_o1:1 --dump=_o2:1 --dump=_o3:1)
for v in a1 a2 a3 a4 a5 a6 a7 a8; do dumps+=("--dump=_$v:8"); done
dumps+=(--dump=_b0:1 --dump=_w0:2 --dump=_l0:4 --dump=_m0:1)
rt=$ORVIK_SOURCE_DIR/data/sources/nyx18/rt
c_extra="$rt/mul.c $rt/longlong.c" c_preqopts=-DNYX18RT_LL
for model in compiled reentrant; do
  c_run NYX18ZQT1 "llret-$model" "$text" "--stack=$model" --ll=3 --- "${dumps[@]}"
  got=$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')
  check "values and constant elements ($model)" "0|$want" "$st|$got"
done
c_extra="" c_preqopts=""

# Variadic callees with values wider than 4 bytes (long long and a 6-byte
# structure), given fewer and more argument bytes than the value has,
# also called in a loop from a function whose own stack objects must stay
# where they are (the pushed bytes dropped at every call).
text='struct S6 { unsigned char a[6]; };
struct S6 s1, s2; long long r1, r2, r3; unsigned char gn = 5;
long long fv(unsigned char n, ...) { long long v; v = n; v <<= 40; return v; }
long long fw(int n, ...) { long long v; v = n; v = -v; return v; }
struct S6 sv(unsigned char n, ...) { struct S6 s; s.a[0] = n; s.a[1] = n; s.a[2] = n; s.a[3] = n; s.a[4] = n; s.a[5] = n + 1; return s; }
void loop(void) {
  unsigned char i, k = 0x5A;
  long long acc = 0;
  for (i = 0; i < 20; i++) { acc += fv(i, 7L, 8); acc += fw(i); }
  r3 = acc; r3 += k;
}
void main(void) { r1 = fv(gn, 1, 2); r2 = fw(300, 1L, 2L, 3L); s1 = sv(gn, 1); s2 = sv(9); loop(); }'
want=$(python3 - <<'PY'
M = (1 << 64) - 1
def b(v):
    return ' '.join('%02x' % ((v & M) >> (8 * i) & 255) for i in range(8))
print('|'.join(['_r1 = ' + b(5 << 40), '_r2 = ' + b(-300), '_r3 = ' + b(sum((i << 40) - i for i in range(20)) + 0x5A),
                '_s1 = 05 05 05 05 05 06', '_s2 = 09 09 09 09 09 0a']))
PY
)
# 748: the structure is filled member by member.
c_quiet=748
for model in compiled reentrant; do
  c_run NYX18ZQT1 "llvar-$model" "$text" "--stack=$model" --ll=3 --- --dump=_r1:8 --dump=_r2:8 --dump=_r3:8 --dump=_s1:6 --dump=_s2:6
  got=$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')
  check "variadic values over 4 bytes ($model)" "0|$want" "$st|$got"
done
c_quiet=""

# Two and three results of the runtime's 8-byte routines in one
# expression, signed and unsigned (the divisions' remainders too, whose
# routines may share their return area with the quotients').  Python
# gives the bytes, C's truncating division.
text='long long la = 0x123456789LL, lb = -5LL, r0, r1, r2, r3, r4;
unsigned long long ua = 0xFEDCBA9876543210ULL, ub = 0x10001ULL, u0, u1;
void main(void) {
  r0 = la * lb - la / lb;
  r1 = la / lb + la % lb;
  r2 = (la * lb) ^ (lb % la);
  r3 = la * lb - la / lb + la % 7LL;
  r4 = (la / lb) & (lb * lb) | la * 3LL;
  u0 = ua / ub - ua % ub;
  u1 = ua * ub + ua / ub;
}'
want=$(python3 - <<'PY'
M = (1 << 64) - 1
def b(v):
    return ' '.join('%02x' % ((v & M) >> (8 * i) & 255) for i in range(8))
def div(a, c):
    q = abs(a) // abs(c)
    return q if (a < 0) == (c < 0) else -q
def mod(a, c):
    return a - div(a, c) * c
la, lb, ua, ub = 0x123456789, -5, 0xFEDCBA9876543210, 0x10001
r = [la * lb - div(la, lb), div(la, lb) + mod(la, lb), (la * lb) ^ mod(lb, la),
     la * lb - div(la, lb) + mod(la, 7), (div(la, lb) & (lb * lb)) | la * 3]
u = [ua // ub - ua % ub, (ua * ub & M) + ua // ub]
print('|'.join(['_r%d = %s' % (i, b(v)) for i, v in enumerate(r)] + ['_u%d = %s' % (i, b(v)) for i, v in enumerate(u)]))
PY
)
c_extra="$rt/mul.c $rt/div.c $rt/mod.c $rt/longlong.c" c_preqopts=-DNYX18RT_LL
for model in compiled reentrant; do
  c_run NYX18ZQT1 "lltwo-$model" "$text" "--stack=$model" --ll=3 --- --dump=_r0:8 --dump=_r1:8 --dump=_r2:8 \
    --dump=_r3:8 --dump=_r4:8 --dump=_u0:8 --dump=_u1:8
  got=$(printf '%s\n' "$c_out" | grep -v '^stop' | paste -sd '|')
  check "two runtime results in one expression ($model)" "0|$want" "$st|$got"
done
c_extra="" c_preqopts=""

e2e_summary nyx18_longlong "long long on the simulator"
