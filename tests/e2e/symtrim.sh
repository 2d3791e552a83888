#!/usr/bin/env bash
# symtrim, the symbol stripper: which SYM entries lose the global bit, the
# byte order of each module, every module of a file kept, the newer record
# types copied, the link failing on the stripped names, and every fatal
# message leaving the input as it was and no temporary behind.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
bin=$ORVIK_STAGE/nyx/bin
symtrim=$bin/symtrim
for p in symtrim dump objwrite asnyx18 linkra; do
  [ -x "$bin/$p" ] || { echo "SKIP: $p is not staged"; exit 0; }
done
cd "$tmp" || exit 1

obj() {
  local f=$1
  shift
  printf '%s\n' "$@" | "$bin/objwrite" - "$f" || { echo "objwrite failed for $f"; exit 1; }
}
asm() { "$bin/asnyx18" -mcpu=NYX18ZQ01 --cfgdata=disabled -W-9 -O"$1.obj" "$1.as" >"$1.out" 2>&1 || fail "asnyx18 $1: $(cat "$1.out")"; }
# globals FILE: the symbols dump shows as GLOBAL, blank-separated.
globals() { "$bin/dump" "$1" | awk -F'\t' '$2 ~ /^[0-9]+$/ { t = $3 } t == "SYM" && $6 == "GLOBAL" { printf "%s ", $3 }' | sed 's/ $//'; }
# changed ORIG NEW: "offset old new" (octal, as cmp -l has them) per changed byte.
changed() { cmp -l "$1" "$2" | awk '{ printf "%s ", $0 }' | sed 's/ *$//; s/  */ /g'; }

# ---- assembler objects: a.obj defines foo and _bar, b.obj calls both ----
printf '\tglobal foo\n\tglobal _bar\n\tpsect text,class=CODE,reloc=2\nfoo:\n\treturn\n_bar:\n\treturn\n' >a.as
printf '\tglobal foo\n\tglobal _bar\n\tpsect text,class=CODE,reloc=2\n_main:\n\tcall foo\n\tcall _bar\n\tgoto _main\n' >b.as
printf '\tglobal _foo\n\tglobal bar\n\tglobal keep\n\tpsect text,class=CODE,reloc=2\n_foo:\nbar:\nkeep:\n\treturn\n' >c.as
asm a
asm b
asm c
cp a.obj a.orig && cp b.obj b.orig && cp c.obj c.orig
"$bin/linkra" -C0 -Ptext=0 -Ol.bin a.obj b.obj >link.out 2>&1
check "link before" 0 "$?"

