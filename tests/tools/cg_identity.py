#!/usr/bin/env python3
"""Byte-identity harness for the code generators (cgnyx18, cgnyx18-tt).

A change that must not alter any output (a speed or memory change) is
checked by compiling every unit the test suite compiles with the build
before and the build after, and comparing every byte they write.

  record BUILD CORPUS [CTEST-ARGS...]
      Puts a recording wrapper in place of BUILD's staged cgnyx18 and
      cgnyx18-tt, runs ctest in BUILD (default: -j6 -R 'nyx18|sel|cg|difftest'),
      and puts the programs back.  Every run of a code generator leaves in
      CORPUS its arguments and a copy of the files it was given (the working
      directory when it is small, else the files named on the command line).
  replay BINDIR CORPUS OUT [JOBS]
      Runs every recorded case with BINDIR's cgnyx18 and cgnyx18-tt; OUT/<case>/
      holds the files the run left (inputs included), its standard output and
      error and its exit status.  The programs find their data and include
      files from where they lie, so they are run from a copy of the recorded
      stage at one fixed path, and every case runs in one fixed directory:
      paths written into the output compare equal between two replays.
  compare OUT1 OUT2
      Lists every case whose files, output or status differ; status 1 then.

The recorded stage (data files, include directories) must stay where it
was: paths into BUILD's stage and the source tree are kept as they are.
Tests that copy the staged programs elsewhere run the wrapper without the
program beside it and fail while recording; their runs are not recorded.
"""
import filecmp
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

PROGS = ("cgnyx18", "cgnyx18-tt")
ROOT = "@ROOT@"
HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.dirname(os.path.dirname(HERE))

WRAPPER = r'''#!/usr/bin/env python3
import sys
sys.dont_write_bytecode = True
sys.path.insert(0, %(tools)r)
import cg_identity
import os
cg_identity.wrap(%(corpus)r, %(keep)r, os.path.realpath(__file__) + ".real", sys.argv)
'''


def _small_dir(d, limit_files=400, limit_bytes=32 << 20):
    n = size = 0
    for base, dirs, files in os.walk(d):
        n += len(dirs) + len(files)
        for f in files:
            try:
                size += os.lstat(os.path.join(base, f)).st_size
            except OSError:
                pass
        if n > limit_files or size > limit_bytes:
            return False
    return True


# An absolute path inside an argument: at its start, after a one-letter
# option (-A/dir/out.as) or after a separator (--zeldebug=on,out:/dir/log).
_PATH = re.compile(r'(?:(?<=^)|(?<=^-[A-Za-z])|(?<=[\s,;:="\'@]))/[^\s,;:="\'@]+')


def wrap(corpus, keep, real, argv):
    """Records one run, then becomes the real program."""
    try:
        _record(corpus, keep, os.path.basename(argv[0]), os.getcwd(), argv[1:])
    except Exception as e:  # a failed recording must not change the test's output
        try:
            with open(os.path.join(corpus, "failed.txt"), "a") as f:
                f.write("%r: %s\n" % (argv, e))
        except OSError:
            pass
    os.execv(real, [argv[0]] + argv[1:])


