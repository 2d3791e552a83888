#!/usr/bin/env bash
# Times preq followed by parn beside the host's "gcc -std=c89 -fsyntax-only"
# on generated C90 translation units (structs, unions, enums, typedefs,
# initialised globals, functions with loops, switches, conditions, calls and
# string literals) of about 13,000, 53,000 and 212,000 lines, and prints for
# each size the median user CPU of seven runs of each program, the ratio
# (preq + parn) / gcc, parn's peak memory, and how much parn's time grew
# from the size before (4x the lines: linear growth is 4x the time).  Run by
# hand:
#
#   bench/parn_bench.sh [path/to/stage/nyx/bin] [lines...]
#   bench/parn_bench.sh --unit LINES FILE
#
# Without a path the first build*/stage tree with a parn in it is used.  The
# second form only writes the generated unit (of about LINES lines) to FILE,
# so that the tests can read the benchmark's own input.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
# gen LINES FILE: the translation unit.
gen() {
  awk -v lines="$1" 'BEGIN {
    print "#define COUNT(a) (sizeof(a) / sizeof((a)[0]))"
    print "enum mode { M_OFF, M_ON = 3, M_AUTO };"
    print "struct pair { int a; int b; };"
    print "struct rec { int id; char name[8]; struct pair p; unsigned int bits : 3; };"
    print "union val { long l; char c[4]; };"
    print "typedef struct pair Pair;"
    print "typedef int (*op)(int, int);"
    print "extern int shared;"
    n = 8
    f = 0
    while (n < lines) {
      printf "static struct rec table%d[3] = {{%d, \"r%d\", {1, 2}, 1}, {%d, \"s\", {3, 4}, 2}, {0, \"\", {0, 0}, 0}};\n", f, f, f, f + 1
      printf "int values%d[] = {%d, %d, %d, %d};\n", f, f, f + 1, f + 2, f + 3
      printf "const char *names%d[] = {\"alpha%d\", \"beta\", \"gamma%d\"};\n", f, f % 50, f % 7
      printf "static int step%d(int x, int y)\n{\n    return x * %d + y;\n}\n", f, f % 17 + 1
      printf "int work%d(const struct rec *r, int n)\n{\n", f
      printf "    int i, t;\n    enum mode m;\n    union val u;\n    Pair q;\n\n"
      printf "    t = 0;\n    m = M_ON;\n    u.l = %dL;\n    q.a = n;\n    q.b = -n;\n", f
      printf "    for (i = 0; i < n; i++) {\n"
      printf "        if (r[i].id == %d)\n            continue;\n", f
      printf "        t += step%d(r[i].p.a, r[i].p.b) + r[i].name[0];\n    }\n", f
      printf "    while (t > %d)\n        t -= (int)COUNT(values%d);\n", 1000 + f, f
      printf "    do {\n        t ^= values%d[t & 3];\n    } while (t < 0);\n", f
      printf "    switch (m) {\n    case M_OFF:\n        t = 0;\n        break;\n    case M_ON:\n        t++;\n        break;\n    default:\n        t--;\n    }\n"
      printf "    if (t > 10 && names%d[1][0] == %c%c%c)\n        t = t / 2;\n    else if (q.a < q.b)\n        t = t * 2 + (int)u.c[0];\n    else\n        t = t - q.b;\n", f, 39, "b", 39
      printf "    for (i = 0; i < 3; i++) {\n        if (table%d[i].bits > 1)\n            break;\n        t = t + table%d[i].p.a * (i + 1);\n    }\n", f, f
      printf "    return t + shared;\n}\n\n"
      n += 50
      f++
    }
  }' >"$2"
  printf 'int shared;\n' >>"$2"
}

if [ "${1:-}" = --unit ]; then
  gen "$2" "$3"
  exit 0
fi

bin=${1:-}
[ $# -gt 0 ] && shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(13000 53000 212000)
if [ -z "$bin" ]; then
  for p in "$here"/build*/stage/orvik/v*/nyx/bin; do
    case $p in *asan* | *fuzz*) continue ;; esac
    [ -x "$p/parn" ] && [ -x "$p/preq" ] && { bin=$p; break; }
  done
fi
[ -x "$bin/parn" ] && [ -x "$bin/preq" ] || { echo "no preq and parn found; give their directory" >&2; exit 2; }
command -v gcc >/dev/null || { echo "gcc not found" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time not found" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$(dirname "$0")/lib/timing.bash"

echo "parn: $bin/parn"
printf '%9s %9s %8s %8s %8s %7s %10s %7s\n' lines KiB preq parn gcc ratio "parn KiB" growth
prev=
for lines in "${sizes[@]}"; do
  gen "$lines" "$work/big.c"
  "$bin/preq" "$work/big.c" "$work/big.i"
  read -r qt _ < <(run_median "$bin/preq" "$work/big.c" "$work/big.i")
  read -r pt pm < <(run_median "$bin/parn" --cfgdata=disabled "$work/big.i" "$work/big.parn")
  read -r gt _ < <(run_median gcc -std=c89 -fsyntax-only "$work/big.c")
  awk -v l="$(wc -l <"$work/big.c")" -v k="$(du -k "$work/big.c" | cut -f1)" -v q="$qt" -v p="$pt" -v g="$gt" -v m="$pm" -v prev="$prev" 'BEGIN {
    ratio = g > 0 ? sprintf("%.2f", (q + p) / g) : "-"
    growth = (prev != "" && prev > 0) ? sprintf("%.2fx", p / prev) : "-"
    printf "%9d %9d %8.2f %8.2f %8.2f %7s %10d %7s\n", l, k, q, p, g, ratio, m, growth
  }'
  prev=$pt
done
echo "(seconds of user CPU, median of seven runs; ratio (preq + parn) / gcc; growth: parn's time over that of the size before)"
