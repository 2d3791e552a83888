#!/usr/bin/env bash
# The integer products, quotients and remainders of the NYX18 runtime
# library as nyxc18 links them into a program, run on the simulator under
# both stack models: every routine called by name on each pair of a table
# of edge operands of its width (0, 1, the extremes, one past and below
# them, powers of two, alternating bits, all ones) and on random operands
# (RT_RANDOM of them per routine, default 300; 10000 for a full run),
# every result written to a port and compared with what C gives, a zero
# divisor as the runtime defines it (a quotient of all ones, the dividend
# as remainder).  The edge tables are in RAM: an element of a constant
# table at an index on the software stack is not compiled yet.  The random operands come from a xorshift generator that
# the program runs and the host repeats; half the divisors and a quarter
# of the dividends are shifted right by a random count so that short
# quotients and small divisors are as common as full-width ones, and some
# are negated.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
bin=$ORVIK_STAGE/nyx/bin
rt=$ORVIK_SOURCE_DIR/data/sources/nyx18/rt
for p in nyxc18 nyx18sim; do
  [ -x "$bin/$p" ] || { echo "SKIP: $p is not staged"; exit 0; }
done
command -v python3 >/dev/null || { echo "SKIP: python3 is missing"; exit 0; }
count=${RT_RANDOM:-300}
cd "$tmp" || exit 1

# gen.py c|want COUNT: the program's C text, or the bytes it must write
# (hexadecimal, one a line) and the routine each belongs to.
cat >gen.py <<'PY'
import sys
mode, count = sys.argv[1], int(sys.argv[2])
# name, width in bytes, operation, signed
ROUTINES = [("__wmul", 2, "mul", 0), ("__tmul", 3, "mul", 0), ("__lmul", 4, "mul", 0)]
for op in ("div", "mod"):
    for n, w in ((1, "b"), (2, "w"), (3, "t"), (4, "l")):
        ROUTINES += [("__l%s%s" % (w, op), n, op, 0), ("__a%s%s" % (w, op), n, op, 1)]
UT = {1: "rti_u8", 2: "rti_u16", 3: "rti_u24", 4: "rti_u32"}
ST = {1: "rti_i8", 2: "rti_i16", 3: "rti_i24", 4: "rti_i32"}
SEED = 0x2545F491

def edges(n):
    m, h = (1 << 8 * n) - 1, 1 << (8 * n - 1)
    return [0, 1, 2, 3, 7, 10, h - 1, h, h + 1, m, m - 1, m - 2,
            int("55" * n, 16), int("AA" * n, 16), 1 << 4 * n, 1 << (8 * n - 2)]

def xorshift(s):
    s ^= (s << 13) & 0xFFFFFFFF
    s ^= s >> 17
    s ^= (s << 5) & 0xFFFFFFFF
    return s

def operands(n, state):
    """The random pairs the program makes: the same steps as its C."""
    m, bits = (1 << 8 * n) - 1, 8 * n
    s = state
    for _ in range(count):
        s = xorshift(s); a = s & m
        s = xorshift(s); t = s
        s = xorshift(s); b = s & m
        if t & 1: b >>= ((t >> 1) & 0xFF) & (bits - 1)
        if t & 0x40 and t & 0x20: a >>= ((t >> 8) & 0xFF) & (bits - 1)
        if t & 0x80: b = -b & m
        if t & 0x8000: a = -a & m
        yield a, b
    return s

def signed(v, n): return v - (1 << 8 * n) if v >> (8 * n - 1) else v

def result(op, sg, n, a, b):
    m = (1 << 8 * n) - 1
    if op == "mul": return (a * b) & m
    if not sg:
        if op == "div": return m if b == 0 else a // b
        return a if b == 0 else a % b
    x, y = signed(a, n), signed(b, n)
    if b == 0: return m if op == "div" else a
    q = abs(x) // abs(y) * (1 if (x < 0) == (y < 0) else -1)
    return (q if op == "div" else x - q * y) & m

