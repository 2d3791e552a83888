#!/usr/bin/env bash
# fuzzdict.sh SPEC OUT: writes the libFuzzer dictionary of a fuzz target.
# fuzzdict.sh --check: builds the dictionary of every row of
# tests/fuzz/targets.txt that names one and checks each entry's syntax
# (what the fuzzer would refuse at its start).
#
# SPEC is the DICT column of a row: "-" for none, else a comma-separated
# list of files below the source tree.  A .dict file is taken as it is; any
# other file is a source whose keyword lists give the entries: the first
# string of each X-macro row, X("word", ...) or OP(n, "word", ...), and of
# each {"word", ...} table row, so that a keyword is written in one place.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

build() {
  local spec=$1 out=$2 f
  : >"$out"
  local IFS=,
  for f in $spec; do
    [ -f "$top/$f" ] || { echo "fuzzdict.sh: no $f" >&2; return 1; }
    case $f in
      *.dict) grep -v '^[[:space:]]*\(#\|$\)' "$top/$f" >>"$out" ;;
      *) grep -oE '(\b[A-Z_]*X\(|\bOP\([0-9]+, |\{)"([^"\\]|\\.)+"' "$top/$f" |
           sed -E 's/^[^"]*//' | sort -u >>"$out" ;;
    esac
  done
  [ -s "$out" ] || { echo "fuzzdict.sh: $spec gives no entries" >&2; return 1; }
}

if [ "${1:-}" = --check ]; then
  tmp=$(mktemp)
  trap 'rm -f "$tmp"' EXIT
  bad=0 n=0
  while read -r name leaks timeout dict rest; do
    case "$name" in [a-z]*) ;; *) continue ;; esac
    [ "$dict" != - ] || continue
    build "$dict" "$tmp" || { bad=1; continue; }
    # An entry: an optional name and "=", then a quoted string whose
    # escapes are \\, \" and \xHH.
    if grep -vnE '^([A-Za-z0-9_]+=)?"([^"\\]|\\\\|\\"|\\x[0-9A-Fa-f]{2})*"$' "$tmp" | sed "s/^/$name: /" | grep .; then
      bad=1
    fi
    n=$((n + 1))
    echo "$name: $(wc -l <"$tmp") entries"
  done <"$top/tests/fuzz/targets.txt"
  [ "$n" -gt 0 ] || { echo "fuzzdict.sh: no row names a dictionary" >&2; exit 1; }
  exit $bad
fi
[ $# -eq 2 ] || { echo "usage: fuzzdict.sh SPEC OUT | --check" >&2; exit 2; }
build "$1" "$2"
