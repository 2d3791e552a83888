#!/usr/bin/env python3
"""The delay builtins measured on the simulator: a function writes LATA,
delays c cycles, writes LATA again, for each c of a table; the stamps of
two writes around _delay(c) lie exactly c cycles further apart than around
_delay(0).  Each program runs plain and after asnyx18 -O, in a compiled
and in a reentrant function, with and without the errata word, and for
_delaywdt.
"""
import os
import sys
import tempfile

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pipe18  # noqa: E402

COUNTS = [0, 1, 2, 7, 8, 9, 770, 771, 1279, 1280, 1792, 1793, 197126, 197127, 1000000]
VARIANTS = [  # name, builtin, code generator options
    ("compiled", "_delay", ["--stack=compiled"]),
    ("reentrant", "_delay", ["--stack=reentrant"]),
    ("errata", "_delay", ["--stack=compiled", "-Perrata=0x4001"]),
    ("errata-reentrant", "_delay", ["--stack=reentrant", "-Perrata=0x4001"]),
    ("wdt", "_delaywdt", ["--stack=compiled"]),
    ("wdt-reentrant", "_delaywdt", ["--stack=reentrant"]),
]


def program(builtin):
    body = "\n".join("  LATA = %d; %s(%d);" % (i & 0xFF, builtin, c) for i, c in enumerate([0] + COUNTS))
    # Declared as the device headers declare the builtins: intrinsic, so no
    # module is expected to define them.
    return ("#pragma intrinsic(%s)\nvolatile unsigned char LATA @ 0xF63;\nvoid %s(unsigned long);\n"
            "void f(void) {\n%s\n  LATA = 0xEE;\n}\nvoid main(void) { f(); }" % (builtin, builtin, body))


def gaps(lines):
    stamps = [int(ln.rsplit("@", 1)[1]) for ln in lines if ln.startswith("LATA ")]
    return [b - a for a, b in zip(stamps, stamps[1:])]


def main():
    if not pipe18.staged():
        print("SKIP: the tool chain is not staged")
        return 0
    fails = 0
    with tempfile.TemporaryDirectory() as scratch:
        for name, builtin, copts in VARIANTS:
            try:
                plain, opt = pipe18.run_c(os.path.join(scratch, name), "dl", program(builtin), copts, ["--out=LATA"])
            except pipe18.Failed as e:
                print("FAIL %s: %s" % (name, e))
                fails += 1
                continue
            for image, lines in (("plain", plain), ("-O", opt)):
                g = gaps(lines)
                if len(g) != len(COUNTS) + 1:
                    print("FAIL %s %s: %d LATA writes: %s" % (name, image, len(g) + 1, lines))
                    fails += 1
                    continue
                base = g[0]
                for c, gap in zip(COUNTS, g[1:]):
                    if gap - base != c:
                        print("FAIL %s %s: _delay(%d) took %d cycles" % (name, image, c, gap - base))
                        fails += 1
    if fails:
        print("%d delay case(s) failed" % fails)
        return 1
    print("delay: all cases passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
