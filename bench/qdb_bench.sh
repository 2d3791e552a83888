#!/usr/bin/env bash
# Times the QDB module through qdbcopy: a model of 100,000 symbols, 200,000
# line mappings and 5,000 psects in 500 objects is built and written, then
# read and written again (the copy must be the same file), and the same at
# four times the records, each with the string cache's default table and
# with a larger one; then files holding one line of 1, 16 and 64 MB are read.
# Prints seconds and peak memory of each run (best of three) and the ratios
# (the goal: four times the records within five times the time, the long
# line in linear time).  Run by hand:
#
#   bench/qdb_bench.sh [path/to/qdbcopy]
#
# Without a path the first build*/stage tree with a qdbcopy in it is used.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/bench/lib/timing.bash"
copy=${1:-}
if [ -z "$copy" ]; then
  for p in "$here"/build*/stage/orvik/v*/nyx/bin/qdbcopy; do
    [ -x "$p" ] && { copy=$p; break; }
  done
fi
[ -x "$copy" ] || { echo "no qdbcopy found; give its path" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# The records are interned names: each size runs with the string cache's
# default table and with one sized for a large model (qdbcopy -c).
declare -A secs
for cache in default 1048573; do
  opt=()
  [ "$cache" = default ] || opt=(-c "$cache")
  for scale in 1 4; do
    read -r t m < <(run "$copy" "${opt[@]}" -g "$scale" "$work/g$scale.qdb")
    secs[build$scale]=$t
    printf 'cache %-8s build and write x%d: %6ss %8s KB  %s bytes\n' "$cache" "$scale" "$t" "$m" "$(wc -c <"$work/g$scale.qdb")"
    read -r t m < <(run "$copy" "${opt[@]}" "$work/g$scale.qdb" "$work/c$scale.qdb")
    secs[copy$scale]=$t
    printf 'cache %-8s read and write  x%d: %6ss %8s KB\n' "$cache" "$scale" "$t" "$m"
    cmp "$work/g$scale.qdb" "$work/c$scale.qdb" || { echo "the copy differs" >&2; exit 1; }
  done
  echo "cache $cache ratio x4/x1: build and write $(ratio "${secs[build4]}" "${secs[build1]}")," \
    "read and write $(ratio "${secs[copy4]}" "${secs[copy1]}")"
done

# One long comment line in front of an empty model's sections.
"$copy" -g 0 "$work/empty.qdb"
for mb in 1 16 64; do
  { echo '%QDB'; head -c $((mb * 1048576)) /dev/zero | tr '\0' 'x' | sed 's/^/#/'; echo; tail -n +2 "$work/empty.qdb"; } >"$work/long.qdb"
  read -r t m < <(run "$copy" -q "$work/long.qdb")
  secs[long$mb]=$t
  printf 'one line of %2d MB: %6ss %8s KB\n' "$mb" "$t" "$m"
done
echo "ratio 64 MB/16 MB: $(ratio "${secs[long64]}" "${secs[long16]}")"
