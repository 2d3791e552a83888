#!/usr/bin/env bash
# Macro definition and expansion in preq, compared as token text (line
# markers and empty lines dropped, blank runs as one blank): the C90
# standard's macro-replacement examples, rescanning and painted names,
# stringizing, pasting, argument counts, the built-in macros, -D and -U,
# and the messages and limits of definition and expansion.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/preq.bash"
e2e_scratch

# expect NAME SOURCE WANT [OPTIONS...]: the token lines of the output of f.c, and status 0.
expect() {
  local name=$1 src=$2 want=$3 got rc
  shift 3
  printf '%s' "$src" >"$tmp/f.c"
  got=$(cd "$tmp" && "$preq" "$@" f.c 2>"$tmp/err" | tokens; exit "${PIPESTATUS[0]}")
  rc=$?
  check "$name" "$want" "$got"
  [ "$rc" -eq 0 ] || fail "$name: status $rc: $(cat "$tmp/err")"
}

# messages NAME STATUS WANT SOURCE [OPTIONS...]: the message numbers on stderr, in order, and the status.
messages() {
  local name=$1 want_rc=$2 want=$3 src=$4 got rc
  shift 4
  printf '%s' "$src" >"$tmp/f.c"
  (cd "$tmp" && "$preq" "$@" f.c >/dev/null 2>"$tmp/err")
  rc=$?
  got=$(msgnums <"$tmp/err")
  check "$name" "$want" "$got"
  [ "$rc" -eq "$want_rc" ] || fail "$name: status $rc (want $want_rc)"
}

# The standard's examples.  Stringizing escapes every backslash, also the
# one in ": @\n" that stands outside a literal.
got=$("$preq" "$fix/std_rescan.c" 2>&1 | tokens)
check "rescanning example" 'f(2 * (y+1)) + f(2 * (f(2 * (z[0])))) % f(2 * (0)) + t(1);
f(2 * (2+(3,4)-0,1)) | f(2 * (~ 5)) & f(2 * (0,1))^m(0,1);' "$got"
got=$(cd "$fix" && "$preq" std_stringize.c 2>&1 | tokens)
check "stringize and paste example" 'printf("x" "1" "= %d, x" "2" "= %s", x1, x2);
fputs("strncmp(\"abc\\0d\", \"abc\", '"'"'\\4'"'"') == 0" ": @\\n", s);
int version_two;
"hello";
"hello" ", world"' "$got"
got=$("$preq" "$fix/std_hashhash.c" 2>/dev/null | tokens)
check "hash_hash example" 'char p[] = "x ## y";' "$got"

expect "a macro's own name stays" $'#define X X+1\nX\n' 'X+1'
expect "a call inside its own argument" $'#define f(a) a\nf(f(1))\n' '1'
expect "mutual recursion stops" $'#define a b\n#define b a\na b\n' 'a b'
expect "painted inside an argument" $'#define f(x) x f\nf(1)(2)\n' '1 f(2)'
expect "blank before ( makes it object-like" $'#define F (x)\nF\n' '(x)'
expect "call over a line end" $'#define G(x) x\nG\n(2)\n' '2'
expect "name without ( is kept" $'#define G(x) x\nG ;\nG\n;\n' $'G ;\nG\n;'
expect "empty parameter list" $'#define Q() q\nQ() Q ( ) Q\n' 'q q Q'
expect "argument blanks" $'#define P(x) [x]\nP(  a   b  )\n' '[a b]'
expect "missing arguments are empty" $'#define T(a,b) <a|b>\nT(1,)\nT(,2)\n' $'<1|>\n<|2>'
expect "stringize" $'#define S(x) #x\nS("a\\n" \'\\\'\')\nS( p  q )\nS()\n' $'"\\"a\\\\n\\" \'\\\\\'\'"\n"p q"\n""'
expect "expanded argument, unexpanded # operand" $'#define S(x) #x\n#define X(x) S(x)\n#define V 42\nS(V) X(V)\n' '"V" "42"'
expect "paste" $'#define C(a,b) a##b\nC(x,1) C(x,y) C(+,+) C(a,+) C(,x) C(x,) C(-,>)\n' 'x1 xy ++ a+ x x ->'
expect "pasted name is rescanned" $'#define C(a,b) a##b\n#define xy 5\nC(x,y)\n' '5'
expect "paste of an argument uses it unexpanded" $'#define C(a,b) a##b\n#define V w\nC(V,1)\n' 'V1'
expect "object-like paste" $'#define J a ## b\nJ\n' 'ab'
expect "separate tokens stay separate" $'#define NEG -1\n#define E\nx = -NEG; -E-\n' 'x = - -1; - -'
# "#" in an object-like body is the operator too: no parameter after it
# gives warning 172 and the "#" is joined to the next token.
printf '#define H # x\n#define G a#\nH G\n' >"$tmp/f.c"
got=$(cd "$tmp" && "$preq" f.c 2>"$tmp/err" | tokens)
check "# in an object-like body" '#x a#' "$got"
check "# in an object-like body: messages" '172 172' "$(msgnums <"$tmp/err")"

