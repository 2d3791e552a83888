#!/usr/bin/env bash
# preq's preprocessed text, byte for byte: the first line marker, empty and
# skipped lines against markers, returning from include files, #asm blocks,
# #line, #pragma, kept comments, line ends and marker names that need escapes.
set -u
source "$(dirname "$0")/lib/common.bash"
preq="$ORVIK_STAGE/nyx/bin/preq"
e2e_scratch
cp -r "$ORVIK_FIXTURES/preq/inc" "$tmp/inc"

# expect NAME SOURCE WANT [OPTIONS...]: f.c holds SOURCE; stdout must be WANT, status 0, stderr empty.
expect() {
  local name=$1 src=$2 want=$3 got
  shift 3
  printf '%s' "$src" >"$tmp/f.c"
  got=$(cd "$tmp" && "$preq" "$@" f.c 2>"$tmp/err"; echo "~$?")
  check "$name" "$want~0" "$got"
  [ -s "$tmp/err" ] && fail "$name: stderr: $(cat "$tmp/err")"
}

m1=$'\n# 1 "f.c"\n'

expect "three plain lines" $'a\nb\nc\n' "$m1"$'a\nb\nc\n'
expect "four empty lines are kept" $'a\n\n\n\n\nb\n' "$m1"$'a\n\n\n\n\nb\n'
expect "five empty lines become a marker" $'a\n\n\n\n\n\nb\n' "$m1"$'a\n\n# 7\nb\n'
expect "directive lines count as empty" $'#define X 1\nX\n' "$m1"$'\n1\n'
expect "leaving a skipped region gives a marker" $'#if 0\na\n#endif\nb\n' "$m1"$'\n# 4\nb\n'
expect "white space runs become one blank" $'a  \t b\t(c ,d)\n' "$m1"$'a b (c ,d)\n'
expect "comments leave one blank or nothing" $'a/**/b\na /**/ b\nc/* x\n y */d\ne\n' "$m1"$'a b\na b\nc d\n\n# 5\ne\n'
expect "carriage returns disappear" $'a\r\nb\r\n' "$m1"$'a\nb\n'
expect "a last line without newline" $'a\nb' "$m1"$'a\nb\n'
expect "spliced lines" $'a \\\nb\nc\n#define M 1 \\\n  + 2\nM\n' "$m1"$'a b\n\n# 3\nc\n\n# 6\n1 + 2\n'

expect "a splice inside a stringized literal is dropped" $'#define S(x) #x\nS("ab\\\nc") S(\'\\\\\\\nn\')\nz\n' \
  "$m1"$'\n"\\"abc\\"" "\'\\\\\\\\n\'"\n\n# 5\nz\n'

expect "include and return" $'#include "inc/h1.h"\nx\n' \
  "$m1"$'\n# 1 "inc/h1.h"\nin\n\n# 2 "f.c"\nx\n'
expect "text after the include name follows the file" $'#include "inc/h1.h" int y;\nx\n' \
  "$m1"$'\n# 1 "inc/h1.h"\nin\n\n# 1 "f.c"\nint y;\nx\n'
expect "the same file twice names it once" $'#include "inc/h1.h"\n#include "inc/h1.h"\n' \
  "$m1"$'\n# 1 "inc/h1.h"\nin\n\n# 1\nin\n'

expect "asm block keeps indentation" $'a\n#asm\n  movlw 0FFh\n\tnop\n#endasm ; end\nb\n' \
  "$m1"$'a\n#asm\n  movlw 0FFh\n nop\n#endasm  ; end\nb\n'
expect "markers inside asm blocks" $'#asm\nmov\n#include "inc/h1.h"\nnop\n#endasm\n' \
  "$m1"$'#asm\nmov\n\n#endasm\n# 0 "inc/h1.h"\n#asm\nin\n\n#endasm\n# 3 "f.c"\n#asm\nnop\n#endasm \n'
expect "empty lines before #asm are kept" $'a\n\n\n#asm\nb\n#endasm\n' "$m1"$'a\n\n\n#asm\nb\n#endasm \n'
expect "asm numbers keep their radix letters" $'#define h 0\n#asm\nmovlw 10h\n#endasm\n10h\n' \
  "$m1"$'\n#asm\nmovlw 10h\n#endasm \n10 0\n'

expect "#line forms" $'# 7 "x.c"\na\n#line 20 y.c\nb\n#line 30\nc\n' \
  "$m1"$'\n# 7 "x.c"\na\n\n# 20 "y.c"\nb\n\n# 30\nc\n'
expect "#pragma is expanded" $'#define X 1\n#pragma X y\nz\n' "$m1"$'\n#pragma 1 y\nz\n'
expect "a call over lines gives a marker" $'#define g(x,y) x y\ng(1,\n2)\nz\n' "$m1"$'\n1 2\n\n# 4\nz\n'
expect "kept comments" $'a /* c */ b // d\nx\n' "$m1"$'a/* c */ b// d\nx\n' -C
expect "kept comment over lines needs no marker" $'a /* 1\n2 */ b\nc\n' "$m1"$'a/* 1\n2 */ b\nc\n' -C

# The input "-" is stdin and has an empty name unless -F names it.
got=$(cd "$tmp" && printf 'a\n' | "$preq" -; echo "~$?")
check "stdin" $'\n# 1 ""\na\n~0' "$got"
got=$(cd "$tmp" && printf 'a\n' | "$preq" -Fsrc/name.c -; echo "~$?")
check "stdin named by -F" $'\n# 1 "src/name.c"\na\n~0' "$got"

# Names in markers escape backslashes, double quotes and control characters.
odd=$'q"x\\y\tz.c'
printf 'a\n' >"$tmp/$odd"
got=$(cd "$tmp" && "$preq" "$odd"; echo "~$?")
check "escaped marker name" $'\n# 1 "q\\"x\\\\y\\011z.c"\na\n~0' "$got"

# An output file receives the text.
printf 'a\n' >"$tmp/f.c"
(cd "$tmp" && "$preq" f.c out.i) || fail "output file: status"
check "output file" "$m1"$'a\n~' "$(cat "$tmp/out.i"; echo "~")"

# Naming the input as the output too does not empty it before it is read.
printf 'a\n' >"$tmp/same.c"
(cd "$tmp" && "$preq" same.c same.c) || fail "same file: status"
check "same file" $'\n# 1 "same.c"\na\n~' "$(cat "$tmp/same.c"; echo "~")"

e2e_summary preq_output "preq output"