def _record(corpus, keep, prog, cwd, args):
    case = tempfile.mkdtemp(dir=corpus, prefix="c")
    root = os.path.join(case, "root")
    copied = False
    keep = [os.path.realpath(k) for k in keep]
    ext = {}
    rewrite = []

    def kept(p):
        rp = os.path.realpath(p)
        return any(rp == k or rp.startswith(k + os.sep) for k in keep)

    def mapped(p, cmdfile=False):
        """The path as the replay names it; the file is copied when it exists."""
        if kept(p):
            return p
        if copied and (p == cwd or p.startswith(cwd + os.sep)):
            return ROOT + p[len(cwd):]
        parent = os.path.dirname(p)
        if not os.path.isdir(parent):
            return p
        if parent not in ext:
            ext[parent] = "x%d" % len(ext)
            os.mkdir(os.path.join(root, ext[parent]))
        rel = ext[parent] + "/" + os.path.basename(p)
        if os.path.isfile(p):
            dst = os.path.join(root, rel)
            if cmdfile:
                with open(p, errors="surrogateescape") as f:
                    lines = f.read().split("\n")
                with open(dst, "w", errors="surrogateescape") as f:
                    f.write("\n".join(text(l) for l in lines))
                rewrite.append(rel)
            else:
                shutil.copy2(p, dst)
        return ROOT + "/" + rel

    def text(a):
        if a.startswith("@") and os.path.isabs(a[1:]):
            return "@" + mapped(a[1:], cmdfile=True)
        return _PATH.sub(lambda m: mapped(m.group(0)), a)

    if not kept(cwd) and _small_dir(cwd):
        shutil.copytree(cwd, root, symlinks=True)
        copied = True
    else:
        os.mkdir(root)
    out = []
    for a in args:
        new = text(a)
        if new == a and not copied and not a.startswith("-") and ".." not in a.split(os.sep) \
                and os.path.isfile(os.path.join(cwd, a)):
            dst = os.path.join(root, a)
            os.makedirs(os.path.dirname(dst), exist_ok=True)
            shutil.copy2(os.path.join(cwd, a), dst)
        out.append(new)
    env = {k: v for k, v in os.environ.items() if k.startswith("MRB_")}
    with open(os.path.join(case, "case.json"), "w") as f:
        json.dump({"prog": prog, "args": out, "env": env, "rewrite": rewrite}, f)


def _stage_bins(build):
    found = []
    for base, dirs, files in os.walk(os.path.join(build, "stage")):
        for p in PROGS:
            if p in files and base.endswith(os.path.join("nyx", "bin")):
                found.append(os.path.join(base, p))
    return found


def record(build, corpus, ctest_args):
    build = os.path.abspath(build)
    corpus = os.path.abspath(corpus)
    os.makedirs(corpus, exist_ok=True)
    bins = _stage_bins(build)
    if not bins:
        sys.exit("no staged code generator under %s" % build)
    keep = [os.path.join(build, "stage"), SRC]
    try:
        for b in bins:
            os.rename(b, b + ".real")
            with open(b, "w") as f:
                f.write(WRAPPER % {"tools": HERE, "corpus": corpus, "keep": keep})
            os.chmod(b, 0o755)
        with open(os.path.join(corpus, "stage.json"), "w") as f:
            json.dump({"bins": [os.path.relpath(b, os.path.join(build, "stage")) for b in bins],
                       "stage": os.path.join(build, "stage")}, f)
        args = ctest_args or ["-j6", "-R", "nyx18|sel|cg|difftest"]
        rc = subprocess.call(["ctest"] + args, cwd=build)
    finally:
        for b in bins:
            if os.path.exists(b + ".real"):
                os.replace(b + ".real", b)
    n = len([c for c in os.listdir(corpus) if os.path.isfile(os.path.join(corpus, c, "case.json"))])
    print("recorded %d runs in %s (ctest status %d)" % (n, corpus, rc))


def _replay_one(bindir, corpus, out, name):
    """bindir: the fixed stage's program directory."""
    with open(os.path.join(corpus, name, "case.json")) as f:
        c = json.load(f)
    run = os.path.join(tempfile.gettempdir(), "cg_identity.%d" % os.getuid(), name)
    if os.path.exists(run):
        shutil.rmtree(run)
    os.makedirs(os.path.dirname(run), exist_ok=True)
    shutil.copytree(os.path.join(corpus, name, "root"), run, symlinks=True)
    for rel in c.get("rewrite", []):
        with open(os.path.join(run, rel), errors="surrogateescape") as f:
            body = f.read()
        with open(os.path.join(run, rel), "w", errors="surrogateescape") as f:
            f.write(body.replace(ROOT, run))
    args = [a.replace(ROOT, run) for a in c["args"]]
    env = {k: v for k, v in os.environ.items() if not k.startswith("MRB_")}
    env.update(c["env"])
    try:
        p = subprocess.run([os.path.join(bindir, c["prog"])] + args, cwd=run, env=env,
                           stdin=subprocess.DEVNULL, capture_output=True, timeout=600)
        rc, so, se = p.returncode, p.stdout, p.stderr
    except subprocess.TimeoutExpired:
        rc, so, se = "timeout", b"", b""
    dst = os.path.join(out, name)
    if os.path.exists(dst):
        shutil.rmtree(dst)
    os.makedirs(dst)
    shutil.move(run, os.path.join(dst, "root"))
    rb = run.encode()
    with open(os.path.join(dst, "stdout"), "wb") as f:
        f.write(so.replace(rb, b"@ROOT@"))
    with open(os.path.join(dst, "stderr"), "wb") as f:
        f.write(se.replace(rb, b"@ROOT@"))
    with open(os.path.join(dst, "status"), "w") as f:
        f.write("%s\n" % rc)


