#!/usr/bin/env bash
# blendr, the C listing generator: the numbered listing, the source-line
# records put into intermediate code after each position line, the output
# name, the roles by ending, each message with its status, and the two
# drivers' roads that start it (--blendr and the C99 road's --asmlist).
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
bin=$ORVIK_STAGE/nyx/bin
blendr=$bin/blendr
for p in blendr preq parn; do
  [ -x "$bin/$p" ] || { echo "SKIP: $p is not staged"; exit 0; }
done
cd "$tmp" || exit 1

# ---- the listing ----
printf 'int a;\n\tint b; /* tab */\n\n%%s\\n\nlast line, no newline' >x.c
"$blendr" x.c x.lst >out 2>err
check "listing: status and messages" "0||" "$?|$(cat out)|$(cat err)"
# Each line as read: the last one keeps its missing newline.
nl -ba -w6 -s': ' x.c | head -c -1 >want.lst
check_file "listing" want.lst x.lst
"$blendr" -ox2.lst x.c >out 2>err
check_file "listing: -o names it" x.lst x2.lst

# ---- the annotation: a header included twice ----
printf 'int twice;\n' >h.h
printf '#include "h.h"\nint a;\n#include "h.h"\nint main(void)\n{\n  return a;\n}\n' >y.c
"$bin/preq" y.c y.i || fail "preq y.c"
"$bin/parn" y.i y.parn 2>/dev/null
cp y.parn y.orig
"$blendr" y.i y.parn >out 2>err
check "annotate: status and messages" "0||" "$?|$(cat out)|$(cat err)"
grep -v '^\[; ;' y.parn >y.rest
check_file "annotate: the rest unchanged" y.orig y.rest
# After each position line, the stored lines of its file and line.
check "annotate: the records" \
  '"1 h.h|[; ;h.h: 1: int twice;|[; ;h.h: 1: int twice;|"2 y.c|[; ;y.c: 2: int a;|"4|[; ;y.c: 4: int main(void)|"5|[; ;y.c: 5: {|"6|[; ;y.c: 6: return a;|"7|[; ;y.c: 7: }' \
  "$(grep '^"\|^\[; ;' y.parn | tr '\n' '|' | sed 's/|$//')"
cp y.orig z.parn
sha=$(sha256sum z.parn)
"$blendr" y.i z.parn -oz2.parn
check "annotate: -o leaves the input" "$sha" "$(sha256sum z.parn)"
check_file "annotate: -o writes the copy" y.parn z2.parn
cp y.orig z.parn
"$blendr" y.i z.parn -oz.parn
check_file "annotate: -o naming the input replaces it" y.parn z.parn
check "annotate: no temporary left" "" "$(ls -a | grep -v '^\.\.\?$' | grep -vx 'x.c\|x.lst\|want.lst\|x2.lst\|y.rest\|h.h\|y.c\|y.i\|y.parn\|y.orig\|z.parn\|z2.parn\|out\|err')"

# ---- the source-line table and the position lines ----
# Each case: the preprocessed source and the intermediate code (printf %b)
# | the records and position lines of the output.
while IFS='|' read -r name pre parn want; do
  printf '%b' "$pre" >t.i
  printf '%b' "$parn" >t.parn
  "$blendr" t.i t.parn 2>err
  check "table $name" "$want" "$(grep -v '^Version' t.parn | tr '\n' '/' | sed 's|/$||')"
done <<'CASES'
no marker: the file's own name|a\nb\n|"1 t.i\n|"1 t.i/[; ;t.i: 1: b
marker without a name keeps the file|# 5 "f.c"\na\n# 9\nb\n|"9 f.c\n"5\n|"9 f.c/[; ;f.c: 9: b/"5/[; ;f.c: 5: a
a lone quote runs to the line end|# 3 "g.c\nx\n|"3 g.c\n|"3 g.c/[; ;g.c: 3: x
an empty name keeps the file|# 3 "f.c"\n# 7 ""\ny\n|"7 f.c\n|"7 f.c/[; ;f.c: 7: y
no number is line -1|# "f.c"\nz\n|"-1 f.c\n|"-1 f.c/[; ;f.c: -1: z
carriage returns go|# 1 "f.c"\nw\r\r\n|"1 f.c\n|"1 f.c/[; ;f.c: 1: w
blanks before the quote; trailing blanks|# 1 "f.c"\nv\n|  "1 f.c  \n|  "1 f.c  /[; ;f.c: 1: v
a quote and no number keeps the line, the rest names the file|# 1 "f.c"\nu\n|"1 f.c\n"x\n|"1 f.c/[; ;f.c: 1: u/"x
other lines pass|# 1 "f.c"\nu\n|[v _a ]\n "\n|[v _a ]/ "
CASES
check "table: a lone quote is reported" "error processing input PARN" "$(cat err)"

# ---- roles, options and messages ----
# Each case: arguments | status | stderr.
while IFS='|' read -r args want msg; do
  read -r -a argv <<<"$args"
  "$blendr" "${argv[@]}" >out 2>err
  check "message: $args" "$want|$msg" "$?|$(cat err)"
done <<'CASES'
--foo x.c -ox3.lst|0|
-x x.c x3.lst|1|invalid option
a.c b.c|1|More than one source file was provided; "a.c", "b.c"
a.i b.pre|1|More than one source file was provided; "a.i", "b.pre"
a.parn b.bc|1|More than one parn file was provided; "a.parn", "b.bc"
a.lst b.lst|1|More than one lst file was provided; "a.lst", "b.lst"
x.lst|1|Missing source file
x.c|1|Missing parn file or output lst file
y.i|1|Missing parn file or output lst file
y.i y.lst|1|Missing parn file or output lst file
x.c nosuch.txt|1|Missing parn file or output lst file
nosuch.c n.lst|1|could not open source file "nosuch.c"
nosuch.i y.parn|1|could not open source file "nosuch.i"
y.i nosuch.parn|1|could not open parn file "nosuch.parn"
x.c nodir/x.lst|1|could not open lst file "nodir/x.lst"
y.i y.parn -onodir/y.parn|1|could not create output file "nodir/y.parn"
CASES
"$blendr" >out 2>err
check "no arguments" "1|blendr: fatal error: no input files." "$?|$(cat err)"
# A command file anywhere on the line.
printf 'x.c\n' >cmd
"$blendr" -ox4.lst @cmd
check_file "command file" x.lst x4.lst

# ---- the drivers ----
nyxc18=$bin/nyxc18
if [ -x "$nyxc18" ] && [ -x "$bin/cgnyx18" ] && [ -f "$ORVIK_SOURCE_DIR/examples/blink.c" ]; then
  mkdir d && cp "$ORVIK_SOURCE_DIR/examples/blink.c" d/ && cd d || exit 1
  "$nyxc18" --chip=NYX18ZQ01 --output=intel --blendr blink.c >out 2>&1
  check "nyxc18 --blendr: status" 0 "$?" || cat out
  nl -ba -w6 -s': ' blink.c >want.lst
  check_file "nyxc18 --blendr: blink.lst" want.lst blink.lst
  cd .. && mkdir e && cp "$ORVIK_SOURCE_DIR/examples/blink.c" e/ && cd e || exit 1
  "$nyxc18" --chip=NYX18ZQ01 --output=intel --asmlist -C blink.c >out 2>&1
  check "nyxc18 --asmlist: status" 0 "$?" || cat out
  # The records reach the intermediate code and, through the code
  # generator, the assembler listing.
  grep -q '^\[; ;blink.c: [0-9]*: void main(void)$' blink.parn || fail "nyxc18 --asmlist: no records in blink.parn"
  grep -q ';blink.c: [0-9]*: void main(void)$' blink.lst || fail "nyxc18 --asmlist: no C lines in blink.lst"
  cd ..
fi

e2e_summary blendr "blendr"
