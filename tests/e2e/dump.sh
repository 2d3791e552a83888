#!/usr/bin/env bash
# dump, the object dumper: the layout of each record type, expressions in
# infix form, byte orders and versions from IDENT, record numbers across
# files, a compiled object against the test-only record printer, and each
# fatal message keeping what was printed before it.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
bin=$ORVIK_STAGE/nyx/bin
dump=$bin/dump
for p in dump objwrite objrecords; do
  [ -x "$bin/$p" ] || { echo "SKIP: $p is not staged"; exit 0; }
done
cd "$tmp" || exit 1

# obj FILE LINES...: an object from objwrite's record lines.
obj() {
  local f=$1
  shift
  printf '%s\n' "$@" | "$bin/objwrite" - "$f" || { echo "objwrite failed for $f"; exit 1; }
}
# body RECORD-LINES...: what dump prints for the records, header lines
# dropped, tabs shown as "|" and lines joined by "/".
body() {
  obj t.obj "$@"
  "$dump" t.obj | grep -v $'^\t[0-9]' | tr '\t' '|' | tr '\n' '/' | sed 's|/$||'
}

# ---- the exact output of a COND_EXPR record and an END record ----
obj c.obj "RAW 19 10 5F 79 00 03 10 00 00 00 05 02 00" END
"$dump" c.obj >out 2>err
check "cond_expr: status" 0 "$?"
check_file "cond_expr: output" <(printf '\t1\tCOND_EXPR\t12\n\t\thigh (0x10 - _y)\n\t2\tEND\t2\n\n') out

# ---- expressions (COND_EXPR bodies): item codes in postfix order ----
# Each case: the expected infix text | the body's hex.
while IFS='|' read -r want hex; do
  check "expr $hex" "||$want" "$(body "RAW 19 $hex")"
done <<'CASES'
0x4 + _x|20 5F 78 00 03 04 00 00 00 04 00
0x2 * (0x4 + _x)|20 5F 78 00 03 04 00 00 00 04 03 02 00 00 00 06 00
(0x4 + _x) * 0x2|03 02 00 00 00 20 5F 78 00 03 04 00 00 00 04 06 00
low (~ _a)|20 5F 61 00 0D 01 00
- (_a >> 0x3)|03 03 00 00 00 20 5F 61 00 09 0E 00
REL text - SEG data|90 64 61 74 61 00 50 74 65 78 74 00 05 00
Defined("_z") ^ (abs _y)|20 5F 79 00 17 14 5F 7A 00 0C 00
bitf(_s,0x7)|03 07 00 00 00 20 5F 73 00 0F 00
_b >= _a|20 5F 61 00 20 5F 62 00 12
????|63 00
|00
CASES
check "expr: a key prints at once" "|||Key: k1/||_a" "$(body "RAW 19 13 6B 31 00 20 5F 61 00 00")"
# Code 18 ends the expression; the rest of the body is not an expression.
check "expr: code 18 ends" "||_b >= _a" "$(body "RAW 19 20 5F 61 00 20 5F 62 00 12 FF FF")"

# ---- one case per record layout ----
# Each case: name | objwrite lines, ";"-separated | the body lines.
while IFS='|' read -r name lines want; do
  IFS=';' read -r -a recs <<<"$lines"
  check "layout $name" "$want" "$(body "${recs[@]}" | sed 's/|/!/g')"
