#!/usr/bin/env bash
# orvik, the front with the classic option set: the driver chosen by device
# family and build flavour, the rewritten words, the error file, the
# driver's status as 0 or 1, the fatal messages before any driver runs, a
# long command line through a command file, and a real build with nyxc.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/drvtree.bash"
e2e_scratch
cd "$tmp" || exit 1
drvtree "$tmp/tree" nyxc nyxc18 nyxcd nyxc18d || exit 1
cp "$ORVIK_STAGE/nyx/bin/orvik" "$tmp/tree/nyx/bin/" || exit 1
orvik="$tmp/tree/nyx/bin/orvik"
export PASSREC_LOG="$tmp/log"

# The log as one line: the driver's name, then its words.
logline() { sed 's/^== //' "$PASSREC_LOG" 2>/dev/null | tr '\n' ' ' | sed 's/ $//'; }

# A self-naming command file is read once, so its "@" word stays; a line
# of it still names the device.  A file that cannot be read names none (the
# stand-in takes the "@" word as its own command file and logs no words).
printf '@cf\n-DX=--chip=NYX18zq01\n' >cf

# Each "words|driver and its words|stdout": status 0, nothing on stderr.
cases=(
  "--chip=18zq01 t.c|nyxc18 --chip=18zq01 t.c|"
  "--chip=NYX18ZQ01 t.c|nyxc18 --chip=NYX18ZQ01 t.c|"
  "--CHIP=nyx18zq01|nyxc18 --CHIP=nyx18zq01|"
  "--chip=16zq01 t.c|nyxc --chip=16zq01 t.c|"
  "--chip=NYX16ZQ01 t.c|nyxc --chip=NYX16ZQ01 t.c|"
  "t.c|nyxc t.c|"
  "--bins=debug t.c|nyxcd t.c|"
  "--chip=18zq01 --BINS=DEBUG t.c|nyxc18d --chip=18zq01 t.c|"
  "--bins=debug --bins=release t.c|nyxc t.c|"
  "--ext=qcl t.c|nyxc t.c --ccmode=qcl|"
  "--qcl t.c|nyxc t.c --ccmode=qcl|"
  "--ext=qcl --EXT=QCL --qcl t.c|nyxc t.c --ccmode=qcl|"
  "--ext=iar t.c|nyxc t.c --ccmode=iar|"
  "--ext=orvik --ext=ORVIK t.c|nyxc t.c|"
  "--memorysummary m.xml t.c|nyxc --summary=+xml --summarydir=m.xml t.c|"
  "--memorysummary -w t.c|nyxc --summary=+xml -w t.c|"
  "-E t.c|nyxc -E t.c|"
  "-E+ t.c|nyxc -E t.c|"
  "--std=c90 --orvikcc t.c|nyxc --std=c90 --orvikcc t.c|"
  "--zeldebug=trace t.c|nyxc t.c|"
  "-v -q t.c|nyxc -v -q t.c|"
  "-v --ver|nyxc -v --ver|"
  "@cf|nyxc18 @cf -DX=--chip=NYX18zq01|"
  "@missing.cmd t.c|nyxc|"
)
for c in "${cases[@]}"; do
  IFS='|' read -r args want wantout <<<"$c"
  rm -f "$PASSREC_LOG"
  # shellcheck disable=SC2086
  out=$("$orvik" $args 2>err); st=$?
  grep -v ZELDEBUG err >err2
  check "$args" "0|$want|$wantout|" "$st|$(logline)|$out|$(cat err2)"
done

# -v echoes the driver's line on stdout unless a later -q or --ver clears it.
rm -f "$PASSREC_LOG"
out=$("$orvik" -q -v t.c 2>err); st=$?
check "-q -v" "0|$tmp/tree/nyx/bin/nyxc -q -v t.c|nyxc -q -v t.c" "$st|$out|$(logline)"
out=$("$orvik" --memorysummary -v t.c 2>err); st=$?
check "--memorysummary -v" "0|$tmp/tree/nyx/bin/nyxc --summary=+xml -v t.c" "$st|$out"

