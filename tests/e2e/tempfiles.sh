#!/usr/bin/env bash
# Temporary files and directories: their names, and their removal at a
# normal end, a fatal end and a terminate signal, unless kept.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
probe="$ORVIK_STAGE/nyx/bin/zelprobe"
e2e_scratch

# names CASE FILE SUFFIX COUNT: the listed names are well formed and distinct
names() {
  local n
  n=$(grep -c . "$2")
  [ "$n" -eq "$4" ] || fail "$1: $n names, want $4"
  grep -vxE "/tmp/zelX[A-Za-z0-9]{6}$3" "$2" && fail "$1: malformed name"
  [ "$(sort -u "$2" | wc -l)" -eq "$n" ] || fail "$1: names repeat"
}
gone() { while read -r f; do [ ! -e "$f" ] || fail "$1: $f still there"; done <"$2"; }

"$probe" temp -n 3 >"$tmp/plain"; rc=$?
[ "$rc" -eq 0 ] || fail "plain: status $rc"
names plain "$tmp/plain" "" 3
gone plain "$tmp/plain"

"$probe" temp -n 2 -s .c >"$tmp/suffix"
names suffix "$tmp/suffix" '\.c' 2
gone suffix "$tmp/suffix"

"$probe" temp -d -n 2 >"$tmp/dirs"
names dirs "$tmp/dirs" "" 2
gone dirs "$tmp/dirs"

"$probe" temp -k -n 2 >"$tmp/keep"
"$probe" temp -k -d >>"$tmp/keep"
mapfile -t e2e_cleanup <"$tmp/keep"  # kept files go at exit
while read -r f; do [ -e "$f" ] || fail "keep: $f removed"; done <"$tmp/keep"
[ -f "$(sed -n 3p "$tmp/keep")/sub/deeper/c" ] || fail "keep: directory content removed"

"$probe" temp -n 2 -d -f >"$tmp/fatal" 2>"$tmp/fatal.err"; rc=$?
[ "$rc" -eq 1 ] || { fail "fatal: status $rc"; cat "$tmp/fatal.err"; }
names fatal "$tmp/fatal" "" 2
gone fatal "$tmp/fatal"

# Terminate signal while waiting: the handler exits with the signal number.
"$probe" temp -n 2 -w >"$tmp/signal" 2>&1 &
pid=$!
for _ in $(seq 100); do grep -q '^waiting$' "$tmp/signal" && break; sleep 0.05; done
grep -q '^waiting$' "$tmp/signal" || fail "signal: never got ready"
kill -TERM "$pid"
wait "$pid"; rc=$?
[ "$rc" -eq 15 ] || fail "signal: status $rc"
grep '^/tmp/' "$tmp/signal" >"$tmp/signal.names"
names signal "$tmp/signal.names" "" 2
gone signal "$tmp/signal.names"

e2e_summary tempfiles temporary-file
