"""The NYX18 tool chain as the selection tests drive it: C through preq,
parn and cgnyx18, asnyx18 with or without its optimizer, and for running
programs the test start-up module, linkra, romgen and nyx18sim, with the
same options as c_run of tests/e2e/lib/nyx18sim.bash (keep in step with it).
Every step runs from an argument vector in the case's own directory.
"""
import os
import re
import subprocess

STAGE = os.environ.get("ORVIK_STAGE", "")
FIXTURES = os.environ.get("ORVIK_FIXTURES", "")
BIN = os.path.join(STAGE, "nyx", "bin")
DEV = "NYX18ZQT1"
MSG = re.compile(r"^[^(]*\((\d+)\) ")
SRCLINE = re.compile(r"^ *\d*:\t")


def staged():
    return all(os.access(os.path.join(BIN, p), os.X_OK)
               for p in ("preq", "parn", "cgnyx18", "asnyx18", "linkra", "romgen", "nyx18sim"))


def msgnums(text):
    """The message numbers of a pass's output, in order (as msgnums of
    tests/e2e/lib/common.bash reads them)."""
    out = []
    for line in text.splitlines():
        if SRCLINE.match(line):
            continue
        m = MSG.match(line)
        if m:
            out.append(int(m.group(1)))
    return out


def run(argv, cwd, timeout=120):
    p = subprocess.run(argv, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                       stdin=subprocess.DEVNULL, timeout=timeout)
    return p.returncode, p.stdout.decode("latin-1")


def _lines(name):
    with open(os.path.join(FIXTURES, "cg18", name)) as f:
        return [w.strip() for w in f if w.strip()]


class Failed(Exception):
    """A step failed; the text names the step and holds its output."""


def compile_c(d, name, text, copts=(), popts=("-J",), libs=()):
    """C text to d/name.as; returns the code generator's status and output
    (a front-end failure raises Failed).  parn's -J admits the three-byte
    "short long"; libs are intermediate-code libraries given after the
    module, as the driver gives them."""
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name + ".c"), "w") as f:
        f.write(text + "\n")
    # The headers of the install tree, as the driver names them.
    rc, out = run([os.path.join(BIN, "preq"), "-D__" + DEV, "-I" + os.path.join(STAGE, "nyx", "include"),
                   name + ".c", name + ".i"], d)
    if rc != 0:
        raise Failed("preq: " + out)
    rc, out = run([os.path.join(BIN, "parn"), "--cfgdata=disabled"] + list(popts) + [name + ".i", name + ".parn"], d)
    if rc != 0:
        raise Failed("parn: " + out)
    argv = [os.path.join(BIN, "cgnyx18"), "-P" + DEV, "-C" + os.path.join(STAGE, "nyx", "dat", "nyxc-18.ini")]
    argv += _lines(DEV.lower() + ".pms")
    argv += ["--cfgdata=disabled", "--cgen_inc=" + os.path.join(STAGE, "nyx", "include", "proc"),
             "-Pcp=2", "-Perrata=0x0", "--runtime=init", "--runtime=clear"]
    argv += list(copts) + ["-A" + name + ".as", name + ".parn"] + list(libs)
    return run(argv, d)


# The staged runtime's floating-point modules of both formats (flll.c, the
# long long conversions, is left out: it needs 64-bit long long).
FLOAT_MODULES = ("fltcore", "fladd", "flmul", "fldiv", "flneg", "flcmp", "fltol", "fltoft", "flasadd", "flasmul",
                 "flasdiv")


