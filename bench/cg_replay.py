#!/usr/bin/env python3
"""Replays recorded cgnyx18 runs, to show that a change of the code
generator leaves its outputs byte for byte as they were.

  cg_replay.py record BUILD RECDIR   run BUILD's tests with a stand-in for
                                     the staged cgnyx18 that keeps each run's
                                     arguments and input files in RECDIR
  cg_replay.py ref RECDIR BIN        run BIN (a cgnyx18 inside a staged tree)
                                     on every record; keep what it gave
  cg_replay.py cmp RECDIR BIN [R...]  run BIN again and name every record
                                     whose outputs differ from the kept ones
                                     (all records, or those named)

Each record is run twice: plainly and with the developer trace on.  What
is compared: the exit status, standard output and error, every file of the
working directory afterwards, the files outside it that the arguments name,
and the trace (less its ARGS line, which names the program).  A record runs
in a directory of the same name for ref and cmp, so that paths in messages
agree.  Records whose arguments name files outside their directory run one
at a time: several of them may share such a file.  Run by hand on a plain
build; the binary for ref must sit in the staged bin directory (the program
finds its installation from its own place).
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

# The stand-in: keeps the run's arguments, its working directory (when
# small) and the files its arguments (or an @command file) name, then runs
# the real program, which record moved to cgnyx18.base.
STANDIN = r'''#!/bin/bash
real="$(dirname "$0")/cgnyx18.base"
stage=$(cd "$(dirname "$0")/../.." && pwd)
if [ -n "${CG_REPLAY_DIR:-}" ]; then
  n=$(mktemp -d "$CG_REPLAY_DIR/r.XXXXXXXX")
  printf '%s\0' "$@" >"$n/argv"
  mkdir -p "$n/in" "$n/abs"
  sz=$(du -sk . 2>/dev/null | cut -f1)
  [ "${sz:-999999}" -lt 40000 ] && cp -a . "$n/in/" 2>/dev/null
  args=("$@")
  for a in "$@"; do
    if [ "${a#@}" != "$a" ] && [ -f "${a#@}" ]; then
      while IFS= read -r l; do l=${l#\"}; l=${l%\"}; args+=("$l"); done <"${a#@}"
    fi
  done
  for a in "${args[@]}"; do
    for c in "$a" "${a#*=}" "${a#-?}" "${a#@}"; do
      [ -f "$c" ] || continue
      case $c in
        "$stage"/*) ;;
        /*) mkdir -p "$n/abs$(dirname "$c")"; cp -a "$c" "$n/abs$c" ;;
        *) mkdir -p "$n/in/$(dirname "$c")"; cp -a "$c" "$n/in/$c" ;;
      esac
    done
  done
fi
exec "$real" "$@"
'''


def record(build, recdir):
    bins = [os.path.join(r, "nyx", "bin") for r in
            (os.path.join(build, "stage", "orvik", v) for v in os.listdir(os.path.join(build, "stage", "orvik")))]
    cg = next(os.path.join(b, "cgnyx18") for b in bins if os.path.exists(os.path.join(b, "cgnyx18")))
    base = cg + ".base"
    os.makedirs(recdir, exist_ok=True)
    shutil.copy2(cg, base)
    try:
        with open(cg, "w") as f:
            f.write(STANDIN)
        os.chmod(cg, 0o755)
        env = dict(os.environ, CG_REPLAY_DIR=os.path.abspath(recdir))
        subprocess.run(["ctest", "-j8"], cwd=build, env=env, stdout=subprocess.DEVNULL)
    finally:
        shutil.copy2(base, cg)
    print("%d runs recorded; cgnyx18.base is the program they were recorded with" % len(os.listdir(recdir)))


def digest(data):
    return hashlib.sha1(data).hexdigest()


def files(root):
    out = {}
    for dp, _, fn in os.walk(root):
        for f in fn:
            p = os.path.join(dp, f)
            if os.path.isfile(p):
                with open(p, "rb") as h:
                    out[os.path.relpath(p, root)] = digest(h.read())
    return out


def run_record(mode, recdir, binp, work, r):
    rd = os.path.join(recdir, r)
    with open(os.path.join(rd, "argv"), "rb") as f:
        argv = [a.decode("latin-1") for a in f.read().split(b"\0")[:-1]]
    res = {}
    for variant in ("plain", "trace"):
        top = os.path.join(work, r)
        w = os.path.join(top, "w")
        tr = os.path.join(top, "trace.log")
        shutil.rmtree(w, ignore_errors=True)
        if os.path.exists(tr):
            os.remove(tr)
        shutil.copytree(os.path.join(rd, "in"), w, symlinks=True)
        absd = os.path.join(rd, "abs")
        named = []
        for dp, _, fn in os.walk(absd):
            for f in fn:
                src = os.path.join(dp, f)
                dst = "/" + os.path.relpath(src, absd)
                named.append(dst)
                os.makedirs(os.path.dirname(dst), exist_ok=True)
                shutil.copy2(src, dst)
        a = (["--zeldebug=on,out:" + tr] if variant == "trace" else []) + argv
        try:
            p = subprocess.run([binp] + a, cwd=w, capture_output=True, timeout=300)
            rc, so, se = p.returncode, p.stdout, p.stderr
        except subprocess.TimeoutExpired:
            rc, so, se = "timeout", b"", b""
        d = {"rc": rc, "out": digest(so), "err": digest(se), "files": files(w)}
        for f in named:
            if os.path.isfile(f):
                with open(f, "rb") as h:
                    d["abs:" + f] = digest(h.read())
        if variant == "trace" and os.path.isfile(tr):
            with open(tr, "rb") as h:
                d["trace"] = digest(b"".join(ln for ln in h if not ln.startswith(b"ARGS: ")))
            shutil.copy(tr, os.path.join(top, "trace." + mode))
        keep = os.path.join(top, "%s.%s" % (mode, variant))
        shutil.rmtree(keep, ignore_errors=True)
        shutil.copytree(w, keep)
        with open(keep + ".out", "wb") as f:
            f.write(so + b"\n--stderr--\n" + se)
        res[variant] = d
    kept = os.path.join(rd, "ref.json")
    if mode == "ref":
        with open(kept, "w") as f:
            json.dump(res, f)
        return None
    with open(kept) as f:
        ref = json.load(f)
    if ref == res:
        return None
    diffs = ["%s:%s" % (v, k) for v in ref for k in sorted(set(ref[v]) | set(res[v])) if ref[v].get(k) != res[v].get(k)]
    return r, diffs


def replay(mode, recdir, binp, only=()):
    binp = os.path.abspath(binp)
    work = os.path.join(os.environ.get("TMPDIR", "/tmp"), "cg_replay." + os.path.basename(os.path.abspath(recdir)))
    recs = list(only) or sorted(x for x in os.listdir(recdir) if x.startswith("r."))
    shared = [r for r in recs if any(os.scandir(os.path.join(recdir, r, "abs")))]
    alone = [r for r in recs if r not in shared]
    bad = []
    with ThreadPoolExecutor(int(os.environ.get("JOBS", "8"))) as ex:
        bad += [x for x in ex.map(lambda r: run_record(mode, recdir, binp, work, r), alone) if x]
    bad += [x for x in (run_record(mode, recdir, binp, work, r) for r in shared) if x]
    for r, diffs in bad:
        print("DIFF %s %s (outputs in %s)" % (r, " ".join(diffs[:8]), os.path.join(work, r)))
    print("%d records, %d differ" % (len(recs), len(bad)))
    return 1 if bad else 0


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "record":
        record(os.path.abspath(sys.argv[2]), sys.argv[3])
        return 0
    if len(sys.argv) >= 4 and sys.argv[1] in ("ref", "cmp"):
        return replay(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