"$symtrim" -foo,bar a.obj b.obj >out 2>err
check "strip: status and messages" "0||" "$?|$(cat out)|$(cat err)"
check "strip: a.obj's globals" "" "$(globals a.obj)"
check "strip: b.obj unchanged" "" "$(changed b.orig b.obj)"
# Only the two flag bytes change, each losing the global bit (octal 20).
check "strip: a.obj's changed bytes" 2 "$(cmp -l a.orig a.obj | wc -l)"
cmp -l a.orig a.obj | while read -r at old new; do
  [ $((8#$old - 8#$new)) = 16 ] || fail "strip: byte $at is $new, was $old"
done
"$bin/linkra" -C0 -Ptext=0 -Ol.bin a.obj b.obj >link.out 2>&1
st=$?
check "link after: status and messages" "1|500" "$st|$(msgnums link.out)"
grep -q "foo(b.obj) _bar(b.obj)" link.out || fail "link after: the names: $(cat link.out)"

# ---- every module of a file, each stripped ----
cat a.orig c.orig >two.obj
cp two.obj two.orig
"$symtrim" -foo,bar two.obj
st=$?
check "two modules: status, size" "0|$(stat -c %s two.orig)" "$st|$(stat -c %s two.obj)"
check "two modules: changed bytes" 4 "$(cmp -l two.orig two.obj | wc -l)"
tail -c "$(stat -c %s c.orig)" two.obj >second.obj
check "two modules: the second's globals" "keep" "$(globals second.obj)"

# ---- which entries: names with and without "_", the types ----
# Each case: flags | name | listed names | the flags after (hex).
while IFS='|' read -r flags name list want; do
  obj s.obj IDENT "SYM 0 $flags text $name" END
  "$symtrim" "-$list" s.obj
  got=$("$bin/objrecords" s.obj | awk '$1 == "SYM" { print substr($3, 11, 2) substr($3, 9, 2) }')
  check "entry $flags $name -$list" "$want" "$got"
done <<'CASES'
0x10|foo|foo|0000
0x10|_foo|foo|0000
0x10|__foo|foo|0010
0x10|foo|_foo|0010
0x10|fo|foo|0010
0x10|foo|bar,foo,|0000
0x16|foo|foo|0016
0x12|foo|foo|0012
0x11|foo|foo|0001
0x18|foo|foo|0008
0x19|foo|foo|0009
0x14|foo|foo|0014
0x00|foo|foo|0000
0x110|foo|foo|0100
CASES
obj m.obj IDENT "SYM 0 0x10 text -x" END
"$symtrim" --x m.obj
check "a -- word lists -x" "" "$(globals m.obj)"

# ---- the 16-bit order of each module's IDENT ----
obj be.obj "IDENT 0 1 2 3 1 0" "SYM 0 0x10 text foo" END "IDENT 0 1 2 3 0 1" "SYM 0 0x10 text foo" END
cp be.obj be.orig
"$symtrim" -foo be.obj
# IDENT is 15 bytes and each SYM body starts 3 bytes after it, its flags at
# 4 and 5: the first module's low byte is the second (offset 24, counted
# from 1 as cmp does); the second module starts at 38, low byte first.
check "byte orders" "24 20 0 61 20 0" "$(cmp -l be.orig be.obj | awk '{ printf "%s %s %s ", $1, $2, $3 }' | sed 's/ $//')"

# ---- newer record types copied; no option rewrites byte for byte ----
obj new.obj IDENT "RAW 18 00" "RAW 19 00" "RAW 20 01 00 00 00 00 00 00 00 00 00" "RAW 21 00" "RAW 22 00 00" \
  "RAW 23 0D 00 00 00 00 00 00 00 00 00 00 00 00 74 00" "SYM 0 0x10 text foo" END
cp new.obj new.orig
"$symtrim" new.obj
check "no names: unchanged" "0|" "$?|$(changed new.orig new.obj)"
"$symtrim" -foo new.obj
check "types 18 to 23: one flag byte" 1 "$(cmp -l new.orig new.obj | wc -l)"
cp a.orig l.obj
"$symtrim" -foo
check "l.obj by default" "_bar" "$(globals l.obj)"
cp a.orig in.obj
printf -- '-bar in.obj\n' | "$symtrim"
check "words from stdin" "foo" "$(globals in.obj)"
"$symtrim" --VER >out 2>&1
check "--ver" 0 "$?"

# ---- fatal messages: status 1, the input unchanged, no temporary ----
# Each case: name | records | the message number.
mkdir f && cd f || exit 1
while IFS='|' read -r name lines num; do
  IFS=';' read -r -a recs <<<"$lines"
  obj x.obj "${recs[@]}"
  cp x.obj x.orig
  "$symtrim" -foo x.obj >out 2>err
  st=$?
  check "fatal $name" "1|$num||x.obj x.orig" "$st|$(msgnums err)|$(changed x.orig x.obj)|$(ls | grep -v '^err$\|^out$' | tr '\n' ' ' | sed 's/ $//')"
done <<'CASES'
type 0|IDENT;SYM 0 0x10 text foo;RAW 0 00;END|380
type 24|IDENT;SYM 0 0x10 text foo;RAW 24 00;END|380
too long|IDENT;SYM 0 0x10 text foo;RAWLEN 513 1 00|381
short body|IDENT;SYM 0 0x10 text foo;RAWLEN 9 2 00 00|382
sym past the body|IDENT;RAW 4 00 00 00 00 10 00 74 00 66 6F 6F|382
CASES
cd ..
"$symtrim" -foo nosuch.obj >out 2>err
check "fatal 141" "1|141" "$?|$(msgnums err)"
mkdir ro && cp a.orig ro/a.obj && chmod 555 ro
if [ ! -w ro ]; then
  "$symtrim" -foo ro/a.obj >out 2>err
  check "fatal 378" "1|378||a.obj" "$?|$(msgnums err)|$(changed a.orig ro/a.obj)|$(ls ro | tr '\n' ' ' | sed 's/ $//')"
fi
chmod 755 ro

e2e_summary symtrim "symtrim"
