#!/usr/bin/env bash
# preq and parn over a whole C90 translation unit; the function-information
# files of --fipath= and the prototype files of -p and -P.
set -u
. "$ORVIK_SOURCE_DIR/tests/e2e/lib/common.bash"
. "$ORVIK_SOURCE_DIR/tests/e2e/lib/parn.bash"
e2e_scratch
fix="$ORVIK_FIXTURES/parn_files"

# A few hundred lines of every declaration and statement form: no message.
pre unit "$fix" unit.c
run unit --cfgdata=disabled
check "translation unit: status and messages" "0:" "$st:$(cat "$tmp/unit.err")"
check "translation unit: header line" "$header" "$(head -1 "$tmp/unit.parn")"
check "translation unit: every function has its entry and end label" "19:19" \
  "$(grep -c '^\[e :U _' "$tmp/unit.parn"):$(grep -c '^\[e :UE ' "$tmp/unit.parn")"
check "translation unit: scopes balance" "$(grep -c '^{$' "$tmp/unit.parn")" "$(grep -c '^}$' "$tmp/unit.parn")"

# Function-information file: one line per start, call and end, in order; a
# second run starts it again.
pre fi "$fix" fi.c
mkdir "$tmp/fi"
want=$(printf '%s\n' 'leaf 2 2' 3 'caller 5 5' 'leaf 6' 'leaf 8' 10)
for n in 1 2; do
  run fi --cfgdata=disabled "--fipath=$tmp/fi"
  check "function information, run $n" "$want" "$(cat "$tmp/fi/fi.fi")"
done

# The file's name is the last component of the marker's name; "." and ".."
# and empty names give no file.
for name in '../../up/evil.c' '..' '.c'; do
  printf '\n# 1 "%s"\nvoid f(void) { }\n' "$name" >"$tmp/n.i"
  rm -rf "$tmp/fi" "$tmp/up" && mkdir "$tmp/fi"
  run n --cfgdata=disabled "--fipath=$tmp/fi"
  check "function information for \"$name\"" \
    "$([ "$name" = '../../up/evil.c' ] && echo evil.fi)" "$(ls "$tmp/fi"; ls "$tmp/up" 2>/dev/null)"
done

# Prototype files: -p writes an empty list as "void", -P as "()".
printf '\n# 1 "p.c"\nint add(int a, int b) { return a + b; }\nstatic int k() { return 0; }\nint g(void) { return k(); }\n' >"$tmp/p.i"
run p --cfgdata=disabled "-p$tmp/p.txt"
check "-p" "$(printf '%s\n' 'extern signed int add(signed int, signed int);' 'static signed int k(void);' \
  'extern signed int g(void);')" "$(cat "$tmp/p.txt")"
run p --cfgdata=disabled "-P$tmp/p.txt"
check "-P" "$(printf '%s\n' 'extern signed int add(signed int, signed int);' 'static signed int k();' \
  'extern signed int g();')" "$(cat "$tmp/p.txt")"

# A string-table temporary named on the command line is a temporary like
# the one parn names itself: the strings reach the output and the file is
# removed; a file of that name that was there before is replaced, then removed.
printf '\n# 1 "s.c"\nchar *s = "hello";\nchar *t = "lo";\n' >"$tmp/s.i"
for before in none old; do
  rm -f "$tmp/keep.tmp"
  [ "$before" = old ] && printf 'old' >"$tmp/keep.tmp"
  "$parn" --cfgdata=disabled "$tmp/s.i" "$tmp/s.parn" "$tmp/keep.tmp" 2>"$tmp/s.err"
  check "named string temporary ($before): status, strings, file left" "0:2:none" \
    "$?:$(grep -c '^\[a [12] ' "$tmp/s.parn"):$([ -e "$tmp/keep.tmp" ] && wc -c <"$tmp/keep.tmp" || echo none)"
done

e2e_summary parn_files "file"
