#!/usr/bin/env bash
# nyx-as, the gcc-style front for assembler-only builds: the words it hands
# orvik (the call-graph default, the runtime and macro words, the formats),
# the inputs it refuses, the devices it does not serve, and its own rows
# (--version, -c, -mprint-devices) in the help and in use.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/drvtree.bash"
source "$(dirname "$0")/lib/fronttree.bash"
e2e_scratch
cd "$tmp" || exit 1
fronttree "$tmp/tree" && fronttree_fronts "$tmp/tree" && fronttree_tamb "$tmp/tree" || exit 1
as=$fronttree_as
orvik="$tmp/tree/nyx/bin/orvik"
export PASSREC_LOG="$tmp/log"
echo ' nop' >a.as
echo 'int x;' >a.c
printf 'Version 3.2 Mirabel Software Intermediate Code\n[v _x `i 1 e ]\n' >t.parn
touch x.o x.lib
tail_words='--runtime=-clear --runtime=-init --runtime=-clib --runtime=+no_startup --runtime=-cinc --runtime=-clink --runtime=-cmacros -D__NYXAS -D__NYXAS_VERSION=2310 -L-ver=ORVIK^NYX(R)^Assembler###V2.31 --errformat=%f:%l:%c: error: (%n) %s --warnformat=%f:%l:%c: warning: (%n) %s --msgformat=%f:%l:%c: advisory: (%n) %s'

# The logged words after the program's name, on one line.
words() { sed -n '2,$p' "$PASSREC_LOG" 2>/dev/null | tr '\n' ' ' | sed 's/ $//'; }

# Each "words|orvik's words": status 0, run directly (no command file).
cases=(
  "-mcpu=nyx14zq01 -c a.as|--orvikcc -q --opt=none --chip=14zq01 a.as --callgraph=std -c --std=c99 --warn=-3"
  "-mcpu=nyx14zq01 -mcallgraph=none a.as|--orvikcc -q --opt=none --chip=14zq01 --callgraph=none a.as --std=c99 --warn=-3"
  "-mcpu=18zq01 -o t.hex x.o x.lib a.as|--orvikcc -q --opt=none --chip=18zq01 -ot.hex x.o x.lib a.as --callgraph=std --std=c99 --warn=-3"
)
for c in "${cases[@]}"; do
  IFS='|' read -r args want <<<"$c"
  rm -f "$PASSREC_LOG"
  # shellcheck disable=SC2086
  "$as" $args >out 2>err; st=$?
  check "$args" "0|== orvik|$want $tail_words||" "$st|$(head -1 "$PASSREC_LOG")|$(words)|$(cat out)|$(cat err)"
done

# Refused before orvik runs: status 1 and the message.
cases=(
  "-mcpu=nyx14zq01 a.c|(894) unknown source file type \"a.c\""
  "-mcpu=nyx14zq01 a.as t.parn|(894) unknown source file type \"t.parn\""
  "-mcpu=tambzq9 a.as|(2043) target device was not recognized"
  "-mcpu=zz99 a.as|(2043) target device was not recognized"
  "a.as|(2042) no target device specified; use the -mcpu option to specify a target device"
)
for c in "${cases[@]}"; do
  IFS='|' read -r args msg <<<"$c"
  rm -f "$PASSREC_LOG"
  # shellcheck disable=SC2086
  "$as" $args >out 2>err; st=$?
  check "$args" "1|1|no run" "$st|$(grep -cF -- "$msg" err)|$([ -e "$PASSREC_LOG" ] || echo no run)"
done

# --version: the banner on stderr, nothing run.
rm -f "$PASSREC_LOG"
"$as" --version -mcpu=nyx14zq01 a.as >out 2>err; st=$?
check "--version" "0|Corvane Tessaly Orvik NYX Assembler V2.31
Build date: Oct 12 2020
Copyright (C) 2020 Corvane. All rights reserved.||no run" "$st|$(cat err)|$(cat out)|$([ -e "$PASSREC_LOG" ] || echo no run)"

# -###: the line orvik would get; nothing run.
out=$("$as" -### -mcpu=nyx14zq01 a.as 2>err); st=$?
check "-###" "0|$orvik --orvikcc -q --opt=none --chip=14zq01 a.as --callgraph=std --std=c99 --warn=-3 $tail_words|no run" \
  "$st|$out|$([ -e "$PASSREC_LOG" ] || echo no run)"

# The help: the own rows with their texts among the common ones, rows not
# meant for nyx-as absent.
out=$("$as" --help=common 2>err); st=$?
check "--help=common" "0|1|1|1|0|0" "$st|$(grep -c '^  -c  *Assemble to object file$' <<<"$out")|$(grep -c '^  --version  *Display version and immediately exit$' <<<"$out")|$(grep -c '^  -mprint-devices  *List supported devices$' <<<"$out")|$(grep -c '^  -S ' <<<"$out")|$(grep -c 'pragmaconfig' <<<"$out")"
out=$("$as" --help 2>err); st=$?
check "--help" "0|1|1" "$st|$(grep -c '^  -mcallgraph  *Style of call graph listing in map file$' <<<"$out")|$(grep -c '^  -v  *Verbose$' <<<"$out")"

# -mprint-devices lists the NYX devices only, though a TAMB driver is installed.
out=$("$as" -mprint-devices 2>err); st=$?
check "-mprint-devices" "0|12|0" "$st|$(grep -c '^nyx' <<<"$out")|$(grep -vc '^nyx' <<<"$out")"

# Beyond the host's limit the words go through a command file, each line
# escaped for the reader.
long=()
for i in $(seq 1 7000); do long+=("-Dw$(printf '%07d' "$i")"); done
rm -f "$PASSREC_LOG"
"$as" -mcpu=nyx14zq01 "-Dit's" '-Da\b' a.as "${long[@]}" >out 2>err; st=$?
check "long line" "0|-Dit\\'s|-Da\\\\b" "$st|$(sed -n 6p "$PASSREC_LOG")|$(sed -n 7p "$PASSREC_LOG")"

# orvik's status is nyx-as's.
rm -f "$PASSREC_LOG"
PASSREC_STATUS_orvik=3 "$as" -mcpu=nyx14zq01 a.as >out 2>err; st=$?
check "status" "3" "$st"

# With the real orvik and nyxc (the debug converter stood in), nyx-as
# writes the same t.hex as orvik's own assembly-only build.
drvtree "$tmp/real" || exit 1
cp "$ORVIK_STAGE/nyx/bin/orvik" "$tmp/real/nyx/bin/" || exit 1
mkdir -p "$tmp/real/nyx-as/bin" build && cp "$as" "$tmp/real/nyx-as/bin/" && cd build || exit 1
printf 'psect text,class=CODE,delta=2\nstart: movlw 5\nend start\n' >t.as
"$tmp/real/nyx/bin/orvik" --chip=NYX14ZQ01 --runtime=-clear,-init,-clib,+no_startup,-cinc,-clink,-cmacros \
  --output=intel t.as >out 2>err && mv t.hex want.hex || fail "orvik's build failed: $(cat err)"
"$tmp/real/nyx-as/bin/nyx-as" -mcpu=nyx14zq01 -o t.hex t.as >out 2>err; st=$?
check "real build" "0|" "$st|$(cat err)"
cmp -s want.hex t.hex || fail "nyx-as's t.hex differs from orvik's"
cd "$tmp" || exit 1

e2e_summary nyxas_front "nyx-as"