if mode == "c":
    out = ['#include "rt.h"', "volatile unsigned char LATB @ 0xF64;", "static rti_u32 s;",
           "static rti_u32 next(void) { s ^= s << 13; s ^= s >> 17; s ^= s << 5; return s; }"]
    for n in (1, 2, 3, 4):
        out.append("static void out%d(%s v) {%s }" % (n, UT[n], "".join(
            " LATB = (rti_u8)(v >> %d);" % (8 * k) if k else " LATB = (rti_u8)v;" for k in range(n))))
        out.append("%s e%d[16] = {%s};" % (UT[n], n, ", ".join("0x%X" % v for v in edges(n))))
    calls = []
    for name, n, op, sg in ROUTINES:
        T, U, bits = (ST if sg else UT)[n], UT[n], 8 * n
        out.append("static void t%s(void) {\n  rti_u8 i, j;\n  unsigned int k;\n  %s a, b;\n  rti_u32 t;\n"
                   "  for (i = 0; i < 16; i++)\n    for (j = 0; j < 16; j++) out%d((%s)%s((%s)e%d[i], (%s)e%d[j]));\n"
                   "  for (k = 0; k < %du; k++) {\n    a = (%s)next();\n    t = next();\n    b = (%s)next();\n"
                   "    if (t & 1) b >>= (rti_u8)(t >> 1) & %d;\n    if ((t & 0x60) == 0x60) a >>= (rti_u8)(t >> 8) & %d;\n"
                   "    if (t & 0x80) b = -b;\n    if (t & 0x8000) a = -a;\n    out%d((%s)%s((%s)a, (%s)b));\n  }\n}"
                   % (name, U, n, U, name, T, n, T, n, count, U, U, bits - 1, bits - 1, n, U, name, T, T))
        calls.append("  s = 0x%XUL; t%s();" % (SEED, name))
    out.append("void main(void) {\n%s\n  asm(\"sleep\");\n  for (;;) ;\n}" % "\n".join(calls))
    print("\n".join(out))
else:
    for name, n, op, sg in ROUTINES:
        pairs = [(a, b) for a in edges(n) for b in edges(n)] + list(operands(n, SEED))
        for a, b in pairs:
            r = result(op, sg, n, a, b)
            for k in range(n):
                print("%02X %s %X %X" % (r >> 8 * k & 255, name, a, b))
PY
python3 gen.py c "$count" >t.c
python3 gen.py want "$count" >expect
calls=$(wc -l <expect)
for model in compiled reentrant; do
  mkdir -p "$model"
  cp t.c "$model/t.c"
  (cd "$model" && timeout 300 "$bin/nyxc18" --chip=NYX18ZQ01 --output=intel -q "--stack=$model" "-I$rt" t.c) \
    >"$model/cc.out" 2>&1
  check "$model: compiles" "0" "$?" || { cat "$model/cc.out"; continue; }
  "$bin/nyx18sim" -mcpu=NYX18ZQ01 --hex="$model/t.hex" --out=LATB --max-cycles=$((calls * 40000)) \
    </dev/null >"$model/run" 2>&1
  check "$model: the program ends at its sleep" "stop sleep" "$(grep -o '^stop [a-z]*' "$model/run")"
  sed -n 's/^LATB 0x\([0-9A-Fa-f]*\).*/\1/p' "$model/run" | tr 'a-f' 'A-F' >"$model/got"
  # The first wrong byte of each routine, with its operands.
  bad=$(awk 'NR == FNR { got[NR] = $1; n = NR; next }
    { if (FNR > n) { print $2 ": no result for " $3 ", " $4; exit }
      if (got[FNR] != $1 && !seen[$2]++) print $2 "(0x" $3 ", 0x" $4 "): byte " got[FNR] ", want " $1 }
    END { if (n > FNR) print "more results than calls" }' "$model/got" expect)
  check "$model: every result" "" "$bad"
done
e2e_summary nyx18_rtint "runtime integer routine"
