#!/usr/bin/env bash
# parn's driver: banner, unknown options, the header-only output, command
# files, the message and trace options, side files, and the temporaries on
# normal ends and on signals.
set -u
set -m   # background jobs keep the default interrupt handling
. "$ORVIK_SOURCE_DIR/tests/e2e/lib/common.bash"
. "$ORVIK_SOURCE_DIR/tests/e2e/lib/parn.bash"
e2e_scratch

out=$("$parn" --ver)
[[ "$out" == *"Component:	parser"* ]] || fail "banner names the parser"

for opt in -X --bogus; do
  "$parn" --cfgdata=disabled "$opt" /dev/null "$tmp/u.parn" 2>"$tmp/err"
  check "$opt: status 255" 255 "$?"
  grep -qx "(168) unknown option \"$opt\"" "$tmp/err" || fail "$opt: message 168"
  [ ! -e "$tmp/u.parn" ] || fail "$opt: no output"
done

printf '\n# 1 "a.c"\n\n# 20\n' >"$tmp/m.i"
printf -- '--cfgdata=disabled\n%s\n%s\n' "$tmp/m.i" "$tmp/m.parn" >"$tmp/cmd"
"$parn" "@$tmp/cmd" 2>"$tmp/err"
check "command file: status 0" 0 "$?"
{ [ "$(cat "$tmp/m.parn")" = "$header" ] && [ "$(wc -l <"$tmp/m.parn")" -eq 1 ]; } ||
  fail "marker-only input gives the header alone"
[ ! -s "$tmp/err" ] || fail "no messages"

run m
{ grep -qx "No cfgdata available, use --cfgdata" "$tmp/m.err" && [ "$(head -1 "$tmp/m.parn")" = "$header" ]; } ||
  fail "missing cfgdata is noted on stderr"

run m --cfgdata=disabled "--edf=$tmp/none_msgs.txt"
{ [ $st -eq 0 ] && grep -q "^Could not open error description file $tmp/none_msgs.txt" "$tmp/m.err"; } ||
  fail "a missing message file is noted and the run goes on"

printf 'int x = ;
' >"$tmp/e.i"
run e --cfgdata=disabled "-E$tmp/nodir/err.txt"
{ [ $st -eq 1 ] && grep -q "(195) expression syntax" "$tmp/e.err"; } ||
  fail "an -E file that cannot be opened leaves the messages on stderr"

(cd "$tmp" && "$parn" --cfgdata=disabled --zeldebug=on,zip:+p=q.zip m.i z.parn 2>"$tmp/err")
{ ! grep -q "unknown option" "$tmp/err" && [ -e "$tmp/p=q.zip" ]; } || fail "--zeldebug= reads its whole value"

run m --cfgdata=disabled "-P$tmp/nodir/p.txt"
{ [ $st -eq 1 ] && grep -q "nodir/p.txt" "$tmp/m.err"; } || fail "an unopenable prototype file is an error"

cp "$tmp/m.i" "$tmp/x.c"
"$parn" --cfgdata=disabled -C "$tmp/x.c" "$tmp/x.parn" 2>/dev/null
check "cross-reference file" "$(printf "~%s\n~a.c" "$tmp/x.c")" "$(cat "$tmp/x.crf")"

run m --cfgdata=disabled "--udf=$tmp/i.html" "-G<b>&"
{ grep -q "<code>-G&lt;b&gt;&amp;</code>" "$tmp/main_i.html" && ! grep -q "<b>&" "$tmp/main_i.html"; } ||
  fail "HTML command line is escaped"

# Temporaries: found through the descriptors the running parn holds.
temps_of() { ls -l "/proc/$1/fd" 2>/dev/null | grep -o '/tmp/zel[^ ]*'; }
start_waiting() {
  rm -f "$tmp/in" "$tmp/w.parn"
  mkfifo "$tmp/in"
  "$parn" --cfgdata=disabled "$tmp/in" "$tmp/w.parn" 2>"$tmp/err" &
  pid=$!
  exec 3>"$tmp/in"
  temps=""
  for _ in $(seq 200); do
    temps=$(temps_of "$pid")
    [ "$(grep -c zel <<<"$temps")" -ge 2 ] && [ -s "$tmp/w.parn" ] && break
    sleep 0.05
  done
}

start_waiting
check "two temporaries while running" 2 "$(grep -c zel <<<"$temps")"
printf '\n# 1 "a.c"\n' >&3
exec 3>&-
wait "$pid"
check "normal end: status 0" 0 "$?"
for t in $temps; do [ ! -e "$t" ] || fail "normal end removes $t"; done

for sig in INT TERM HUP; do
  start_waiting
  kill -"$sig" "$pid"
  wait "$pid"
  st=$?
  exec 3>&-
  check "SIG$sig: status 4" 4 "$st"
  check "SIG$sig: the header alone" "$header" "$(cat "$tmp/w.parn")"
  [ -n "$temps" ] || fail "SIG$sig: temporaries known"
  for t in $temps; do [ ! -e "$t" ] || fail "SIG$sig removes $t"; done
done

e2e_summary parn_driver "driver"
