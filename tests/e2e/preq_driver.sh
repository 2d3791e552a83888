#!/usr/bin/env bash
# preq as a pass program: argument sources (argv, stdin, @file), --ver, file
# arguments and their failures, unknown options, output write errors, the
# message options and the layout of messages with their source line and
# caret, -H, -V, -N, --include=, the -dM dump, the HTML information file and
# the developer trace.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/preq.bash"
e2e_scratch
cp -r "$fix/inc" "$tmp/"
cd "$tmp" || exit 1

# status NAME WANT COMMAND...: the command's exit status must be WANT.
status() {
  local name=$1 want=$2 rc
  shift 2
  "$@"
  rc=$?
  [ "$rc" -eq "$want" ] || fail "$name: status $rc (want $want)"
}

printf '#define X 5\nX\n' >f.c
m=$'\n# 1 "f.c"\n\n5'

# Argument sources.
check "argv" "$m" "$("$preq" f.c)"
check "stdin lines" "$m" "$(printf 'f.c\n' | "$preq")"
printf '%s\n' '-DY=1' 'f.c' >cmd
check "command file" "$m" "$("$preq" @cmd)"
status "missing command file" 1 "$preq" @nocmd 2>err
check "missing command file message" '(141) can'"'"'t open command file "nocmd": No such file or directory' "$(cat err)"
got=$("$preq" --ver)
check "banner" $'\nProduct:\tOrvik\nComponent:\tpreprocessor\nVersion:\t2.31 \nBuild date:\tOct 12 2020\nRelease:\t\nBuild number:\t20201012212115' \
  "$(head -n 7 <<<"$got")"
status "banner status" 0 "$preq" --ver >/dev/null
# An error reported before --ver keeps its status.
"$preq" -Q --ver >out 2>err
check "banner after an error: status" 1 "$?"
check "banner after an error: message" '(168) unknown option "-Q"' "$(cat err)"
grep -q . out || fail "banner after an error: no banner"

# File arguments.
status "too many files" 1 "$preq" f.c a b 2>err >/dev/null
check "too many files message" '(110) too many file arguments; usage: preq [input [output]]' "$(cat err)"
status "missing input" 1 "$preq" nofile.c 2>err
check "missing input message" '(141) can'"'"'t open input file "nofile.c": No such file or directory' "$(cat err)"
status "unwritable output" 1 "$preq" f.c inc 2>err
check "unwritable output message" '(141) can'"'"'t open output file "inc": Is a directory' "$(cat err)"
status "unknown options go on" 1 "$preq" -Q --bogus f.c 2>err >out
check "unknown options" $'(168) unknown option "-Q"\n(168) unknown option "--bogus"' "$(cat err)"
check "unknown options output" "$m" "$(cat out)"

# A full disk: fatal message and status 1, for every kind of output.
status "full output file" 1 "$preq" f.c /dev/full 2>err
check "full output file message" '(413) write error on "/dev/full"' "$(cat err)"
status "full stdout" 1 "$preq" f.c 2>err >/dev/full
check "full stdout message" '(413) write error on "stdout"' "$(cat err)"
status "full dump" 1 "$preq" -dM f.c /dev/full 2>/dev/null
status "full dependency rule" 1 "$preq" -Lgcc f.c /dev/full 2>/dev/null

# Messages with their source line and caret.
printf 'a\n\t#if 1 @ 2\n#endif\n#define f(x) x\nf(1,2) f(1,2,3)\n#include                                   foo\n#info note\n#include "inc/bad.h"\n' >msg.c
printf '#warning in header\n' >inc/bad.h
"$preq" msg.c >/dev/null 2>err
want=$'msg.c:\n     2:\t\t#if 1 @ 2\n\t              ^ (124) illegal character "@" in #if
msg.c:\n     5:\tf(1,2) f(1,2,3)\n\t     ^ (171) wrong number of preprocessor macro arguments for "f" (2 instead of 1) (warning)
\t              ^ (171) wrong number of preprocessor macro arguments for "f" (3 instead of 1) (warning)
msg.c:\n     6:\t#include                                   foo\n\t                  (109) #include syntax error ^
msg.c: 7: #info: note
inc/bad.h:\n     1:\t#warning in header\n\t                 ^ (162) #warning: in header (warning)'
check "source line display" "$want" "$(cat err)"
"$preq" -E1 msg.c >/dev/null 2>err
check "format mode" 'msg.c: 2: (124) illegal character "@" in #if (error)' "$(head -n 1 err)"
MRB_WARN_FORMAT='%a|%f|%l|%n|%s' "$preq" -E1 msg.c >/dev/null 2>err
check "warning template" 'preprocessor|msg.c|5|171|wrong number of preprocessor macro arguments for "f" (2 instead of 1)' "$(sed -n 2p err)"
"$preq" -E0 msg.c >/dev/null 2>err
check "format mode 0 keeps source lines" "$want" "$(cat err)"
"$preq" -Eerrors.log msg.c >/dev/null 2>err
"$preq" -Eerrors.log msg.c >/dev/null 2>>err
check "-E file leaves stderr empty" '' "$(cat err)"
check "-E file appends" "$want"$'\n'"$want" "$(cat errors.log)"

