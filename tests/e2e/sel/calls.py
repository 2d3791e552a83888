#!/usr/bin/env python3
"""Calls run on the simulator: arguments of one to four bytes in every
position (the first byte parameter in W), values returned at each size and
read back by the caller, one program per case, each image plain and after
asnyx18 -O.  The dumps of the globals after the run are the results.
"""
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pipe18  # noqa: E402

DECLS = """volatile unsigned char LATA @ 0xF63;
unsigned char b1, b2; unsigned int w2; short long t3; long l4;
"""

# name | models | C text after DECLS | dumps wanted (symbol: bytes, low first)
# [| code generator options]
CASES = [
    ("mixed", ("compiled",), """
unsigned char f1(unsigned char a) { return a; }
unsigned int f2(unsigned char a, unsigned int b) { b1 = a; return b; }
short long f3(unsigned int b, short long c, unsigned char d) { b2 = d; w2 = b; return c; }
long f4(unsigned char a, unsigned int b, short long c, long d) { b1 = a; w2 = b; t3 = c; return d; }
void main(void) {
  b2 = f1(0x5A); LATA = b2;
  w2 = 0x1234; w2 = f2(7, w2);
  t3 = 0x345678; t3 = f3(0xBEEF, t3, 0x81);
  l4 = 0x11223344; l4 = f4(0xC3, 0x0102, 0x0A0B0C, l4);
}""", {"_b1": "c3", "_b2": "81", "_w2": "02 01", "_t3": "0c 0b 0a", "_l4": "44 33 22 11"}),
    ("wfirst", ("compiled",), """
unsigned char pick(unsigned char a, unsigned char b) { return b; }
unsigned char first(unsigned char a, unsigned char b) { return a; }
void main(void) { b1 = 0x21; b1 = pick(b1, 0x42); b2 = first(0x99, b1); }""", {"_b1": "42", "_b2": "99"}),
    ("switch", ("compiled",), """
volatile unsigned char v1; volatile unsigned int v2;
unsigned char sw(unsigned char x) { switch (x) { case 3: return 1; case 5: return 2; case 9: return 3; default: return 4; } }
void main(void) {
  v1 = 9;
  b1 = sw(5); b2 = sw(6);
  v2 = 0x0203;
  switch (v2) { case 0x0103: w2 = 1; break; case 0x0203: w2 = 2; break; case 0x0204: w2 = 3; break; default: w2 = 4; }
  v2 = 0x0303;
  switch (v2) { case 0x0103: t3 = 1; break; case 0x0203: t3 = 2; break; default: t3 = 4; }
  switch (v1) { case 3: l4 = 1; break; case 9: l4 = 9; break; }
}""", {"_b1": "02", "_b2": "04", "_w2": "02 00", "_t3": "04 00 00", "_l4": "09 00 00 00"}),
    ("pointer-asm", ("compiled",), """
void (*fp)(void);
unsigned char (*gp)(unsigned char);
unsigned char b3;
void h(void) { b1 = 0x66; }
unsigned char twice(unsigned char a) { b2 = a; return 0x5C; }
void main(void) {
  fp = h; fp();
  gp = twice; b3 = gp(0x31);
  asm("movlw 0x42");
  asm("movff wreg,_t3");
}""", {"_b1": "66", "_b2": "31", "_b3": "5c", "_t3": "42 00 00"},
     # Code pointers of two bytes: the device's 64K of program memory make
     # them three, and the three-byte call rows come with the pointer work.
     ("-Promsize=0x8000",)),
    ("nested", ("compiled",), """
unsigned char inner(unsigned char a) { return a; }
unsigned int outer(unsigned int x) { b1 = inner(0x77); return x; }
void main(void) { w2 = outer(0x4321); b2 = inner(b1); }""", {"_b1": "77", "_b2": "77", "_w2": "21 43"}),
]


def main():
    if not pipe18.staged():
        print("SKIP: the tool chain is not staged")
        return 0
    tmp = os.environ.get("TMPDIR", "/tmp")
    import tempfile
    fails = 0
    with tempfile.TemporaryDirectory(dir=tmp) as scratch:
        for case in CASES:
            name, models, text, want = case[:4]
            copts = list(case[4]) if len(case) > 4 else []
            dumps = ["--dump=%s:%d" % (s, len(v.split())) for s, v in want.items()]
            for model in models:
                d = os.path.join(scratch, "%s-%s" % (name, model))
                try:
                    plain, opt = pipe18.run_c(d, name, DECLS + text, ["--stack=" + model] + copts, dumps)
                except pipe18.Failed as e:
                    print("FAIL %s (%s): %s" % (name, model, e))
                    fails += 1
                    continue
                got = {ln.split(" = ")[0]: ln.split(" = ")[1] for ln in plain if " = " in ln}
                gotopt = {ln.split(" = ")[0]: ln.split(" = ")[1] for ln in opt if " = " in ln}
                if got != want or gotopt != want:
                    print("FAIL %s (%s): want %s, got %s, after -O %s" % (name, model, want, got, gotopt))
                    fails += 1
    if fails:
        print("%d call case(s) failed" % fails)
        return 1
    print("calls: all cases passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
