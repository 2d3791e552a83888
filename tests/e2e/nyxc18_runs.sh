#!/usr/bin/env bash
# nyxc18 runs that end early or report on their end: a device of another
# family stops the run before any pass; an interrupt sent to the driver
# alone is passed on to the running pass, waited for and reported, and the
# run leaves nothing; an output name that is a directory is named in the
# message; the digest lines come once.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/drvtree.bash"
e2e_scratch
mkdir -p "$tmp/w" "$tmp/tmpdir"
cd "$tmp/w" || exit 1
printf 'int x;\nvoid main(void) { x = 1; }\n' >t.c
printf 'psect text,class=CODE,reloc=2\nstart: movlw 5\nend start\n' >t.as
export TMPDIR=$tmp/tmpdir PASSREC_LOG=$tmp/log
listing() { ls -a "$tmp/w" "$tmp/tmpdir"; }
before=$(listing)

# ---- a device of another family ----
drvtree "$tmp/all" preq parn cgnyx18 asnyx18 linkra romgen mergix || exit 1
rm -f "$tmp/log"
"$drvtree_nyxc18" --chip=NYX14ZQ01 t.c >out 2>err
check "other family: status" 1 "$?"
check "other family: message" '(2252) device "NYX14ZQ01" is not a NYX18 device' "$(cat err)"
check "other family: no pass" "" "$(cat "$tmp/log" 2>/dev/null)"
rm -f out err

# ---- an interrupt during a pass ----
# passrec stands in for the pass and waits for the signal; the driver gets
# it alone, as an IDE's stop button sends it.  Each case: the pass that
# waits | the source.
drvtree "$tmp/tree" asnyx18 linkra || exit 1
for c in "asnyx18|t.as" "linkra|t.as"; do
  pass=${c%%|*} src=${c#*|}
  rm -f "$tmp/log" "$tmp/ready"
  printf 'IDENT\nPSECT 0x10 text\nTEXT 0 text 05 0E\nSTART 0 text\nEND\n' | "$ORVIK_STAGE/nyx/bin/objwrite" - "$tmp/fix.obj"
  # A job of its own (job control on), so that the interrupt signal is not
  # ignored in it as in a plain background command.
  set -m
  env "PASSREC_WAIT_$pass=$tmp/ready" PASSREC_FIXTURE_asnyx18="$tmp/fix.obj" \
    "$drvtree_nyxc18" --chip=NYX18ZQT1 --runtime=-clear,-init,-clib,+no_startup "$src" >"$tmp/out" 2>"$tmp/err" &
  pid=$!
  set +m
  for _ in $(seq 200); do [ -e "$tmp/ready" ] && break; sleep 0.05; done
  [ -e "$tmp/ready" ] || fail "$pass: never started"
  rm -f "$tmp/ready"
  kill -INT "$pid"
  timeout 20 tail --pid="$pid" -f /dev/null || { fail "$pass: the driver did not end"; kill -KILL "$pid"; }
  wait "$pid"
  check "$pass interrupted: status" 2 "$?"
  check "$pass interrupted: message" "(2251) build interrupted by signal 2" "$(cat "$tmp/out" "$tmp/err" | grep -o "(2251).*")"
  grep -qx "== $pass interrupted" "$tmp/log" || fail "$pass: the signal did not reach the pass: $(grep '^==' "$tmp/log")"
  check "$pass interrupted: no pass after it" "== $pass interrupted" "$(grep '^==' "$tmp/log" | tail -n 1)"
  check "$pass interrupted: nothing left" "$before" "$(listing)"
done

# ---- an output name that is a directory ----
drvtree "$tmp/real" || exit 1
drvtree_real=$drvtree_nyxc18
mkdir o.hex
"$drvtree_real" --chip=NYX18ZQ01 -Q -oo.hex t.c >out 2>err
check "output directory: status" 1 "$?"
check "output directory: message" "(141) can't open output file \"o.hex\": Is a directory" \
  "$(cat out err | grep '(141)')"
rm -rf o.hex o.* out err

# ---- the digest lines ----
"$drvtree_real" --chip=NYX18ZQ01 -Q --summary=+sha256,+xml t.c >out 2>err
check "sha256 and xml: status" 0 "$?"
check "sha256 and xml: one digest line" 1 "$(grep -c 'HEX SHA256:' out)"

e2e_summary nyxc18_runs "driver run"
