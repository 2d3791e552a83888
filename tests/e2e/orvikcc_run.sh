#!/usr/bin/env bash
# orvik-cc's back-end choice and run: bad input refused with its message and
# status 1 before anything runs; the NYX road's command line (echoed by -v,
# shown without a run by -###), its command file (one escaped word a line,
# removed after the run) and the children's message layout; the back end's
# status as orvik-cc's; the TAMB road's words; a signal removing the command
# file.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/drvtree.bash"
source "$(dirname "$0")/lib/fronttree.bash"
e2e_scratch
cd "$tmp" || exit 1
fronttree "$tmp/tree" || exit 1
cc=$fronttree_cc
orvik="$tmp/tree/nyx/bin/orvik"
export PASSREC_LOG="$tmp/log"
echo 'int x;' >t.c
fmt_words=$'--errformat=%f:%l:%c: error: (%n) %s\n--warnformat=%f:%l:%c: warning: (%n) %s\n--msgformat=%f:%l:%c: advisory: (%n) %s'

# The words of the back end's command file as the log holds them, decoded
# one a line (the lines' quoting is checked on its own below).
words() { sed -n '2,$p' "$PASSREC_LOG" | sed -E 's/^"(.*)"$/\1/; s/\\(.)/\1/g'; }

# Bad input, each "words|status|message": nothing runs, nothing is printed on stdout.
mkdir -p noorvik && fronttree "$tmp/noorvik" && rm "$tmp/noorvik/nyx/bin/orvik"
cases=(
  "t.c|1|(2042) no target device specified; use the -mcpu option to specify a target device"
  "-mcpu=zz99 t.c|1|(2043) target device was not recognized"
  "-mcpu=NYX18ZQ01 t.c|1|(2043) target device was not recognized"
  "-mcpu=tambzq9 t.c|1|(2045) could not find executable \"tamb-gcc\""
  "-mcpu=16zq01 -mreserve=rom@0x10 t.c|1|(1195) invalid syntax for \"-mreserve=rom@0x10\" option"
  "-mcpu=16zq01 t.c -o|1|(2041) missing argument after \"-o\""
)
for c in "${cases[@]}"; do
  IFS='|' read -r args want msg <<<"$c"
  rm -f "$PASSREC_LOG"
  # shellcheck disable=SC2086
  out=$("$cc" -v $args 2>err); st=$?
  check "$args" "$want|1||" "$st|$(grep -cF -- "$msg" err)|$out|$(cat "$PASSREC_LOG" 2>/dev/null)"
done
out=$("$tmp/noorvik/bin/orvik-cc" -mcpu=16zq01 t.c 2>err); st=$?
check "no orvik" "1|1|" "$st|$(grep -cF '(2045) could not find executable "orvik"' err)|$out"

# -v: one line on stdout, the command file one word a line, each escaped.
rm -f "$PASSREC_LOG"
out=$("$cc" -v -mcpu=16zq01 t.c "it's" "a b" '-DS="x"' 'c\d' 2>err); st=$?
cmdfile=$(sed -nE 's/^[^@]* @([^ ]*) \[.*/\1/p' <<<"$out")
check "-v: status, stderr, the echoed line" \
  "0||$orvik @CMD [ --orvikcc -q --opt=none -v --chip=16zq01 t.c it's a b -DS=\"x\" c\\d --std=c99 --callgraph=none --warn=-3 $(tr '\n' ' ' <<<"$fmt_words" | sed 's/ $//') ]" \
  "$st|$(cat err)|${out/@$cmdfile/@CMD}"
[[ $cmdfile == /tmp/zel*.cmd ]] || fail "-v: command file name $cmdfile"
[ -e "$cmdfile" ] && fail "-v: the command file $cmdfile is left after the run"
check "-v: command file lines" '== orvik$
--orvikcc$
-q$
--opt=none$
-v$
--chip=16zq01$
t.c$
it\'"'"'s$
"a\ b"$
-DS=\"x\"$
c\\d$
--std=c99$
--callgraph=none$
--warn=-3$
"--errformat=%f:%l:%c:\ error:\ (%n)\ %s"$
"--warnformat=%f:%l:%c:\ warning:\ (%n)\ %s"$
"--msgformat=%f:%l:%c:\ advisory:\ (%n)\ %s"$' "$(cat -A "$PASSREC_LOG")"

# The children's layout wins over the user's; a format given through
# -Xorvik replaces its default word only.
rm -f "$PASSREC_LOG"
MRB_ERR_FORMAT=mine MRB_MSG_FORMAT=mine PASSREC_ENV="MRB_ERR_FORMAT MRB_WARN_FORMAT MRB_MSG_FORMAT" \
  "$cc" -mcpu=18zq01 -Xorvik --errformat=X t.c 2>err; st=$?
check "formats" "0|--orvikcc -q --opt=none --chip=18zq01 --errformat=X t.c --std=c99 --callgraph=none --warn=-3
--warnformat=%f:%l:%c: warning: (%n) %s
--msgformat=%f:%l:%c: advisory: (%n) %s
MRB_ERR_FORMAT=%f:%l:%c: error: (%n) %s
MRB_WARN_FORMAT=%f:%l:%c: warning: (%n) %s
MRB_MSG_FORMAT=%f:%l:%c: advisory: (%n) %s" \
  "$st|$(words | head -9 | tr '\n' ' ' | sed 's/ $//')
$(words | tail -5)"

