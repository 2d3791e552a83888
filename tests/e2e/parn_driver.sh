#!/usr/bin/env bash
# parn's driver: banner, unknown options, the header-only output, command
# files, the message and trace options, side files, and the temporaries on
# normal ends and on signals.
set -u
set -m   # background jobs keep the default interrupt handling
PARN="$ORVIK_STAGE/nyx/bin/parn"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }
header='Version 3.2 Mirabel Software Intermediate Code'

out=$("$PARN" --ver)
check "banner names the parser" '[[ "$out" == *"Component:	parser"* ]]'

for opt in -X --bogus; do
  "$PARN" --cfgdata=disabled "$opt" /dev/null "$work/u.parn" 2>"$work/err"
  st=$?
  check "$opt: status 255" '[ $st -eq 255 ]'
  check "$opt: message 168" 'grep -qx "(168) unknown option \"$opt\"" "$work/err"'
  check "$opt: no output" '[ ! -e "$work/u.parn" ]'
done

printf '\n# 1 "a.c"\n\n# 20\n' >"$work/m.i"
printf -- '--cfgdata=disabled\n%s\n%s\n' "$work/m.i" "$work/m.parn" >"$work/cmd"
"$PARN" "@$work/cmd" 2>"$work/err"
st=$?
check "command file: status 0" '[ $st -eq 0 ]'
check "marker-only input gives the header alone" '[ "$(cat "$work/m.parn")" = "$header" ] && [ "$(wc -l <"$work/m.parn")" -eq 1 ]'
check "no messages" '[ ! -s "$work/err" ]'

"$PARN" "$work/m.i" "$work/m2.parn" 2>"$work/err"
check "missing cfgdata is noted on stderr" 'grep -qx "No cfgdata available, use --cfgdata" "$work/err" && [ "$(head -1 "$work/m2.parn")" = "$header" ]'

"$PARN" --cfgdata=disabled "--edf=$work/none_msgs.txt" "$work/m.i" "$work/m4.parn" 2>"$work/err"
st=$?
check "a missing message file is noted and the run goes on" '[ $st -eq 0 ] && grep -q "^Could not open error description file $work/none_msgs.txt" "$work/err"'

printf 'int x = ;\n' >"$work/e.i"
"$PARN" --cfgdata=disabled "-E$work/nodir/err.txt" "$work/e.i" "$work/e.parn" 2>"$work/err"
st=$?
check "an -E file that cannot be opened leaves the messages on stderr" '[ $st -eq 1 ] && grep -q "(195) expression syntax" "$work/err"'

(cd "$work" && "$PARN" --cfgdata=disabled --zeldebug=on,zip:+p=q.zip m.i z.parn 2>"$work/err")
check "--zeldebug= reads its whole value" '! grep -q "unknown option" "$work/err" && [ -e "$work/p=q.zip" ]'

"$PARN" --cfgdata=disabled "-P$work/nodir/p.txt" "$work/m.i" "$work/m3.parn" 2>"$work/err"
st=$?
check "an unopenable prototype file is an error" '[ $st -eq 1 ] && grep -q "nodir/p.txt" "$work/err"'

cp "$work/m.i" "$work/x.c"
"$PARN" --cfgdata=disabled -C "$work/x.c" "$work/x.parn" 2>/dev/null
check "cross-reference file" '[ "$(cat "$work/x.crf")" = "$(printf "~%s\n~a.c" "$work/x.c")" ]'

"$PARN" --cfgdata=disabled "--udf=$work/i.html" "-G<b>&" "$work/m.i" "$work/h.parn" 2>/dev/null
check "HTML command line is escaped" 'grep -q "<code>-G&lt;b&gt;&amp;</code>" "$work/main_i.html" && ! grep -q "<b>&" "$work/main_i.html"'

# Temporaries: found through the descriptors the running parn holds.
temps_of() { ls -l "/proc/$1/fd" 2>/dev/null | grep -o '/tmp/zel[^ ]*'; }
start_waiting() {
  rm -f "$work/in" "$work/w.parn"
  mkfifo "$work/in"
  "$PARN" --cfgdata=disabled "$work/in" "$work/w.parn" 2>"$work/err" &
  pid=$!
  exec 3>"$work/in"
  temps=""
  for _ in $(seq 200); do
    temps=$(temps_of "$pid")
    [ "$(grep -c zel <<<"$temps")" -ge 2 ] && [ -s "$work/w.parn" ] && break
    sleep 0.05
  done
}

start_waiting
check "two temporaries while running" '[ "$(grep -c zel <<<"$temps")" -eq 2 ]'
printf '\n# 1 "a.c"\n' >&3
exec 3>&-
wait "$pid"
st=$?
check "normal end: status 0" '[ $st -eq 0 ]'
for t in $temps; do check "normal end removes $t" '[ ! -e "$t" ]'; done

for sig in INT TERM HUP; do
  start_waiting
  kill -"$sig" "$pid"
  wait "$pid"
  st=$?
  exec 3>&-
  check "SIG$sig: status 4" '[ $st -eq 4 ]'
  check "SIG$sig: the header alone" '[ "$(cat "$work/w.parn")" = "$header" ]'
  check "SIG$sig: temporaries known" '[ -n "$temps" ]'
  for t in $temps; do check "SIG$sig removes $t" '[ ! -e "$t" ]'; done
done

[ $fail -eq 0 ] && echo "parn_driver: passed"
exit $fail
