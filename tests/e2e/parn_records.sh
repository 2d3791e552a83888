#!/usr/bin/env bash
# parn's intermediate code: the records of small programs (compared token by
# token with fixtures, position lines left out where the look-ahead decides
# their numbers), position lines, --shroud, string tables with and without
# -V, source comments, rich mode, -M, -R and --lib.
set -u
. "$ORVIK_SOURCE_DIR/tests/e2e/lib/common.bash"
. "$ORVIK_SOURCE_DIR/tests/e2e/lib/parn.bash"
e2e_scratch
fix="$ORVIK_FIXTURES/parn_records"

# One token a line.
toks() { tr -s ' \t\n' '\n' <"$1"; }
norecords() { grep -v '^"' "$1" >"$1.np"; toks "$1.np"; }
# parn_c NAME OPTIONS...: preprocess fixture NAME.c and parse it.
parn_c() { pre "$1" "$fix" "$1.c"; run "$1" --cfgdata=disabled "${@:2}"; }
# parn_text NAME TEXT OPTIONS...: the same for a source given as text.
parn_text() { printf '%s\n' "$2" >"$tmp/$1.c"; pre "$1" "$tmp" "$1.c"; run "$1" --cfgdata=disabled "${@:3}"; }

for name in add globals flow; do
  parn_c "$name"
  if [ "$name" = flow ]; then
    # The loops after "while (1)" (and "while (2)") cannot be reached.
    check "$name: status and the unreachable loops" "0:23 345 25 345" \
      "$st:$(sed -n 's/^ *\([0-9]*\):.*/\1/p; s/.*(\(345\)).*/\1/p' "$tmp/$name.err" | tr '\n' ' ' | sed 's/ $//')"
  else
    check "$name: status and no messages" "0:" "$st:$(cat "$tmp/$name.err")"
  fi
  check "$name: records" "$(toks "$fix/$name.want")" "$(norecords "$tmp/$name.parn")"
done

# The add example: the definition's line names the file, the return and the
# end label carry the lines of their statements, and no string table follows.
parn_c add
check "add: first body line" '"1 add.c' "$(sed -n 2p "$tmp/add.parn")"
check "add: return line" '"3' "$(grep -B1 -F '[e ) + _a _b ]' "$tmp/add.parn" | head -1)"
check "add: end label line" '"4' "$(grep -B1 -F '[e :UE' "$tmp/add.parn" | head -1)"
check "add: no string table" "" "$(grep -F '[a' "$tmp/add.parn")"

# Position lines: one per changed line, the file named when it changes.
cp "$fix/positions.i" "$tmp/pos.i"
run pos --cfgdata=disabled
check "positions" "$(printf '%s\n' '"1 main.c' '"2' '"1 inc.h' '"4 main.c' '"5' '"6' '"7' '"8')" \
  "$(grep '^"' "$tmp/pos.parn")"
check "two statements on one line share a position line" '"7' \
  "$(grep -B2 -F '[e = _b' "$tmp/pos.parn" | head -1)"

# --shroud: positions hold line 1 and appear where the file changes; local
# names are serial numbers; no "[n" records and no C names.
for name in add shroud; do
  parn_c "$name" --shroud
  check "$name --shroud" "$(toks "$fix/${name}_shroud.want")" "$(toks "$tmp/$name.parn")"
done

# String table: "abc" and "bc" share a tail unless -V; equal strings share
# all; an unused string is left out; one string alone ends with an empty line.
src='char *p = "abc"; char *q = "bc"; char *r = "xy"; char *s = "xy"; int n = sizeof "unused";'
parn_text str "$src"
check "tail sharing" "$(printf '%s\n' '[a 3 ]' '[a 4 120 121 0 ]' '[a 1 97 ]' '[a 2 98 99 0 ]')" \
  "$(grep '^\[a' "$tmp/str.parn")"
parn_text str "$src" -V
check "-V: every string whole" "$(printf '%s\n' '[a 3 120 121 0 ]' '[a 4 120 121 0 ]' '[a 1 97 98 99 0 ]' '[a 2 98 99 0 ]')" \
  "$(grep '^\[a' "$tmp/str.parn")"