# Warning level, warnings as errors, disabled messages, message files.
printf '#warning w\n#undef\n' >w.c
printf '#warning w\n' >w1.c
status "warning alone" 0 "$preq" w1.c >/dev/null 2>/dev/null
status "warnings as errors" 1 "$preq" -W! w1.c >/dev/null 2>/dev/null
"$preq" -W1 w1.c >/dev/null 2>err
check "warning level" '' "$(cat err)"
"$preq" --disl=162 w.c >/dev/null 2>err
check "disabled warning" '114' "$(msgnums <err)"
status "disabled error" 0 "$preq" --msgdisable=114:off,162 w.c >/dev/null 2>err
check "disabled error: stderr" '' "$(cat err)"
"$preq" --edf=nosuch.txt w1.c >/dev/null 2>err
check "missing message file" 'Could not open error description file nosuch.txt' "$(head -n 1 err)"
check "missing message file: a blank line follows" '' "$(sed -n 2p err)"
printf '162\t0\tcustom warning %%s\n' >my_msgs.txt
"$preq" --edf=my_msgs.txt w1.c >/dev/null 2>err
grep -q '(162) custom warning w (warning)' err || fail "message file text: $(cat err)"

# -H, -V, -N, --include=.
printf '#include "inc/h1.h"\n#include "inc/h1.h"\n' >h.c
"$preq" -H h.c >/dev/null 2>err
check "-H" 'inc/h1.h' "$(cat err)"
"$preq" -V -Iinc -I/usr/x/ h.c >/dev/null 2>err
check "-V" $'#include "..." search starts here:\n#include <...> search starts here:\n inc\n /usr/x/\nEnd of search list.' "$(cat err)"
"$preq" -V -Lgcc h.c >/dev/null 2>err
check "-V not in dependency mode" '' "$(cat err)"
id40=$(printf '%0.sa' $(seq 40))
printf '#define %sX 1\n%sY\n%s\n' "$id40" "$id40" "$(printf '%0.sb' $(seq 300))" >n.c
check "31 significant characters" "1 $(printf '%0.sb' $(seq 31))" "$("$preq" n.c | tokens | tr '\n' ' ' | sed 's/ $//')"
check "-N300" "$(printf '%0.sa' $(seq 40))Y $(printf '%0.sb' $(seq 255))" "$("$preq" -N300 n.c | tokens | tr '\n' ' ' | sed 's/ $//')"
check "-N5" "1 $(printf '%0.sb' $(seq 31))" "$("$preq" -N5 n.c | tokens | tr '\n' ' ' | sed 's/ $//')"
check "-N alone" "1 $(printf '%0.sb' $(seq 31))" "$("$preq" -N n.c | tokens | tr '\n' ' ' | sed 's/ $//')"
printf 'x\n' >main.c
check "--include" $'\n# 1 "main.c"\n\n# 1 "inc/h1.h"\nin\n\n# 1 "main.c"\nx' "$("$preq" --include=h1.h -Iinc main.c)"

# The macro dump: chain order, parameter names, marks and special bytes
# (control characters as ^ and a letter, bytes from 127 up left out).
printf '#define SELF SELF+1\n#define f(a,b) a##b\n#define F() 1\n#define S(x) #x\n#define C "\001"\n#define T "\t"\n#define U "\303\251"\n#define ba 2\n#define ab 1\nnot written\n' >d.c
want=$'#define C "^A"\n#define F() 1\n#define S(val0) #val0\n#define T "\t"\n#define U ""\n#define f(val0,val1) val0 ##val1\n#define ab 1\n#define ba 2\n#define SELF SELF+1\n#define __STDC__ 1'
check "dump" "$want" "$("$preq" -dM d.c | grep -v '^#define __[DT]')"
status "dump to a file" 0 "$preq" -dM d.c dump.txt
check "dump file" "$want" "$(grep -v '^#define __[DT]' dump.txt)"
grep -q '^#define __DATE__ "[A-Z][a-z][a-z] [ 123][0-9] [0-9]\{4\}"$' dump.txt || fail "dumped __DATE__: $(grep DATE dump.txt)"