def _fixed_stage(bindir, corpus):
    """A copy of the recorded stage at a fixed path, with bindir's programs."""
    with open(os.path.join(corpus, "stage.json")) as f:
        meta = json.load(f)
    fixed = os.path.join(tempfile.gettempdir(), "cg_identity.%d" % os.getuid(), "stage")
    if os.path.exists(fixed):
        shutil.rmtree(fixed)
    shutil.copytree(meta["stage"], fixed, symlinks=True,
                    ignore=lambda d, names: [n for n in names if n.endswith(".real")])
    for rel in meta["bins"]:
        shutil.copy2(os.path.join(bindir, os.path.basename(rel)), os.path.join(fixed, rel))
    return os.path.dirname(os.path.join(fixed, meta["bins"][0]))


def replay(bindir, corpus, out, jobs):
    bindir, corpus, out = map(os.path.abspath, (bindir, corpus, out))
    os.makedirs(out, exist_ok=True)
    bindir = _fixed_stage(bindir, corpus)
    names = sorted(c for c in os.listdir(corpus) if os.path.isfile(os.path.join(corpus, c, "case.json")))
    if os.path.exists(os.path.join(corpus, "failed.txt")):
        print("some runs were not recorded: see %s" % os.path.join(corpus, "failed.txt"))
    with ThreadPoolExecutor(jobs) as ex:
        list(ex.map(lambda n: _replay_one(bindir, corpus, out, n), names))
    print("replayed %d runs into %s" % (len(names), out))


def _differs(a, b):
    d = filecmp.dircmp(a, b)
    bad = [os.path.join(a, x) for x in d.left_only + d.right_only + d.funny_files]
    _, mismatch, errors = filecmp.cmpfiles(a, b, d.common_files, shallow=False)
    bad += [os.path.join(a, x) for x in mismatch + errors]
    for s in d.common_dirs:
        bad += _differs(os.path.join(a, s), os.path.join(b, s))
    return bad


def compare(o1, o2):
    c1, c2 = set(os.listdir(o1)), set(os.listdir(o2))
    bad = 0
    for name in sorted(c1 ^ c2):
        print("only in one: %s" % name)
        bad += 1
    files = 0
    for name in sorted(c1 & c2):
        diffs = _differs(os.path.join(o1, name), os.path.join(o2, name))
        for base, _, fs in os.walk(os.path.join(o1, name)):
            files += len(fs)
        if diffs:
            bad += 1
            print("differs: %s: %s" % (name, " ".join(os.path.relpath(x, o1) for x in diffs[:6])))
    print("%d cases, %d files compared, %d differ" % (len(c1 & c2), files, bad))
    return 1 if bad else 0


def main(argv):
    if len(argv) >= 3 and argv[1] == "record":
        record(argv[2], argv[3], argv[4:])
    elif len(argv) in (5, 6) and argv[1] == "replay":
        replay(argv[2], argv[3], argv[4], int(argv[5]) if len(argv) == 6 else 6)
    elif len(argv) == 4 and argv[1] == "compare":
        return compare(argv[2], argv[3])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
