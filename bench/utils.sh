#!/usr/bin/env bash
# Times blendr, dump and symtrim beside a standard tool doing the same
# work, and prints each ratio with its goal:
#   blendr x.c x.lst on 200,000 lines        beside nl -ba -w6 -s': '  (2x)
#   blendr x.i x.parn on 200,000 lines       beside an awk join         (3x)
#   dump of 100,000 TEXT records             beside xxd of its bytes    (5x)
#   symtrim of 10,000 symbols and 99 names   beside objcopy localizing
#                                            99 of 10,000 ELF symbols   (2x)
# Run by hand:
#
#   bench/utils.sh [path/to/stage/orvik/v2.31]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
stage=${1:-}
if [ -z "$stage" ]; then
  for s in "$here"/build/stage/orvik/v*; do [ -x "$s/nyx/bin/blendr" ] && { stage=$s; break; }; done
fi
bin=$stage/nyx/bin
for p in blendr dump symtrim objwrite; do
  [ -x "$bin/$p" ] || { echo "no staged $p found; give the stage directory" >&2; exit 2; }
done
for p in nl awk xxd objcopy as; do
  command -v "$p" >/dev/null || { echo "$p not found" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# secs CMD...: processor seconds of the command (best of three).
secs() {
  local best= t
  for _ in 1 2 3; do
    /usr/bin/time -f '%U %S' -o time "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
    t=$(awk '{ print $1 + $2 }' time)
    best=$(awk -v a="$best" -v b="$t" 'BEGIN { print (a == "" || b < a) ? b : a }')
  done
  echo "$best"
}
row() {
  awk -v w="$1" -v a="$2" -v b="$3" -v g="$4" \
    'BEGIN { printf "%-40s %7.3f s  beside %7.3f s  ratio %5.2f (goal %s)\n", w, a, b, (b > 0 ? a / b : 0), g }'
}

# A C source of 200,000 lines; its preprocessed form and intermediate code
# with a position line for every tenth line.
awk 'BEGIN { for (i = 1; i <= 200000; i++) printf "int v%d = %d; /* line %d of the source */\n", i, i * 7, i }' >x.c
{ echo '# 1 "x.c"'; cat x.c; } >x.i
awk 'BEGIN { print "Version 3.2 Mirabel Software Intermediate Code"
  for (i = 1; i <= 200000; i++) { if (i % 10 == 1) printf "\"%d x.c\n", i; printf "[v _v%d `i ~T0 @X0 1 e ]\n", i } }' >x.parn
cat >join.awk <<'AWK'
# The same join: the preprocessed lines by (file, line), then the copy.
FNR == NR {
  if ($0 ~ /^#/) { n = split($0, f, " "); line = f[2] + 0; if (match($0, /"[^"]*"/)) file = substr($0, RSTART + 1, RLENGTH - 2); next }
  k = file SUBSEP line; text[k] = (k in text) ? text[k] "\n[; ;" file ": " line ": " $0 : "[; ;" file ": " line ": " $0; line++; next
}
{ print } /^ *"/ { s = $0; sub(/^ *"/, "", s); split(s, p, " "); cur = p[1] + 0; if (p[2] != "") cf = p[2]; k = cf SUBSEP cur; if (k in text) print text[k] }
AWK
a=$(secs "$bin/blendr" x.c x.lst)
b=$(secs sh -c "nl -ba -w6 -s': ' x.c >y.lst")
row "blendr listing, 200,000 lines" "$a" "$b" 2
cp x.parn x0.parn
a=$(secs "$bin/blendr" x.i x0.parn -ox1.parn)
b=$(secs sh -c "awk -f join.awk x.i x0.parn >x2.parn")
row "blendr annotation, 200,000 lines" "$a" "$b" 3

# 100,000 TEXT records of 64 data bytes.
awk 'BEGIN { print "IDENT"; for (i = 0; i < 100000; i++) { printf "TEXT %d text", i * 64; for (j = 0; j < 64; j++) printf " %02x", (i + j) % 256; print "" } print "END" }' |
  "$bin/objwrite" - t.obj
a=$(secs "$bin/dump" t.obj)
b=$(secs xxd t.obj)
row "dump, 100,000 TEXT records" "$a" "$b" 5

# 10,000 symbols in SYM records of 20 entries; 99 of them listed.
awk 'BEGIN { print "IDENT"; print "PSECT 0x10 text"
  for (i = 0; i < 10000; i += 20) { printf "SYM"; for (j = i; j < i + 20; j++) printf " %d 0x10 text _sym%05d", j, j; print "" }
  print "TEXT 0 text 00"; print "END" }' | "$bin/objwrite" - s.obj
names=$(awk 'BEGIN { for (i = 0; i < 99; i++) printf "%ssym%05d", (i ? "," : ""), i * 101 }')
awk 'BEGIN { print ".text"; for (i = 0; i < 10000; i++) printf ".globl _sym%05d\n_sym%05d: nop\n", i, i }' >e.s
as -o e.o e.s
awk 'BEGIN { for (i = 0; i < 99; i++) printf "_sym%05d\n", i * 101 }' >names.txt
# Twenty runs each, since one takes a few milliseconds.
a=$(secs sh -c "for i in \$(seq 20); do '$bin/symtrim' '-$names' s.obj || exit 1; done")
b=$(secs sh -c "for i in \$(seq 20); do objcopy --localize-symbols=names.txt e.o e2.o || exit 1; done")
row "symtrim, 10,000 symbols, 99 names (x20)" "$a" "$b" 2