# The HTML information file: names and bodies escaped, every definition
# and expansion a row, the page closed.
printf '#define A <b>&"x"\n#define G(x) x\nG(A)\n__LINE__\n' >u.c
status "html" 0 "$preq" --udf=u.html u.c >/dev/null
[ -f u.html ] && [ -f main_u.html ] || fail "html files: $(ls)"
grep -q '<TITLE>PREQ information for u.c</TITLE>' u.html || fail "html title"
grep -q '<code>A</code></td><td>none</td><td>&lt;b&gt;&amp;&quot;x&quot;</td>' main_u.html || fail "html escapes"
grep -q '<code>G</code></td><td>1</td><td>&lt;0&gt;</td>' main_u.html || fail "html parameter mark"
grep -q '<code>__LINE__</code></td><td>none</td><td><i>dynamic replacement</i>' main_u.html || fail "html dynamic"
check "html rows" 11 "$(grep -o '<tr>' main_u.html | wc -l | tr -d ' ')"
check "html closed" '</HTML>' "$(tail -n 1 main_u.html)"

# The developer trace logs the command file and the arguments.
printf '%s\n' 'f.c' '--zeldebug=on' >tcmd
"$preq" @tcmd >/dev/null
grep -q 'command file tcmd' preprocessor-*.out && grep -q '^ARGS: preq f.c --zeldebug=on' preprocessor-*.out ||
  fail "trace log: $(cat preprocessor-*.out)"

# After a fatal message no output file is left (an earlier file of that
# name stays as it was) and no temporary file either; errors alone keep the
# whole output, and the dependency rule is written as far as it was
# gathered.  Standard output cannot be taken back.
mkdir fatal && cd fatal || exit 1
printf 'a\n#include "missing.h"\nb\n' >m.c
printf '#error e\nq\n' >e.c
for args in "m.c o.i" "-dM m.c o.i" "-C m.c o.i"; do
  rm -f o.i
  status "fatal: $args" 1 "$preq" $args 2>/dev/null
  check "fatal leaves no file: $args" "e.c m.c" "$(ls | tr '\n' ' ' | sed 's/ $//')"
done
printf 'kept\n' >o.i
status "fatal over an old file" 1 "$preq" m.c o.i 2>/dev/null
check "old file untouched" "kept" "$(cat o.i)"
status "error keeps the output" 1 "$preq" e.c o2.i 2>/dev/null
check "error output" "q" "$(tokens <o2.i)"
status "fatal in dependency mode" 1 "$preq" -Lgcc m.c o.d 2>/dev/null
check "rule gathered so far" " o.d  o.parn:  m.c" "$(cat o.d)"
check "no temporary files" "e.c m.c o.d o.i o2.i" "$(ls | tr '\n' ' ' | sed 's/ $//')"
umask 022
printf 'x\n' >ok.c
status "whole run" 0 "$preq" ok.c n.i
check "new output mode" "-rw-r--r--" "$(ls -l n.i | cut -c1-10)"
chmod 640 n.i
status "rewritten output" 0 "$preq" ok.c n.i
check "a replaced file keeps its mode" "-rw-r-----" "$(ls -l n.i | cut -c1-10)"
check "no temporary after a whole run" "e.c m.c n.i o.d o.i o2.i ok.c" "$(ls | tr '\n' ' ' | sed 's/ $//')"
cd .. || exit 1

# A stream larger than 2 GiB, read under a 3 GB address-space limit: the
# buffer outgrows 32 bits and then memory, which is fatal 296, never a
# crash.  Skipped where preq cannot start under the limit (sanitizer builds).
if (ulimit -v 3000000 && "$preq" --ver >/dev/null 2>&1); then
  (ulimit -v 3000000 && head -c 2200000000 /dev/zero | "$preq" - >/dev/null 2>big.err)
  rc=$?
  check "input larger than memory" '296 status 1' "$(msgnums <big.err) status $rc"
fi

e2e_summary preq_driver "preq driver"