# 100,000 names of one regular form: defining stays linear (it took
# seconds when every definition walked a sorted chain), and the dump keeps
# its order (chain of the character sum plus length, then that sum, then
# the name).
awk 'BEGIN { for (i = 0; i < 100000; i++) printf "#define REG%06d_BIT %d\n", i, i % 8; print "REG000123_BIT REG099999_BIT" }' >"$tmp/regs.c"
got=$(timeout 5 "$preq" "$tmp/regs.c" | tokens)
check "many regular names" '3 7' "$got"
printf '#define REG000010_BIT\n#define REG000001_BIT\n#define REG000100_BIT\n#define BB\n#define AC\n#define CA\n#define ab(x)\n' >"$tmp/order.c"
check "dump order of equal keys" $'#define AC \n#define BB \n#define CA \n#define ab(val0) \n#define REG000001_BIT \n#define REG000010_BIT \n#define REG000100_BIT ' \
  "$("$preq" -dM "$tmp/order.c" | grep -v '^#define __')"

expect "argument and paste tokens stay apart from their neighbours" \
  $'#define NEG(x) -x\n#define ID(x) x\n#define M(a,b) a-b\n#define P(a) a+3\n#define C(a,b) a##b\nNEG(-1) ID(L)"a" M(x-,y) P(+) ID(/)C(,*) ID(1)ID(x)\n' \
  '- -1 L "a" x- -y + +3 / * 1 x'
expect "letters end numbers except hex digits and suffixes" $'#define f F\n#define u U\n#define p P\n#define L LL\n1.0f 0x1Fu 1e+5 0b101 1ul 1lu 1uu 0x1p3 1.5L 1.5LL .5f\n' \
  '1.0 F 0x1Fu 1e+5 0b101 1ul 1lu 1u U 0x1p3 1.5L 1.5L LL .5 F'
expect "empty expansion keeps its blank" $'#define E\nx E;\n' 'x ;'
expect "__LINE__" $'a\n__LINE__\n#define L __LINE__\nL\n' $'a\n2\n4'
expect "-D and -U" $'A B C D\n' 'A 1 x' -DA -UA -DB -DC=x -DD= -DA=zz -UA
expect "-dm defines m" $'m\n' '1' -dm
expect "predefined" $'__STDC__\n' '1'
expect "wrong count in QCL mode is quiet" $'#define f(a) a\nf(1,2)\n' '1' --cmode=qcl
expect "__interrupt takes any count" $'#define __interrupt(a) a\n__interrupt(1,2)\n' '1'

# __FILE__ escapes backslashes and double quotes.
odd=$'d"q\\b.c'
printf '__FILE__\n' >"$tmp/$odd"
got=$(cd "$tmp" && "$preq" "$odd" | tokens)
check "__FILE__ escapes" '"d\"q\\b.c"' "$got"
# A control character (a newline, a tab) in the name is written in octal,
# so the literal and the line count stay whole.
odd=$'n\nl\tx.c'
printf '__FILE__\nnext\n' >"$tmp/$odd"
got=$(cd "$tmp" && "$preq" "$odd" | tail -n 2)
check "__FILE__ with control characters" $'"n\\012l\\011x.c"\nnext' "$got"

