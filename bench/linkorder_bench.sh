#!/usr/bin/env bash
# The driver's reading and ordering of the objects before a link: nyxc18 on
# 500 and on 2,000 generated objects (a third in chains, a third in stars
# of ten, a third in one large cycle), with passrec standing in for every
# pass, so the time is the driver's own.  Prints the two times; the goal is
# four times the objects within five times the time.  Run by hand:
#
#   bench/linkorder_bench.sh [path/to/stage/orvik/v2.31]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
stage=${1:-$here/build/stage/orvik/v2.31}
[ -x "$stage/nyx/bin/nyxc18" ] || { echo "no staged nyxc18 at $stage" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ORVIK_STAGE=$stage
source "$here/tests/e2e/lib/drvtree.bash"
drvtree "$work/tree" asnyx18 linkra romgen mergix
objwrite=$stage/nyx/bin/objwrite

# ref NAME: a complex relocation item that references NAME after a range key.
ref() {
  local hex="00 00 F0 13 6B 00 20" c
  for ((c = 0; c < ${#1}; c++)); do hex+=$(printf ' %02X' "'${1:c:1}"); done
  echo "RAW 3 $hex 00 00"
}
# obj FILE DEF [REF...]: an object defining DEF and referencing each REF.
obj() {
  local f=$1 def=$2
  shift 2
  { echo IDENT; echo "PSECT 0x10 text"; echo "SYM 0 0x10 text $def"
    for r in "$@"; do ref "$r"; done; echo END; } | "$objwrite" - "$f"
}

# make DIR N: N objects in DIR.
make() {
  local d=$1 n=$2 third=$(($2 / 3)) i
  mkdir -p "$d"
  for ((i = 0; i < third; i++)); do obj "$d/ch$i.obj" "_ch$i" "_ch$(((i + 1) % third == 0 ? i : i + 1))"; done
  for ((i = 0; i < third; i++)); do
    if ((i % 10 == 0)); then obj "$d/st$i.obj" "_st$i"; else obj "$d/st$i.obj" "_st$i" "_st$((i - i % 10))"; fi
  done
  for ((i = 0; i < n - 2 * third; i++)); do obj "$d/cy$i.obj" "_cy$i" "_cy$(((i + 1) % (n - 2 * third)))"; done
}

for n in 500 2000; do
  make "$work/o$n" "$n"
  start=$(date +%s.%N)
  (cd "$work/o$n" && "$drvtree_nyxc18" --chip=NYX18ZQT1 --runtime=+no_startup -Q ./*.obj >/dev/null 2>&1) || true
  end=$(date +%s.%N)
  printf '%5d objects: %.2f s\n' "$n" "$(echo "$end - $start" | bc)"
done