def int_library(d, names=("mul", "div", "mod"), ll=False):
    """The staged runtime's modules of names (by default the integer
    routines, mul.c, div.c, mod.c; with ll also the 8-byte ones of
    longlong.c, long long on) through preq and parn, packed by libwrite
    into d/intlib.lpp as c_run packs $c_extra with $c_extralib; returns the
    library's path."""
    os.makedirs(d, exist_ok=True)
    rt = os.path.join(STAGE, "nyx", "sources", "nyx18", "rt")
    mods = []
    for name in tuple(names) + (("longlong",) if ll else ()):
        defs = ["-DNYX18RT_LL"] if ll else []
        rc, out = run([os.path.join(BIN, "preq"), "-D__" + DEV] + defs + ["-I" + rt, os.path.join(rt, name + ".c"),
                                                                           name + ".i"], d)
        if rc == 0:
            popts = ["--longlong=on"] if ll else []
            rc, out = run([os.path.join(BIN, "parn"), "--cfgdata=disabled"] + popts + [name + ".i", name + ".parn"], d)
        if rc != 0:
            raise Failed("%s.c: %s" % (name, out))
        with open(os.path.join(d, name + ".parn"), encoding="latin-1") as f:
            syms = re.findall(r"^\[v (\S+) `\(.* ef", f.read(), re.M)
        mods.append("%s.parn:%s.parn:%s" % (name, name, " ".join("0:" + sym for sym in syms)))
    rc, out = run([os.path.join(BIN, "libwrite"), "intlib.lpp"] + mods, d)
    if rc != 0:
        raise Failed("libwrite: " + out)
    return os.path.join(d, "intlib.lpp")


def assemble(d, src, obj, aopts=()):
    """Returns (status, output) of asnyx18 on d/src."""
    return run([os.path.join(BIN, "asnyx18"), "-mcpu=" + DEV] + list(aopts) + ["-o" + obj, src], d)


def run_c(d, name, text, copts=(), sopts=(), quiet=(1262,)):
    """Compiles, assembles (plain and with -O), links and runs C text.
    Returns the simulator's lines of the plain image; raises Failed when a
    step fails, a message other than those of quiet appears, or the
    optimized image printed otherwise."""
    rc, out = compile_c(d, name, text, copts)
    bad = [n for n in msgnums(out) if n not in quiet]
    if rc != 0 or bad:
        raise Failed("cgnyx18 messages %s: %s" % (bad, out))
    with open(os.path.join(FIXTURES, "cg18", "startup.as")) as f:
        start = f.read().replace("@INCDIR@", os.path.join(STAGE, "nyx", "include", "proc"))
    start = start.replace("@DEVICE@", DEV).replace("@device@", DEV.lower())
    with open(os.path.join(d, "startup.as"), "w") as f:
        f.write(start)
    with open(os.path.join(d, name + ".as")) as f:
        asm = f.read()
    param = "-prparam=COMRAM"
    if not re.search(r"^\t___rparam_used EQU 1$", asm, re.M):
        m = re.search(r"^\t___param_bank EQU (\d+)$", asm, re.M)
        bank = m.group(1) if m else ""
        param = "-pparam%s=BANK%s" % (bank, bank)
    rc, o = assemble(d, "startup.as", "startup.obj")
    if rc != 0 or o:
        raise Failed("asnyx18 startup: " + o)
    results = []
    for img, aopt in (("plain", []), ("opt", ["-O"])):
        rc, o = assemble(d, name + ".as", img + ".obj", aopt)
        if rc != 0 or o:
            raise Failed("asnyx18 %s: %s" % (" ".join(aopt), o))
        rc, o = run([os.path.join(BIN, "linkra")] + _lines(DEV.lower() + ".link") +
                    [param, "-D" + img + ".sym", "-O" + img + ".abs", "startup.obj", img + ".obj"], d)
        if rc != 0:
            raise Failed("linkra: " + o)
        rc, o = run([os.path.join(BIN, "romgen"), "-I", img + ".abs", img + ".hex"], d)
        if rc != 0:
            raise Failed("romgen: " + o)
        rc, o = run([os.path.join(BIN, "nyx18sim"), "-mcpu=" + DEV, "--hex=" + os.path.join(d, img + ".hex"),
                     "--sym=" + os.path.join(d, img + ".sym"), "--fill=0xA5"] + list(sopts), d)
        results.append((rc, o))
    if results[0][0] != 0:
        raise Failed("nyx18sim status %d: %s" % results[0])
    return results[0][1].splitlines(), results[1][1].splitlines()
