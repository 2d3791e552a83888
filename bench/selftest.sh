#!/usr/bin/env bash
# Times orvik-cc's installation manifest and its check against the host's
# checksum tools on a copy of the staged tree with 5,000 generated files of
# 1-64 KB added: "--selfinit" beside find | xargs sha256sum, and
# "--selftest=integrity" beside sha256sum --check.  Each figure is the
# median wall time of five runs (the goal: within 1.5 times the host
# tools).  Then the build cases' total time for the installed devices, run
# one after another.  Run by hand:
#
#   bench/selftest.sh [path/to/stage/orvik/v2.31] [files]
#
# Without a path the first build*/stage tree with an orvik-cc in it is used.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
stage=${1:-}
files=${2:-5000}
if [ -z "$stage" ]; then
  for p in "$here"/build*/stage/orvik/v*; do
    [ -x "$p/bin/orvik-cc" ] && { stage=$p; break; }
  done
fi
[ -x "$stage/bin/orvik-cc" ] || { echo "no staged orvik-cc found; give the version directory" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ver="$work/orvik/$(basename "$stage")"
mkdir -p "$work/orvik" "$work/run"
cp -a "$stage" "$ver"
rm -f "$ver/manifest"
# The generated files: sizes 1-64 KB from a fixed seed, in 50 directories.
awk -v n="$files" -v dir="$ver/etc/bench" 'BEGIN {
  srand(31)
  for (i = 0; i < n; i++) printf "%s/d%02d/f%05d %d\n", dir, i % 50, i, 1 + int(rand() * 64)
}' >"$work/list"
for d in $(seq -f '%02g' 0 49); do mkdir -p "$ver/etc/bench/d$d"; done
while read -r f kb; do head -c $((kb * 1024)) /dev/urandom >"$f"; done <"$work/list"
cc="$ver/bin/orvik-cc"

# median COMMAND...: the median wall time of five runs, in seconds.
median() {
  : >"$work/times"
  for _ in 1 2 3 4 5; do
    /usr/bin/time -f '%e' -o "$work/time" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    cat "$work/time" >>"$work/times"
  done
  sort -n "$work/times" | sed -n 3p
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

init=$(cd "$work/run" && median "$cc" --selfinit)
host=$(cd "$ver" && median sh -c 'find . -type f -print0 | xargs -0 sha256sum > "$0"' "$work/m")
check=$(cd "$work/run" && median "$cc" --selftest=integrity)
hostcheck=$(cd "$ver" && median sha256sum --check --quiet "$work/m")
printf '%d files (%s MB) in the tree\n' "$(find "$ver" -type f | wc -l)" "$(du -sm "$ver" | cut -f1)"
printf -- '--selfinit:           %ss   find|xargs sha256sum: %ss   ratio %s (goal: at most 1.5)\n' \
  "$init" "$host" "$(ratio "$init" "$host")"
printf -- '--selftest=integrity: %ss   sha256sum --check:    %ss   ratio %s (goal: at most 1.5)\n' \
  "$check" "$hostcheck" "$(ratio "$check" "$hostcheck")"

s=$(date +%s.%N)
(cd "$work/run" && "$cc" --selftest=build,txtreport >/dev/null 2>&1) || true
e=$(date +%s.%N)
printf 'build cases: %s, %s failed, %.2fs in all\n' \
  "$(sed -n 's/.*Total tests: \([0-9]*\);.*/\1/p' "$work/run/test_report.txt")" \
  "$(sed -n 's/.*; \([0-9]*\) failed/\1/p' "$work/run/test_report.txt")" "$(awk -v s="$s" -v e="$e" 'BEGIN { print e - s }')"