parn_text one 'char *p = "ok";'
check "one string and an empty line" "$(printf '[a 1 111 107 0 ]\n\n')" "$(sed -n '/^\[a/,$p' "$tmp/one.parn"; echo)"

# -S: every source line once, as a source comment, in order.
parn_c add -S
check "-S comments" "$(printf '%s\n' '[; ;add.c: 1: int add(int a, int b)' '[; ;add.c: 2: {' \
  '[; ;add.c: 3: return a + b;' '[; ;add.c: 4: }')" "$(grep '^\[;' "$tmp/add.parn")"

# A file without functions and objects: the header line alone.
parn_text none 'extern int x; struct s; typedef int T; enum e { A }; int f(void);'
check "declarations only: the header line" "$header" "$(cat "$tmp/none.parn")"

# Rich mode writes declared external objects at the end; lean mode only
# when an expression refers to them.
parn_text rich 'extern int x; extern int y; int f(void) { return y; }' --richparn
check "rich: declared objects in the header" "2" "$(grep -c '^\[v _[xy] `i ~T0 @X0 0 e ]' "$tmp/rich.parn")"
parn_text rich 'extern int x; extern int y; int f(void) { return y; }'
check "lean: only the referenced one" "[v _y \`i ~T0 @X0 0 e ]" "$(grep '^\[v _[xy]' "$tmp/rich.parn")"

# -M: the mainexit record in the header area, before the body.
parn_text main 'int main(void) { return 0; }' -M
check "-M: mainexit and the root line" "$(printf '%s\n' '[p mainexit ]' '[v $root$_main `(v ~T0 @X0 0 e ]')" \
  "$(grep -E '^\[p mainexit|root' "$tmp/main.parn")"

# -R: an automatic object's initialiser as assignments; without it, a record.
src='void f(void) { int a[2] = {1, 2}; }'
parn_text auto "$src" -R
check "-R: assignments" "2:" "$(grep -c '^\[e = \*U + &U _a' "$tmp/auto.parn"):$(grep -F '[i' "$tmp/auto.parn")"
parn_text auto "$src"
check "initialiser record of an automatic array" "1" "$(grep -c '^\[i _a$' "$tmp/auto.parn")"

# Placements: an address attribute, "@" and a bit address (byte 0x21, bit 3).
parn_text at '__attribute__((address(0x30))) int v; int q @ 0x40; bit b @ 0x21.3;' -Taddress,i -B
check "placements" "$(printf '%s\n' '[v _v `i ~T0 @X0 1 e@48 ]' '[v _q `i ~T0 @X0 1 e@64 ]' '[v _b `b ~T0 @X0 1 e@11 ]')" \
  "$(grep '^\[v' "$tmp/at.parn")"

# -fp: the feature word of a printf-like function's calls, after the body.
parn_text fp "$(printf '#pragma printf_check(pf)\nint pf(const char *, ...);\nvoid f(void) { pf("%%d", 1); }')" -fp
check "-fp feature record" "[p f _pf $((0x800080)) ]" "$(grep -F '[p f' "$tmp/fp.parn")"
check "-fp: the record follows the body" "}" "$(grep -B1 -F '[p f' "$tmp/fp.parn" | head -1)"

# --lib: names inside the installation become relative; others are an error.
nyx="$ORVIK_STAGE/nyx"
printf '\n# 1 "%s/src/lib.c"\nint a;\n\n# 1 "/elsewhere/x.c"\nint b;\n' "$nyx" >"$tmp/lib.i"
run lib --cfgdata=disabled --lib
check "--lib positions" "$(printf '%s\n' '""1 src/lib.c' '""1 /elsewhere/x.c')" "$(grep '^"' "$tmp/lib.parn")"
check "--lib outside the installation" "1:1" \
  "$st:$(grep -c 'LIB BUILD: absolute path (/elsewhere/x.c) is not in the compiler installation' "$tmp/lib.err")"

e2e_summary parn_records "record"
