#!/usr/bin/env bash
# The code generator's reader on real intermediate code: declarations and
# labels, statements, string constants with tail merging, versions,
# standard input, conflicting declarations across files, local statics,
# enumeration initialisers and name mangling.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg.bash"
e2e_scratch
# A program needs main: runs of fragments take this file as one more input.
cparn main 'void main(void) {}'

# Declarations take the labels 2, 4 and 6; the function's label 1 is 7.
cparn decl 'unsigned char x; void main(void) { x = 5; }'
cgrun decl "$tmp/decl.parn"
check "decl status" 0 "$st"
check "decl dump" "=== dump read ===
sym _x G 4 0 1 uc
sym \$root\$_main G 4 0 1 (v
sym _main G 4 0 1 (v
func _main
  2 :U _main
  2 = _x 5:uc
  2 :UE 7:l
=== end ===" "$(dump decl)"

# Strings: the parser shares tails (a record continues with the next one's
# value); with -V it writes every string whole.  Both read the same.
strs='char *p = "abc"; char *q = "bc"; char *r = "xy"; char *s = "xy";'
want_str='str STR_3 120 121 0
str STR_1 97 98 99 0
tail STR_4 STR_3+0
tail STR_2 STR_1+1'
for opt in "" -V; do
  # shellcheck disable=SC2086
  cparn "str$opt" "$strs" $opt
  cgrun "str$opt" "$tmp/str$opt.parn"
  check "strings [$opt]" "$want_str" "$(dumped "str$opt" '^(str|tail) ')"
done

# A 4.1 version line is reported and the records are still read.
sed '1s/.*/Version 4.1 Mirabel Software Intermediate Code/' "$tmp/decl.parn" >"$tmp/v41.parn"
cgrun v41 "$tmp/v41.parn"
check "4.1 status" 1 "$st"
check "4.1 message" "(718) incompatible intermediate code version; should be 4.0" \
  "$(grep -o '(718).*' "$tmp/v41.err")"
check "4.1 still read" "sym _x G 4 0 1 uc" "$(dumped v41 '^sym _x ')"

# Standard input alone is input 1: both jumps to the end take one label.
# (main, on a line of its own, makes the input a whole program.)
cparn add 'int add(int a, int b) { return a + b; }\nvoid main(void) {}'
rm -f "$tmp/stdin.log"
timeout 20 "$cg" "${chip[@]}" "--zeldebug=on,out:$tmp/stdin.log" <"$tmp/add.parn" >"$tmp/stdin.as" 2>"$tmp/stdin.err"
check "stdin status" 0 "$?"
check "stdin labels" "  2 \$UE 3:l
  2 :UE 3:l" "$(dumped stdin '^  2 (\$UE|:UE) ')"

# Two files that disagree on a declaration stop the run.
cparn use 'extern int v; int use(void) { return v; }'
cparn def 'char v = 1;'
cgrun conflict "$tmp/use.parn" "$tmp/def.parn"
check "conflict status" 1 "$st"
check "conflict message" '(1098) conflicting declarations for variable "_v"' \
  "$(grep -o '(1098) [^(]*' "$tmp/conflict.err" | sed 's/ *$//')"

# Statics of one name in one function: f@count, then f@count_ and the serial.
cparn statics 'void f(void) { static int count; { static int count; count++; } count++; }'
cgrun statics "$tmp/statics.parn"
got=$(dumped statics '^  static ' | awk '{print $2}' | tr '\n' ' ')
case "$got" in
"f@count f@count_"[0-9]*" ") ;;
*) fail "statics: got '$got'" ;;
esac

# An enum-typed object's initialiser is one value line.
cparn enum 'enum e { A, B }; enum e v = B;'
cgrun enum "$tmp/enum.parn" "$tmp/main.parn"
check "enum status" 0 "$st"
check "enum init lines" 1 "$(dumped enum '^init _v ' | wc -l)"
check "enum messages" "" "$(msgnums "$tmp/enum.err")"

# A name with bytes of 128 and more is mangled.
printf 'Version 3.2 Mirabel Software Intermediate Code\n"1 m.c\n[v caf\351 `i ~T0 @X0 1 e ]\n[v \303\251 `i ~T0 @X0 1 e ]\n' >"$tmp/mangle.parn"
cgrun mangle "$tmp/mangle.parn"
check "mangled names" "sym caf_0uE9 G 4 0 2 i
sym _0uC3A9 G 4 0 2 i" "$(dumped mangle '^sym ')"