done <<'CASES'
psect flags|PSECT 0x10f0 text|!!text!GLOBAL!PURE!OVRLD!ABS!NOTE
psect abs, unknown bit|RAW 2 00 20 00|!!(abs)!UNKNOWN(0x200)
sym kinds|SYM 0x12 0x10 text _g 0 6 - _e 0 0x16 - _x 5 0 - _a 3 9 text _u|!!_g!text!12!GLOBAL!/!!_e!!0!LOCAL UNDEFINED/!!_x!!0!GLOBAL!EXTERN/!!_a!(abs)!5!/!!_u!text!3!UNKNOWN(9)
reloc|RELOC 2 0x22 _f 4 0x12 text|!!0x2!RNAME!_f!2/!!0x4!RPSECT!text!2
reloc complex|RAW 3 06 00 32 20 5F 66 00 00|!!0x6!COMPLEX!!2/!!_f
start|START 0x1234 text|!!text!4660
segstart abs|RAW 14 10 00 00 00 00|!!(abs)!16
ident|IDENT|!!Object code version!= 3.11/!!Machine!!!= nyx/!!32 bit order!!= 0 1 2 3/!!16 bit order!!= 0 1
ident without version|RAW 7 00 01 02 03 00 01 6E 79 78 00|!!Machine!!!= nyx/!!32 bit order!!= 0 1 2 3/!!16 bit order!!= 0 1
segment|RAW 9 00 01 00 00 00 20 00 00 03 00 00 00 44 00 00 00 73 65 67 00|!!seg!2000!100!3!44
signat|RAW 11 34 12 5F 66 00 01 00 5F 67 00|!!_f!4660/!!_g!1
fninfo|RAW 12 01 5F 61 00 5F 62 00 03 5F 69 00 05 00 04 5F 70 00 05 5F 73 00 02 00 00 00 03 00 00 00 07 5F 71 00|!!FNCALL!_a -> _b/!!FNINDIR!_i -> 5/!!FNADDR!_p/!!FNSIZE!_s 2:3/!!FNUNKOWN
fnconf|RAW 13 74 00 3F 00 3F 61 00|!!PSECT t; local prefix ?; arg prefix ?a
psectlim|RAW 15 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 74 00|!!t!limit=256
listreloc|RAW 16 61 00 62 00|!!'a' -> 'b'
lr_text|RAW 17 20 6E 6F 70 0A|!!' nop'
lr_reloc|RAW 18 00 00 00 00 00 3A 00 20 5F 61 00 00 00|!!RELOC 3A !!_a
dabs|RAW 20 01 00 01 00 00 04 00 00 00 00 02 10 00 00 00 01 00 00 00 61 00|!!DABS!1,0x100,4/!!DABS!2,0x10,1,a
spacebase|RAW 21 01 00 00 00 00|
fnalign|RAW 22 02 00 5F 61 00 5F 62 00|!!List: 2/!!!_a/!!!_b
psectbound|RAW 23 0D 90 00 00 01 00 00 FF 01 00 00 02 80 74 00 43 4F 44 45 00|!!t!start=0100!end=01FF delta = FFFFFF80 space = 2 class=CODE!GLOBAL!ABS
CASES
# PSECTBOUND pads its addresses to four digits.
check "psectbound: start and end" "!!t!start=0010!end=0020 delta = 01 space = -1!PURE" \
  "$(body "RAW 23 0D 20 00 10 00 00 00 20 00 00 00 FF 01 74 00" | sed 's/|/!/g')"

