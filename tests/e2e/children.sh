#!/usr/bin/env bash
# Child programs: exit status, a child ended by a signal, a missing program,
# and captured output that leaves the parent's own streams alone.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
probe="$ORVIK_STAGE/nyx/bin/zelprobe"
e2e_scratch

check exit-3 "status 3" "$("$probe" run /bin/sh -c 'exit 3')"
check exit-0 "$(printf 'child\nstatus 0')" "$("$probe" run /bin/sh -c 'echo child')"

out=$("$probe" run /bin/sh -c 'kill -TERM $$' 2>"$tmp/sig.err")
check signal "status -1" "$out"
check signal-report "/bin/sh: signal 15 " "$(cat "$tmp/sig.err")"

check missing "status -1" "$("$probe" run "$tmp/no-such-program" 2>/dev/null)"

# The child's stdout and stderr come back in the order written; the parent's
# output before and after the capture goes to its own streams.
out=$("$probe" capture /bin/sh -c 'echo out1; echo err1 >&2; echo out2; exit 4' 2>"$tmp/cap.err")
check capture "$(printf 'before\n| out1\n| err1\n| out2\nstatus 4\nafter')" "$out"
check capture-stderr "after on stderr" "$(cat "$tmp/cap.err")"

out=$("$probe" capture /bin/sh -c 'kill -TERM $$' 2>"$tmp/capsig.err")
check capture-signal "$(printf 'before\nno capture\nafter')" "$out"
check capture-signal-stderr "after on stderr" "$(tail -n 1 "$tmp/capsig.err")"

e2e_summary children child
