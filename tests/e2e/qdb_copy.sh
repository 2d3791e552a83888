#!/usr/bin/env bash
# QDB files through qdbcopy (load, write again): the empty model's file, the
# round trip of a file with every kind of record (the same bytes and the
# same query answers), messages of a bad file at its line, and the failures
# of the files themselves with their exit status.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
copy="$ORVIK_STAGE/nyx/bin/qdbcopy"
fix="$ORVIK_FIXTURES/qdb"

# The empty model's file: its shape, and a copy of it is the same file.
"$copy" "$fix/empty.qdb" "$tmp/e.qdb"
check "empty: status" 0 $?
check "empty: copy" "" "$(cmp "$fix/empty.qdb" "$tmp/e.qdb" 2>&1)"
check "empty: size" "75 3663" "$(wc -l <"$tmp/e.qdb") $(wc -c <"$tmp/e.qdb")"
check "empty: headers" "%QDB %PSECTS %UNUSED %LINETAB %SYMTAB %SPLITSTAB %DABS %SEGMENTS %NOTES" \
  "$(grep -x '%[A-Z]*' "$tmp/e.qdb" | tr '\n' ' ' | sed 's/ $//')"
check "empty: trailing blanks" "# The address is absolute and given given in unqualified hex " "$(grep ' $' "$tmp/e.qdb")"
check "empty: only printable ASCII and line feeds" "" "$(LC_ALL=C grep -n '[^ -~]' "$tmp/e.qdb")"
if command -v file >/dev/null; then check "empty: kind" "ASCII text" "$(file -b "$tmp/e.qdb")"; fi
check "empty: queries" "" "$("$copy" -q "$tmp/e.qdb")"

# Round trip: byte-identical, and the queries answer the same records.
"$copy" "$fix/roundtrip.qdb" "$tmp/r.qdb"
check "round trip: status" 0 $?
check "round trip: copy" "" "$(cmp "$fix/roundtrip.qdb" "$tmp/r.qdb" 2>&1)"
"$copy" -q "$fix/roundtrip.qdb" >"$tmp/q1"
"$copy" -q "$tmp/r.qdb" >"$tmp/q2"
check "round trip: queries" "" "$(cmp "$tmp/q1" "$tmp/q2" 2>&1)"
check "round trip: answers" "psect z.obj text CODE 0 200 200 8 2
line main.obj 100 text CODE 10 [C:\\a b:c.c]
symbol _main 200 -16 CODE 0 text main.obj in main.obj
function _main 40: 100-11F 120-127
note m 17: F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF 00" \
  "$(grep -e '^psect z' -e '^symbol _main' -e '^function _main' -e '^line main.obj 100' -e '^note m' "$tmp/q1")"
check "round trip: note lines" "F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF |00 |" \
  "$(sed -n '/^\$m 17$/,/^\$n/p' "$tmp/r.qdb" | sed -n '2,3p' | tr '\n' '|')"

# A bad record is reported at its line (comments counted) and the status is 1.
sed 's/^CODE 140-1FF 2$/CODE 140-1FF x/' "$fix/roundtrip.qdb" >"$tmp/bad.qdb"
line=$(grep -n '^CODE 140-1FF x$' "$tmp/bad.qdb" | cut -d: -f1)
err=$("$copy" "$tmp/bad.qdb" "$tmp/b.qdb" 2>&1)
check "bad record: status" 1 $?
check "bad record: messages" "$tmp/bad.qdb: $line: (1437) QDB error: token 2 is not unsigned long of base 10
$tmp/bad.qdb: $line: (1437) QDB error: unused memory range with a delta of 0" "$err"

# Failures of the files.
err=$("$copy" "$fix/empty.qdb" /dev/full 2>&1)
check "full disk: status" 1 $?
check "full disk: message" '(413) write error on "/dev/full"' "$err"
check "full disk: device kept" yes "$([ -c /dev/full ] && echo yes)"
err=$("$copy" "$fix/empty.qdb" "$tmp/none/x.qdb" 2>&1)
check "no directory: status" 1 $?
check "no directory: message" "(378) can't create QDB file \"$tmp/none/x.qdb\"" "$err"
err=$("$copy" "$tmp/none.qdb" "$tmp/x.qdb" 2>&1)
check "no input: status" 1 $?
check "no input: message" "(141) can't open QDB file \"$tmp/none.qdb\": No such file or directory" "$err"
printf '%%QDB\n%%PSECTS\n%%UNUSED\n' >"$tmp/short.qdb"
err=$("$copy" "$tmp/short.qdb" "$tmp/x.qdb" 2>&1)
check "short file: status" 1 $?
check "short file: message" "$tmp/short.qdb: 4: (1437) QDB error: Did not find section %LINETAB" "$err"
check "short file: nothing written" no "$([ -e "$tmp/x.qdb" ] && echo yes || echo no)"
check "scratch: no temporaries" "b.qdb bad.qdb e.qdb q1 q2 r.qdb short.qdb" "$(LC_ALL=C ls -A "$tmp" | tr '\n' ' ' | sed 's/ $//')"

e2e_summary qdb_copy "QDB copy"