# ---- XPSECT: fields by object code version ----
# Each case: version | the body line, for size 5, reloc 2, sel 3, space
# 0x80, delta 4, type 6, "p", class "C", with "w".
while IFS='|' read -r ver want; do
  maj=${ver%.*} min=${ver#*.}
  check "xpsect $ver" "$want" "$(body "RAW 7 00 01 02 03 00 01 6E 00 $(printf '%02x %02x' "$maj" "$min")" \
    "RAW 8 05 00 00 00 02 00 03 00 80 04 00 06 70 00 43 00 77 00" | sed 's|.*/||; s/|/!/g')"
done <<'CASES'
0.0|!!p!size=5!reloc=2 class=C
1.0|!!p!size=5!reloc=2!sel=0x3 class=C
1.1|!!p!size=5!reloc=2!sel=0x3 type = 06 class=C
2.0|!!p!size=5!reloc=2!sel=0x3 class=C
3.0|!!p!size=5!reloc=2!sel=0x3 type = 06 class=C
3.3|!!p!size=5!reloc=2!sel=0x3 type = 06 space = FFFFFF80 class=C
3.4|!!p!size=5!reloc=2!sel=0x3 type = 06 space = FFFFFF80 delta = 04 class=C
3.5|!!p!size=5!reloc=2!sel=0x3 type = 06 space = FFFFFF80 delta = 04 class=C with=w
CASES

# ---- TEXT data lines, with and without -V ----
obj x.obj "TEXT 0x10 text 41 42 43 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 7E 7F 20 31" END
"$dump" x.obj >out
check_file "text" <(printf '\t1\tTEXT\t29\n\t\ttext\t0x10\t0x14\n\t     0: 41 42 43 00 01 02 03 04 05 06 07 08 09 0A 0B 0C\n\t    10: 7E 7F 20 31\n\t2\tEND\t2\n\n') out
"$dump" -V x.obj >out
check_file "text -V" <(printf '\t1\tTEXT\t29\n\t\ttext\t0x10\t0x14\n\t     0: 41 42 43 00 01 02 03 04 05 06 07 08 09 0A 0B 0C\tABC.............\n\t    10: 7E 7F 20 31%36s\t~. 1\n\t2\tEND\t2\n\n' '') out
# Any other "--" word is -V; other letters are ignored.
check "text --x" "$(cat out)" "$("$dump" --x -q x.obj)"

# ---- byte orders, record numbers across files, only a first module ----
obj be.obj "IDENT 3 2 1 0 1 0" "TEXT 0x12345678 text 01" "START 0x100 text" END "TEXT 0 text 02" END
obj le.obj IDENT "TEXT 0x12345678 text 01" END
"$dump" be.obj le.obj >out
check "big-endian and numbering" \
  "1 IDENT 2 TEXT 0x12345678 3 START 256 4 END 5 IDENT 6 TEXT 0x12345678 7 END" \
  "$(awk -F'\t' 'NF == 4 && $2 ~ /^[0-9]+$/ { printf "%s %s ", $2, $3 } $3 == "text" { printf "%s ", $4 }' out | sed 's/ $//')"
check "16 bit order shown" $'\t\t16 bit order\t\t= 1 0' "$(grep '16 bit' out | head -1)"

# ---- a compiled object: numbers, names and lengths as objrecords has them ----
nyxc18=$ORVIK_STAGE/nyx/bin/nyxc18
if [ -x "$nyxc18" ] && [ -f "$ORVIK_SOURCE_DIR/examples/blink.c" ]; then
  mkdir -p blink && cp "$ORVIK_SOURCE_DIR/examples/blink.c" blink/ &&
    (cd blink && "$nyxc18" --chip=NYX18ZQ01 --output=intel -C blink.c >out 2>&1) || fail "nyxc18 -C blink.c: $(cat blink/out)"
  "$dump" blink/blink.obj >out || fail "dump blink.obj"
  want=$("$bin/objrecords" blink/blink.obj | awk '{ n++; t = $1; if (t == "SPACEBASE") t = "Unknown"; print n, t, $2 }')
  check "blink.obj records" "$want" "$(awk -F'\t' '$2 ~ /^[0-9]+$/ { print $2, $3, $4 }' out)"
fi

# ---- options: -O, --ver, l.obj by default ----
cp x.obj l.obj
"$dump" -Oo.txt >out 2>err
check "-O: status and stdout" "0|" "$?|$(cat out)"
check "-O: the file" "$("$dump" x.obj)" "$(cat o.txt)"
check "-o is -O" "$("$dump" x.obj)" "$("$dump" -oo2.txt && cat o2.txt)"
"$dump" --VER >out 2>&1
check "--ver: status" 0 "$?"
grep -q "2\.31" out || fail "--ver: the banner: $(cat out)"

# ---- fatal messages: status 1, what was printed before them kept ----
# Each case: name | records of the second file (the first is x.obj) | the
# message number | the last line printed.
while IFS='|' read -r name lines num last; do
  IFS=';' read -r -a recs <<<"$lines"
  obj f.obj "${recs[@]}"
  "$dump" x.obj f.obj >out 2>err
  st=$?
  check "fatal $name" "1|$num|$last" "$st|$(msgnums err)|$(tail -1 out | tr '\t' '|')"
done <<'CASES'
type 0|IDENT;RAW 0 01|380|||16 bit order||= 0 1
type 24|IDENT;RAW 24 01|380|||16 bit order||= 0 1
too long|IDENT;RAWLEN 513 1 00|381|||16 bit order||= 0 1
short body|IDENT;RAWLEN 9 2 00 00 74 00|382|||16 bit order||= 0 1
text too small|IDENT;RAW 1 00 00 00 00 74|383||4|TEXT|5
sym past the body|IDENT;RAW 4 00 00 00 00 10 00 74 00 5F|382||4|SYM|9
long expression|IDENT;RAWFILL 19 300 0x0E|382||4|COND_EXPR|300
CASES
"$dump" x.obj nosuch.obj >out 2>err
check "fatal 141" "1|141|6" "$?|$(msgnums err)|$(wc -l <out)"
"$dump" -O/dev/full x.obj >out 2>err
check "fatal 413" "1|413" "$?|$(msgnums err)"
"$dump" -Onodir/o.txt x.obj >out 2>err
check "fatal 378" "1|378|" "$?|$(msgnums err)|$(cat out)"
# What a -O file held before a fatal message stays in it.
"$dump" -Okept.txt x.obj nosuch.obj >out 2>err
st=$?
check "fatal: the -O file keeps what was printed" "1|141|$("$dump" x.obj)" "$st|$(msgnums err)|$(cat kept.txt)"

e2e_summary dump "dump"
