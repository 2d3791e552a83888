#!/usr/bin/env bash
# preq's directives: conditional nesting and its errors, the include search
# (includer's directory, -I list, macro names, retries and refusals), the
# message directives, asm blocks, unknown words and trailing text, and the
# Vorasm, Vorlink and QCL dialect forms.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/preq.bash"
e2e_scratch
cp -r "$fix/inc" "$fix/sys" "$tmp/"

# run SOURCE [OPTIONS...]: preprocess f.c holding SOURCE; sets out (tokens), nums (message numbers), rc.
run() {
  local src=$1
  shift
  printf '%s' "$src" >"$tmp/f.c"
  out=$(cd "$tmp" && "$preq" "$@" f.c 2>"$tmp/err" | tokens; exit "${PIPESTATUS[0]}")
  rc=$?
  nums=$(msgnums <"$tmp/err")
}

# expect NAME STATUS TOKENS NUMBERS SOURCE [OPTIONS...]
expect() {
  local name=$1 want_rc=$2 want_out=$3 want_nums=$4 src=$5
  shift 5
  run "$src" "$@"
  check "$name: output" "$want_out" "$out"
  check "$name: messages" "$want_nums" "$nums"
  [ "$rc" -eq "$want_rc" ] || fail "$name: status $rc (want $want_rc)"
}

# Conditionals.
expect "if, elif, else" 0 $'b\nd' '' $'#if 0\na\n#elif 1\nb\n#else\nc\n#endif\n#ifdef NOPE\nx\n#else\nd\n#endif\n'
expect "nested inactive" 0 'z' '' $'#if 0\n#if 1\na\n#else\nb\n#endif\n#elif 0\nc\n#endif\nz\n'
expect "ifndef" 0 'y' '' $'#define X\n#ifndef X\nn\n#endif\n#ifndef Y\ny\n#endif\n'
expect "else after else" 1 '' '101' $'#if 1\n#else\n#else\n#endif\n'
expect "elif after else" 1 '' '101' $'#if 0\n#else\n#elif 1\n#endif\n'
expect "endif alone" 1 '' '102' $'#endif\n'
expect "elif alone" 1 '' '102' $'#elif 1\n'
expect "unterminated" 1 'a' '100' $'a\n#if 1\n#ifdef X\n'
grep -qx 'f.c: 4: (100) unterminated #if\[n\]\[def\] block from line 2' "$tmp/err" || fail "unterminated text: $(cat "$tmp/err")"
nest() { local i s=; for ((i = 0; i < $1; i++)); do s+=$'#if 1\n'; done; s+=$'in\n'; for ((i = 0; i < $1; i++)); do s+=$'#endif\n'; done; printf '%s' "$s"; }
expect "31 open conditionals" 0 'in' '' "$(nest 31)"
expect "32 open conditionals" 1 '' '144' "$(nest 32)"
expect "text after endif" 0 'a' '163' $'#if 1\na\n#endif X\n' -W-1

# Include search.
expect "includer's directory" 0 $'in\nrel\nin' '' $'#include "inc/sub/rel.h"\n#include "inc/sub/up.h"\n' -Iinc
expect "angle form uses -I only" 1 '' '141' $'#include <inc/h1.h>\n' -Isys
expect "angle form through -I" 0 'int sys_stdio;' '' $'#include <stdio.h>\n' -Iinc -Isys
expect "name from a macro" 0 $'int sys_stdio;\nin' '' $'#define S <stdio.h>\n#define Q "inc/h1.h"\n#include S\n#include Q\n' -Isys
expect "backslashes retried as slashes" 0 'in' '' $'#include "inc\\h1.h"\n'
expect "lower case retry" 0 'in' '164 165' $'#include "inc/H1.h"\n' -W-1
expect "include syntax" 1 '' '109 109 109' $'#include foo\n#include "abc\n#include <abc\n'
expect "machine-dependent name" 0 'in' '1427' $'#include "inc/h1.h"\n' --cmode=qcl
run $'#include "missing.h"\n'
check "missing include" '141' "$nums"
grep -q '(141) can'"'"'t open include file "missing.h": No such file or directory' "$tmp/err" || fail "missing include text: $(cat "$tmp/err")"
[ "$rc" -eq 1 ] || fail "missing include status $rc"
got=$(cd "$tmp" && printf '#include "h1.h"\nx\n' | "$preq" -Iinc/ - | grep '^#')
check "no doubled slash after -I" '# 1 ""
# 1 "inc/h1.h"
# 2 ""' "$got"