# Initialisers: equal values of one object in two files are accepted,
# different ones reported once; a non-const zero is dropped; an array
# without a dimension takes it from its values.
# Each case: the check's name, the first file's and the second file's
# source, a bar, the status, a bar and the message numbers.
k=0
for c in 'equal initialisers|int g = 1;|int g = 1;|0|' \
         'different initialisers|int g = 1;|int g = 2;|0|1478' \
         'equal array initialisers|int a[2] = {1, 2};|int a[2] = {1, 2};|0|' \
         'different array initialisers|int a[2] = {1, 2};|int a[2] = {1, 3};|0|1478'; do
  k=$((k + 1))
  name=${c%%|*}; rest=${c#*|}
  cparn "init${k}a" "${rest%%|*}"; rest=${rest#*|}
  cparn "init${k}b" "${rest%%|*}"; rest=${rest#*|}
  cgrun "init$k" "$tmp/init${k}a.parn" "$tmp/init${k}b.parn" "$tmp/main.parn"
  check "$name" "$rest" "$st|$(msgnums "$tmp/init$k.err")"
done
cparn zero 'int z = 0; const int k = 0; char s[] = "hi";'
cgrun zero "$tmp/zero.parn"
check "zero dropped" "init _k 0:{200000}i" "$(dumped zero '^init ')"
check "dimension from values" "sym _s G 4 0 3 [3]c" "$(dumped zero '^sym _s ')"

# Inline assembly in a body is a statement; a comment record at file level
# goes to the output as it is.
cparn asm 'void main(void) { asm("movlw 5"); }'
printf '[; ; a comment line\n' >>"$tmp/asm.parn"
cgrun asm "$tmp/asm.parn"
check "asm statement" '  2 [; "movlw 5 ;# \n"' "$(dumped asm '^  2 \[;')"
grep -qx '; a comment line' "$tmp/asm.as" || fail "comment record: $(cat "$tmp/asm.as")"

# Input that ends inside a record is reported, never read past: each cut
# of a real file ends with status 0 or 1 and numbered messages only.
size=$(wc -c <"$tmp/str.parn")
for cut in $(seq 8 9 "$size"); do
  head -c "$cut" "$tmp/str.parn" >"$tmp/cut.parn"
  cgrun cut "$tmp/cut.parn"
  [ "$st" -le 1 ] || fail "cut at $cut: status $st: $(head -2 "$tmp/cut.err")"
done

# A program cut short anywhere (inside its version line, a record or its
# function body, or between records) is a numbered error: status 1 and no
# output file, never an empty main and status 0.  Whole, it compiles.
cparn whole 'unsigned char r;\nvoid main(void) {\n  r = 5;\n  r += 2;\n}'
size=$(wc -c <"$tmp/whole.parn")
cgrun whole "$tmp/whole.parn"
check "whole program" "0 yes" "$st $([ -s "$tmp/whole.as" ] && echo yes)"
for cut in $(seq 1 $((size - 2))); do
  head -c "$cut" "$tmp/whole.parn" >"$tmp/cut.parn"
  rm -f "$tmp/cut.as"
  cgrun cut "$tmp/cut.parn"
  [ "$st" -eq 1 ] && [ -n "$(msgnums "$tmp/cut.err")" ] && [ ! -e "$tmp/cut.as" ] ||
    fail "whole cut at $cut: status $st, $([ -e "$tmp/cut.as" ] && echo "an output, ")$(head -2 "$tmp/cut.err")"
done

# Label 1 of two files is two labels.
cparn lf 'void f(void) {}'
cparn lg 'void g(void) {}'
cgrun labels "$tmp/lf.parn" "$tmp/lg.parn"
check "labels of two files" 2 "$(dumped labels '^  [0-9]+ :UE ' | sort -u | wc -l)"

# A structure laid out like one of an earlier file stands for it.
cparn st1 'struct s { int a; char b; } x;'
cparn st2 'extern struct s { int a; char b; } x; struct s y;'
cgrun sametag "$tmp/st1.parn" "$tmp/st2.parn" "$tmp/main.parn"
check "same layout status" 0 "$st"
tx=$(dumped sametag '^sym _x ' | awk '{print $7}')
check "same layout tag" "$tx" "$(dumped sametag '^sym _y ' | awk '{print $7}')"

e2e_summary cg_reader "reader"
