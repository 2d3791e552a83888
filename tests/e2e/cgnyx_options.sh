#!/usr/bin/env bash
# cgnyx's options as a user meets them: each bad -M, -O and --runtime word
# with its message and status, a run without a device (status 1, an
# existing output untouched) and the argument prompt on a terminal.  The
# mode bits the words set are checked by the cgnyx_options unit tests.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg14.bash"
e2e_scratch
cg14_parn main 'void main(void){}' || exit 1

# Each case: the status, a bar, the message stderr must hold (empty: none
# at all), a bar, the options.
while IFS='|' read -r want text args; do
  # shellcheck disable=SC2086
  cg14_run main NYX14ZQ01 $args
  check "[$args] status" "$want" "$st"
  if [ -n "$text" ]; then
    grep -qF -- "$text" "$tmp/main.err" || fail "[$args] stderr: $(head -3 "$tmp/main.err")"
  else
    check "[$args] stderr" "" "$(cat "$tmp/main.err")"
  fi
done <<'CASES'
0||-MNYX14E -Mnyx14e -M10
1|(716) bad argument to -M option "18"|-M18
1|(716) bad argument to -M option "FOO"|-MFOO
1|(716) bad argument to -M option "1x"|-M1x
1|(716) bad argument to -M option "4294967297"|-M4294967297
0|(747) unrecognized option "X" to -Z|-OX
0|(747) unrecognized option "x" to -Z|-Zx
0||-OFSAKLVGU2 -Zfsaklvgu
0||--runtime=stackcall --runtime=keep
0|Unknown runtime option "foo"|--runtime=foo
CASES

echo keep >"$tmp/kept.as"
"$cg14" "-C$cg14_ini" "-A$tmp/kept.as" "$tmp/main.parn" >/dev/null 2>"$tmp/nochip.err"
check "no -P status" 1 "$?"
grep -qF "no chip specified, use -P<chip> option" "$tmp/nochip.err" || fail "no -P: $(cat "$tmp/nochip.err")"
check "no -P output untouched" keep "$(cat "$tmp/kept.as")"

# With no arguments on a terminal it prompts for them under its own name.
prompt=$(cd "$tmp" && timeout 10 script -qc "$cg14" /dev/null </dev/null 2>&1 | head -c 7)
check "prompt" "CGNYX> " "$prompt"

e2e_summary cgnyx_options "cgnyx option"