# __DATE__ and __TIME__ have the layout of the C library's date text.
printf '__DATE__ __TIME__\n' >"$tmp/f.c"
got=$(cd "$tmp" && "$preq" f.c | tokens)
[[ "$got" =~ ^\"[A-Z][a-z][a-z]\ [\ 1-3][0-9]\ [0-9]{4}\"\ \"[0-2][0-9]:[0-5][0-9]:[0-6][0-9]\"$ ]] ||
  fail "date and time: $got"

messages "same body again is quiet" 0 '' $'#define R 1\n#define R  1\nR\n'
messages "redefinition" 0 '111' $'#define R 1\n#define R 2\nR\n'
printf '#define R 1\n#define R 2\n' >"$tmp/f.c"
(cd "$tmp" && "$preq" f.c >/dev/null 2>"$tmp/err")
grep -q '(111) redefining preprocessor macro "R" (f.c: 1) (warning)' "$tmp/err" || fail "redefinition place: $(cat "$tmp/err")"
messages "argument count" 0 '171' $'#define f(a) a\nf(1,2)\n'
grep -q '(2 instead of 1)' "$tmp/err" || fail "argument count text: $(cat "$tmp/err")"
messages "# without a parameter" 0 '172' $'#define B(x) #y x\nB(1)\n'
messages "bad paste" 1 '169' $'#define C(a,b) a##b\nC(x,;)\n'
messages "strange character after ##" 0 '137' $'#define C(a) a ## ;\n'
messages "define syntax" 1 '112 112 112' $'#define\n#define f(a b) a\n#define g(1) 1\nf g\n'
messages "unterminated literal in a body" 1 '113' $'#define Q "abc\n'
messages "undef argument" 1 '114' $'#undef 1\n'
messages "-U of an unknown name" 0 '' $'x\n' -UNOPE
messages "-U of an unknown name shown at -1" 0 '177' $'x\n' -W-1 -UNOPE
messages "end of input in arguments" 1 '116' $'#define f(a) a\nf(1,\n'
# The text of an unfinished call goes back unexpanded: the calls nested in
# it are not collected again, one error in all.
messages "nested unfinished calls" 1 '116' $'#define f(a) [a]\nf(f(f(1)\n'
printf 'f(1,\n' >"$tmp/g.h"
messages "end of an included file ends the arguments" 1 '116' $'#define f(a) a\n#include "g.h"\n2)\n'

# A chain of 1000 nested expansions is taken for a runaway definition.
awk 'BEGIN { for (i = 0; i < 1001; i++) printf "#define a%d a%d\n", i, i + 1; print "a0" }' >"$tmp/deep.c"
(cd "$tmp" && "$preq" deep.c >/dev/null 2>"$tmp/err")
rc=$?
grep -q '(115) recursive preprocessor macro definition of "a1000" defined by "a0"' "$tmp/err" && [ "$rc" -eq 1 ] ||
  fail "runaway chain: status $rc: $(cat "$tmp/err")"
awk 'BEGIN { for (i = 0; i < 998; i++) printf "#define a%d a%d\n", i, i + 1; print "a0" }' >"$tmp/deep.c"
got=$(cd "$tmp" && "$preq" deep.c 2>&1 | tokens)
check "999 nested expansions" 'a998' "$got"

# Limits: 31 parameters and arguments work, a 32nd is fatal.
p31=$(seq -s, -f 'p%g' 1 31)
a31=$(seq -s, 1 31)
expect "31 parameters" "#define M($p31) p31"$'\n'"M($a31)"$'\n' '31'
messages "32 parameters" 1 '148' "#define M($p31,p32) 1"$'\n'
messages "32 arguments" 1 '151' "#define M($p31) 1"$'\n'"M($a31,32)"$'\n'

e2e_summary preq_macros "preq macro"
