#!/usr/bin/env bash
# Argument lines read from stdin and from an @file: quotes, backslashes,
# empty words, tabs and line ends, long words and many arguments.
set -u
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
probe="$ORVIK_STAGE/nyx/bin/zelprobe"
e2e_scratch

# One case per line; the last line has no newline.
printf '%s\n' \
  'args plain words' \
  '"a b"c' \
  "'say \"hi\"' \"it's\"" \
  '\"q\" a\\b a\ b \x' \
  'two  blanks' \
  'trailing ' \
  '' >"$tmp/lines"
printf 'x\ty\n"open\tstill open" after\n' >>"$tmp/lines"
printf 'last' >>"$tmp/lines"

want=$(cat <<'END'
[plain]
[words]
[a bc]
[say "hi"]
[it's]
["q"]
[a\b]
[a b]
[\x]
[two]
[]
[blanks]
[trailing]
[]
[]
[x]
[y]
[open]
[still open]
[after]
[last]
END
)
check stdin "$want" "$("$probe" <"$tmp/lines")"
check at-file "$want" "$("$probe" "@$tmp/lines" </dev/null)"

# With more than one argument argv is taken as it is.
check argv "$(printf '[a b]\n[]\n[@x]')" "$("$probe" args 'a b' '' @x)"

# More than 1023 arguments keep their order.
{ echo args; seq 1 1500; } >"$tmp/many"
check many "$(seq 1 1500 | sed 's/.*/[&]/')" "$("$probe" <"$tmp/many")"

# A word longer than 2047 characters is cut, the rest of its line skipped,
# and the error makes the exit status 1.
long=$(head -c 3000 /dev/zero | tr '\0' 'w')
printf 'args first %s skipped\nnext\n' "$long" >"$tmp/long"
out=$("$probe" <"$tmp/long" 2>"$tmp/long.err"); rc=$?
check long "$(printf '[first]\n[%s]\n[next]' "${long:0:2047}")" "$out"
check long-status 1 "$rc"
grep -q '917' "$tmp/long.err" || { fail "long: no message 917"; cat "$tmp/long.err"; }

# A missing command file is fatal.
"$probe" "@$tmp/missing" >/dev/null 2>"$tmp/missing.err"; rc=$?
check missing-status 1 "$rc"
grep -q '141' "$tmp/missing.err" || { fail "missing: no message 141"; cat "$tmp/missing.err"; }

# On a terminal the program prompts with its name before each line.
if command -v python3 >/dev/null; then
  out=$(python3 - "$probe" <<'PY'
import os, pty, sys
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[1], [sys.argv[1]])
os.write(fd, b"args one\n")
os.write(fd, b"two\n\x04")
data = b""
while True:
    try:
        chunk = os.read(fd, 4096)
    except OSError:
        break
    if not chunk:
        break
    data += chunk
os.waitpid(pid, 0)
sys.stdout.write(data.decode().replace("\r", ""))
PY
)
  # Echoed input interleaves with the prompts, so only count prompts and results.
  n=$(grep -o 'zelprobe> ' <<<"$out" | wc -l)
  [ "$n" -ge 3 ] || { fail "prompt: $n prompts"; echo "$out"; }
  grep -q '\[one\]' <<<"$out" && grep -q '\[two\]' <<<"$out" ||
    { fail "prompt: words"; echo "$out"; }
fi

e2e_summary args argument