# --version alone: no -q; the back end's status is orvik-cc's.
rm -f "$PASSREC_LOG"
"$cc" --version >/dev/null 2>err; st=$?
check "--version" "0|--orvikcc --opt=none --ver --std=c99 --callgraph=none --warn=-3
$fmt_words" "$st|$(words | head -6 | tr '\n' ' ' | sed 's/ $//')
$(words | tail -n +7)"
rm -f "$PASSREC_LOG"
out=$(PASSREC_STATUS_orvik=3 "$cc" -v -mcpu=16zq01 t.c 2>err); st=$?
cmdfile=$(sed -nE 's/^[^@]* @([^ ]*) \[.*/\1/p' <<<"$out")
check "back end status 3" "3|yes|gone" "$st|$([ -n "$cmdfile" ] && echo yes)|$([ -e "$cmdfile" ] || echo gone)"

# The first device word chooses the back end: -mmcu has no row of its own,
# so NYX reports it and hands it on.
rm -f "$PASSREC_LOG"
"$cc" -mmcu=16zq01 -mcpu=tambzq9 t.c 2>err; st=$?
check "first device word" "0|1|-mmcu=16zq01 --chip=tambzq9 t.c" \
  "$st|$(grep -cF '(2044) unrecognized option "-mmcu=16zq01"' err)|$(words | sed -n '4,6p' | tr '\n' ' ' | sed 's/ $//')"

# -###: the line -v would show, without a command file; nothing runs.
rm -f "$PASSREC_LOG"
out=$("$cc" -### -mcpu=16zq01 t.c 2>err); st=$?
check "-###" "0|$orvik --orvikcc -q --opt=none --chip=16zq01 t.c --std=c99 --callgraph=none --warn=-3 $(tr '\n' ' ' <<<"$fmt_words" | sed 's/ $//')|no log" \
  "$st|$out|$([ -e "$PASSREC_LOG" ] || echo no log)"

# The TAMB road: tamb-gcc's words end with the defaults and the macros, no
# format words; the DFP directory goes before the macros when there is one.
fronttree_tamb "$tmp/tree"
macros='-D__ZEL -D__ORVIK -D__ZEL__ -D__ORVIK__ -D__ORVIK_VERSION=2310'
rm -f "$PASSREC_LOG"
STANDIN_EXIT=0 "$cc" -mcpu=tambzq9 -c t.c -o t.o '-DS="a b"' 2>err; st=$?
check "TAMB" "0|== tamb-gcc -mmcu=tambzq9 -c t.c -ot.o -DS=\"a b\" -Wl,--info-linker -mdevice=tambzq9 -mconst-data-in-progmem $macros|yes|" \
  "$st|$(tr '\n' ' ' <"$PASSREC_LOG" | sed 's/ $//')|$([ -e t.o ] && echo yes)|$(cat err)"
mkdir -p "$tmp/tree/dfp/orvik"
rm -f "$PASSREC_LOG"
out=$(STANDIN_EXIT=4 "$cc" -mcpu=tb9 -mprint-builtins t.c 2>err); st=$?
check "TAMB with a DFP, built-ins listed, the stand-in's status" \
  "4|-mmcu=tb9 t.c -Wl,--info-linker -mdevice=tb9 -mconst-data-in-progmem -mdfp=$tmp/tree/dfp/orvik $macros|14|__builtin_software_breakpoint" \
  "$st|$(sed 1d "$PASSREC_LOG" | tr '\n' ' ' | sed 's/ $//')|$(wc -l <<<"$out")|$(head -1 <<<"$out")"

# The stand-in's macro list: every -D word it got, then the directories searched.
mkdir -p inc
out=$("$cc" -mcpu=tambzq9 -E -dM -DONE -DTWO=2 -Iinc -Inone t.c 2>err); st=$?
check "TAMB -E -dM" "0|#define ONE 1
#define TWO 2
#define __ZEL 1
#define __ORVIK 1
#define __ZEL__ 1
#define __ORVIK__ 1
#define __ORVIK_VERSION 2310
#include <...> search starts here:
 inc
End of search list." "$st|$out"

# passrec started without a command file logs its words.
rm -f "$PASSREC_LOG"
PASSREC_ENV="NOT_SET_HERE" "$tmp/tree/nyx/bin/orvik" -a 'b c' >/dev/null; st=$?
check "passrec without @" $'0|== orvik\n-a\nb c\nNOT_SET_HERE unset' "$st|$(cat "$PASSREC_LOG")"

# A terminating signal while the back end runs: the command file goes, and
# orvik-cc ends with the signal's number.
rm -f "$PASSREC_LOG" waiting
PASSREC_WAIT_orvik="$tmp/waiting" setsid "$cc" -v -mcpu=16zq01 t.c >sig.out 2>sig.err &
pid=$!
for _ in $(seq 100); do [ -e waiting ] && break; sleep 0.1; done
cmdfile=$(sed -nE 's/^[^@]* @([^ ]*) \[.*/\1/p' sig.out)
[ -e "$cmdfile" ] || fail "signal: no command file while the back end runs ($cmdfile)"
kill -TERM "$pid"
wait "$pid"; st=$?
kill -INT -- "-$pid" 2>/dev/null  # the waiting stand-in, left in orvik-cc's group
check "signal" "15|gone" "$st|$([ -e "$cmdfile" ] || echo gone)"

e2e_summary orvikcc_run "orvik-cc run"