# Bad input: orvik's message on stdout (on stderr when the error file
# cannot be opened), status 1, no driver run.
cases=(
  "--ext=foo t.c|(1443) unknown --EXT sub-option \"foo\"|"
  "--ext=qcl --ext=iar t.c|(1444) respecified C extension from \"QCL\" to \"IAR\" |"
  "--qcl --ext=orvik t.c|(1444) respecified C extension from \"QCL\" to \"ORVIK\" |"
  "-Enodir/e.txt t.c||(141) can't open error file \"nodir/e.txt\": No such file or directory"
)
for c in "${cases[@]}"; do
  IFS='|' read -r args msg errmsg <<<"$c"
  rm -f "$PASSREC_LOG"
  # shellcheck disable=SC2086
  out=$("$orvik" $args 2>err); st=$?
  check "$args" "1|$msg|$errmsg|no run" "$st|$out|$(cat err)|$([ -e "$PASSREC_LOG" ] || echo no run)"
done

# The driver's status: 908 and status 1; a driver that cannot start is 900.
rm -f "$PASSREC_LOG"
out=$(PASSREC_STATUS_nyxc=2 "$orvik" t.c 2>err); st=$?
check "status 2" "1|(908) exit status = 2|" "$st|$out|$(cat err)"
out=$(PASSREC_STATUS_nyxc18=1 "$orvik" --chip=18zq01 t.c 2>err); st=$?
check "status 1" "1|(908) exit status = 1" "$st|$out"
mkdir -p "$tmp/bare/nyx/bin" && cp "$orvik" "$tmp/bare/nyx/bin/"
out=$("$tmp/bare/nyx/bin/orvik" t.c 2>err); st=$?
check "no driver" "1|(900) exec failed: $tmp/bare/nyx/bin/nyxc" "$st|$out"

# The error file: -EF truncates F, which then holds orvik's own messages
# after the driver's (the driver gets -E+F); -E+F appends.
echo old >err.txt
rm -f "$PASSREC_LOG"
out=$(PASSREC_STATUS_nyxc=2 "$orvik" -Eerr.txt t.c 2>err); st=$?
check "-Eerr.txt" "1|||nyxc -E+err.txt t.c|(908) exit status = 2" "$st|$out|$(cat err)|$(logline)|$(cat err.txt)"
echo keep >log.txt
out=$(PASSREC_STATUS_nyxc=3 "$orvik" -E+log.txt t.c 2>err); st=$?
check "-E+log.txt" "1||keep
(908) exit status = 3" "$st|$out|$(cat log.txt)"
out=$("$orvik" -E+new.txt --ext=foo t.c 2>err); st=$?
check "-E+ a new file" "1||(1443) unknown --EXT sub-option \"foo\"" "$st|$out|$(cat new.txt)"
# A command line beyond the host's limit goes through a command file, one
# word a line, every backslash, apostrophe, blank and double quote escaped.
words=()
for i in $(seq 1 7000); do words+=("w$(printf '%09d' "$i")"); done
rm -f "$PASSREC_LOG"
"$orvik" --chip=16zq01 "it's" 'a\b' '-DS="x"' "${words[@]}" 2>err; st=$?
check "long line" "0|7004|== nyxc
--chip=16zq01
it\\'s
a\\\\b
-DS=\\\"x\\\"
w000000001" "$st|$(($(wc -l <"$PASSREC_LOG") - 1))|$(head -6 "$PASSREC_LOG")"
ls /tmp/zel*.cmd 2>/dev/null | while read -r f; do [ "$f" -nt err ] && fail "command file $f left"; done

# A real assembly-only build: orvik hands the words to the staged nyxc,
# whose passes (the debug converter stood in) write t.hex.
drvtree "$tmp/real" || exit 1
cp "$ORVIK_STAGE/nyx/bin/orvik" "$tmp/real/nyx/bin/" || exit 1
mkdir -p build && cd build || exit 1
printf 'psect text,class=CODE,delta=2\nstart: movlw 5\nend start\n' >t.as
"$tmp/real/nyx/bin/orvik" --chip=NYX14ZQ01 --runtime=-clear,-init,-clib,+no_startup,-cinc,-clink,-cmacros \
  --output=intel t.as >out 2>err; st=$?
check "real nyxc build" "0||:020FFE000530BC
:00000001FF" "$st|$(cat err)|$(cat t.hex 2>/dev/null)"
srec_info t.hex -intel >/dev/null 2>&1 || fail "t.hex is not Intel HEX"
cd "$tmp" || exit 1

e2e_summary orvik_front "orvik"