# A header that includes itself stops at a fixed depth instead of running out of memory.
printf '#include "self.h"\n' >"$tmp/self.h"
expect "self-including header" 1 '' '2080' $'#include "self.h"\n'
grep -q 'nested deeper than 200 files' "$tmp/err" || fail "include depth text: $(tail -1 "$tmp/err")"

# Long include names are handled in full, or refused by number.
long=$(printf '%0.sd' $(seq 5000))
# #line numbers past the 32-bit counter: warning 2081, the count is kept
# (the name is still taken); the largest number that fits is taken.
expect "#line past 32 bits" 0 $'"y.c" 2\n"y.c" 4294967295' '2081' $'#line 4294967296 "y.c"\n__FILE__ __LINE__\n#line 4294967295\n__FILE__ __LINE__\n'
expect "#line far past 32 bits" 0 $'x\n3' '2081' $'x\n# 99999999999999999999999\n__LINE__\n'
# An operand that does not start with a digit is macro-expanded first; the
# digit form is taken as written.
expect "#line from macros" 0 $'1000\n"m.c" 20\n"X" 7' '' \
  $'#define L 1000\n#line L\n__LINE__\n#define N 20 "m.c"\n#line N\n__FILE__ __LINE__\n#define X 5\n#line 7 X\n__FILE__ __LINE__\n'

# No candidate tried: the system error text is that of a missing file, not
# one left over from reading the command file.
printf '#include <nope.h>\n' >"$tmp/f.c"
printf 'f.c\n' >"$tmp/cmd"
(cd "$tmp" && "$preq" @cmd >/dev/null 2>"$tmp/err")
grep -q '(141) can'"'"'t open include file "nope.h": No such file or directory' "$tmp/err" || fail "no candidate text: $(cat "$tmp/err")"

# A directive with nothing after its word is reported at its own line.
run $'x\n#define\n#undef\n' -E1
check "empty define and undef: places" $'f.c: 2: (112) #define syntax error\nf.c: 3: (114) illegal #undef argument' "$(grep -o '^f.c: [0-9]*: ([0-9]*) [^(]*[a-z]' "$tmp/err")"

expect "a 5000-character name" 1 '' '141' "#include \"$long.h\""$'\n'
long=$(printf '%0.sd' $(seq 32700))
expect "a candidate past 32766 characters" 1 '' '146' "#include <$long.h>"$'\n' "-I$(printf '%0.sp' $(seq 100))"
expect "a name past the work buffer" 1 '' '156' "#include \"${long}${long}.h\""$'\n'

# Message directives.
expect "error" 1 'x' '103' $'#error stop  here \nx\n'
grep -q '(103) #error: stop  here$' "$tmp/err" || fail "error text: $(cat "$tmp/err")"
expect "warning, info, advisory" 0 '' '162' $'#warning w\n#info i\n#advisory a\n'
check "info and advisory lines" $'f.c: 2: #info: i\nf.c: 3: #advisory: a' "$(grep -v '(162)\|^f.c:$\|^ *1:' "$tmp/err")"
expect "message directives while inactive" 0 '' '' $'#if 0\n#error e\n#warning w\n#foo\n#endif\n'
expect "unknown directive" 0 '' '107' $'#foo bar\n'
expect "ident" 0 '' '163' $'#ident "v1"\n' -W-1
expect "empty directive" 0 'a' '' $'#\na\n'
expect "asm nesting" 1 $'#asm\n#asm\n#endasm \n#endasm ' '106 105' $'#asm\n#asm\n#endasm\n#endasm\n'
expect "error limit" 1 '' '103 103 103 103 103 103 103 103 103 103' "$(printf '%0.s#error e\n' $(seq 12))"
grep -qx 'f.c: 11: too many errors (11)' "$tmp/err" || fail "error limit line: $(tail -1 "$tmp/err")"
expect "error limit option" 1 '' '103 103' "$(printf '%0.s#error e\n' $(seq 5))" --emax=2

# Dialects.
expect "vorasm conditionals and comments" 0 $'if 1\nmovlw 1\nif 0\ndb ";x"\nif 0' '107' \
  $'  IFDEF FOO\n movlw 1 ; comment\n  ifndef FOO\n db ";x"\n#undefine FOO\n  IfDef FOO\n#UNDEFINE FOO\n' --cmode=vorasm -DFOO
expect "undefine only in vorasm" 0 '1' '107' $'#define FOO 1\n#undefine FOO\nFOO\n'
expect "vorlink fi" 0 'a' '' $'#if 1\na\n#FI\n' --cmode=vorlink
expect "fi elsewhere" 1 'a' '107 100' $'#if 1\na\n#fi\n'

e2e_summary preq_directives "preq directive"
