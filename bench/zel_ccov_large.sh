#!/usr/bin/env bash
# Times zel-ccov on one large function, default and -sb: structured code
# (nested if/else and loops with breaks and early returns, as in
# tests/e2e/zel_ccov_walks.sh) and a random graph, at 10^4, 10^5, 2*10^5 and
# 10^6 blocks; prints processor seconds, peak memory and the answer's size.
# Goal for -sb: 10^6 blocks within 10 s and 2 GB.  Run by hand:
#
#   bench/zel_ccov_large.sh [path/to/zel-ccov]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
ccov=${1:-}
if [ -z "$ccov" ]; then
  for p in "$here"/build/stage/orvik/v*/bin/zel-ccov; do [ -x "$p" ] && { ccov=$p; break; }; done
fi
[ -x "$ccov" ] || { echo "no zel-ccov found; give its path" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# gen KIND N FILE: the request, with the generator of the walk test.
gen() {
  awk '/^  python3 - "\$ccov" "\$@" <<.PY.$/ { on = 1; next } /^# Every block lies between the ends/ { on = 0 } on' \
    "$here/tests/e2e/zel_ccov_walks.sh" >"$work/gen.py"
  (cd "$work" && python3 gen.py - "$1" "$2" 1 real 0 && mv req.xml "$3")
}

for kind in structured random; do
  for n in 10000 100000 200000 1000000; do
    gen "$kind" "$n" "$work/r.xml"
    for alg in default -sb; do
      args=()
      [ "$alg" = default ] || args=(-sb)
      /usr/bin/time -f '%U %S %M' -o "$work/time" "$ccov" "${args[@]}" -o "$work/a.xml" "$work/r.xml"
      read -r u s m <"$work/time"
      printf '%-10s %8d blocks  %-7s  %7.2f s  %8d KB  answer %6d KB\n' "$kind" "$(grep -c "<bb" "$work/r.xml")" "$alg" \
        "$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }')" "$m" $(( $(stat -c %s "$work/a.xml") / 1024 ))
    done
  done
done
