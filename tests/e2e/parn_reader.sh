#!/usr/bin/env bash
# parn's intermediate code as the code generator's reader takes it: parncheck
# on the output of every parser fixture (the C90 programs of parnc90 parse
# with no error), of the parser benchmark's generated unit and of the units
# that once lost records (a definition after its first use, type symbols out
# of order or inside a function's braces, attribute names that differ
# between declaration and set, shared string tails).
set -u
. "$ORVIK_SOURCE_DIR/tests/e2e/lib/common.bash"
. "$ORVIK_SOURCE_DIR/tests/e2e/lib/parn.bash"
e2e_scratch

# parse NAME DIR SOURCE PREQ-OPTIONS -- PARN-OPTIONS: preq (for a .c, else
# a copy of the source) and parn.
parse() {
  local name=$1 dir=$2 source=$3
  shift 3
  local popts=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do popts+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  case $source in
  *.c) pre "$name" "$dir" "$source" "${popts[@]}" || return ;;
  *) cp "$dir/$source" "$tmp/$name.i" ;;
  esac
  run "$name" --cfgdata=disabled "$@"
}

# Every parser fixture, with the options its own test gives it.
fx=$ORVIK_FIXTURES
for f in "$fx"/parn_files/*.c "$fx"/parn_records/*.c "$fx"/parn_records/*.i "$fx"/parn_lexer/*.i; do
  parse "fx_$(basename "$f")" "$(dirname "$f")" "$(basename "$f")"
  readable "fx_$(basename "$f")"
done
parse fx_prog "$fx/parn_extensions" prog.c -Iinc -- --legacy_config=1 "--cfgdata=$fx/parn_config/tiny.cfgdata" "--cfgmap=$fx/parn_config/tiny.cfgmap"
readable fx_prog
for opt in --shroud --richparn --lextypes=on; do
  parse "fx_globals$opt" "$fx/parn_records" globals.c -- "$opt"
  readable "fx_globals$opt"
done

# C90 programs without headers: they parse, with no message but the
# old-style definition's 349.  fixture | messages
while IFS='|' read -r name want; do
  parse "c90_$name" "$fx/parnc90" "$name.c"
  st=$?
  check "c90 $name: status and messages" "0:$want" \
    "$st:$(msgnums "$tmp/c90_$name.err")"
  readable "c90_$name"
done <<'EOF'
decls|349
flow|
ops|
EOF

# The benchmark's unit (a smaller one of the same shape).
bash "$ORVIK_SOURCE_DIR/bench/parn_bench.sh" --unit 3000 "$tmp/bench.c" || fail "bench unit"
parse bench "$tmp" bench.c
check "bench unit: no messages" "0:" "$?:$(cat "$tmp/bench.err")"
readable bench

# Units that once lost records: name | parn options | source.  Each must
# read whole.
while IFS='|' read -r name opts text; do
  printf '%s\n' "$text" >"$tmp/$name.c"
  # shellcheck disable=SC2086
  parse "$name" "$tmp" "$name.c" -- $opts
  check "$name: status" "0" "$?"
  readable "$name"
done <<'EOF'
later_def||int g(void); int f(void){ return g(); } int g(void){ return 1; }
later_main||int main(void); int f(void){ return main(); } int main(void){ return f(); }
later_obj||extern int w; int f(void){ return w; } int w;
later_arr||extern int a[]; int f(void){ return a[1]; } int a[4];
ring||struct S; typedef int (*CF)(struct S *); struct G { CF f; }; struct S { struct G *g; }; CF x;
ring_param||struct G; typedef int (*CF)(struct G); struct G { CF f; int n; }; CF x; struct G g;
ring_in_tag||struct S; typedef int (*CF)(struct S *); struct S { CF f; int n; }; struct S v;
typedef_in_body||typedef int (*FP)(int); FP get(void); void f(void){ FP l; l = get(); } FP g2;
attr|-Tdeprecated|__attribute__((deprecated)) int d(void); int f(void){ return d(); }
EOF

# The records themselves: the defining one follows the declared-only one,
# the type symbol comes before what names it, both attribute records name
# the attribute alike.
# recs NAME TEXT...: the records of NAME's output that begin with a TEXT.
recs() {
  local name=$1 p pats=()
  shift
  for p in "$@"; do pats+=(-e "$p"); done
  grep -v '^"' "$tmp/$name.parn" | grep -F "${pats[@]}"
}
check "later_obj: declared, then defined" "$(printf '%s\n' '[v _w `i ~T0 @X0 0 e ]' '[v _w `i ~T0 @X0 1 e ]')" "$(recs later_obj '[v _w')"
check "later_arr: the definition gives the dimension" "$(printf '%s\n' '[v _a `i ~T0 @X0 -> 0 `x e ]' '[v _a `i ~T0 @X0 -> 4 `x e ]')" "$(recs later_arr '[v _a')"
check "later_def: g's defining record opens its body" '[v _g `(i ~T0 @X0 1 ef ]' "$(grep -B1 -x '{' "$tmp/later_def.parn" | grep -F '[v _g')"
check "ring: the type symbol before the tags" "$(printf '%s\n' '[v F3 `(i ~T0 @X0 1 tf1`*S1 ]' '[s S2 `*F3 1 ]' '[s S1 `*S2 1 ]')" \
  "$(recs ring '[v F3' '[s ')"
check "typedef_in_body: the type symbol in the header area" '[v F2 `(i ~T0 @X0 1 tf1`i ]' "$(sed -n 3p "$tmp/typedef_in_body.parn")"
check "attr: one name" "$(printf '%s\n' '[t ~ __deprecated__ ]' '[t T1 __deprecated__ ]')" "$(recs attr '[t ')"

# A tail is not shared where the kept part would end in a zero byte (it
# would read back as a string of its own).
printf '%s\n' 'char *p = "a\0bc"; char *q = "bc";' >"$tmp/tail.c"
parse tail "$tmp" tail.c
check "zero before a shared tail" "$(printf '%s\n' '[a 1 97 0 98 99 0 ]' '[a 2 98 99 0 ]')" "$(recs tail '[a ')"

e2e_summary parn_reader "parn reader"
