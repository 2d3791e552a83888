#!/usr/bin/env bash
# asnyx18's driver: the device options, the option messages that let the
# run go on, warnings counted as errors, the output name from the first
# input, the object's IDENT record, the relocations of an external bit
# number, and an output whose writes fail giving 804 and status 1.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
source "$(dirname "$0")/lib/asnyx18.bash"
cd "$tmp" || exit 1
printf 'psect text,class=CODE,reloc=2\nnop\n' >x.as
run() { "$asnyx18" --cfgdata=disabled "$@" >out 2>err; st=$?; }
ident() { "$records" "$1" | awk '$1 == "IDENT" { print $3; exit }'; }
hex() { printf '%s' "$1" | xxd -p | tr -d '\n'; }

run -mcpu=NYX18ZQT1 x.as
check "device: status" 0 "$st"
# Byte and word order, the device name, version 3.11.
check "device: IDENT" "0001020300014e595831385a51543100030b" "$(ident x.obj)"
run -mcpu=nyx18zqt1 -18J02 -mcpu=NYX18J02 x.as
check "second device: IDENT keeps the first" "$(hex NYX18ZQT1)" "$(ident x.obj | cut -c13-30)"
rm -f x.obj
run -18J02 x.as
check "device word: IDENT" "$(hex NYX18J02)" "$(ident x.obj | cut -c13-28)"
rm -f x.obj
run x.as
check "no device: status" 1 "$st"
check "no device: text" "(2042) no target device specified; use the -mcpu option to specify a target device" "$(cat err)"
[ -e x.obj ] && fail "no device: an object was written"

# Each case: options|status|messages; an object only without an error.
cases=(
  '-F0|0|'
  '-F10|1|835'
  '-T50|1|834'
  '--foo|1|168'
)
for c in "${cases[@]}"; do
  IFS='|' read -r opt want msgs <<<"$c"
  rm -f x.obj
  run -mcpu=NYX18ZQT1 "$opt" x.as
  check "$opt: status" "$want" "$st"
  check "$opt: messages" "$msgs" "$(msgnums err)"
  # An object exactly when the run succeeds.
  [ -e x.obj ] && [ "$want" = 1 ] && fail "$opt: an object after an error"
  [ -e x.obj ] || [ "$want" = 1 ] || fail "$opt: no object"
done

printf 'psect text,class=CODE,reloc=2\nmovlw 0x1FF\n' >w.as
run -mcpu=NYX18ZQT1 -W-9 w.as
check "warning: status" 0 "$st"
run -mcpu=NYX18ZQT1 -W-9! w.as
check "warning as error: status" 1 "$st"

printf 'psect text,class=CODE,reloc=2\nnop\n' >a.as
printf 'clrw\n' >b.as
rm -f ./*.obj
run -mcpu=NYX18ZQT1 a.as b.as
check "two inputs: status" 0 "$st"
check "two inputs: one object" "a.obj" "$(ls ./*.obj | sed 's|^\./||')"
check "two inputs: words" "F000 6AF3" "$(words18 a.obj)"

rm -f a.crf
run -mcpu=NYX18ZQT1 -C a.as
check "-C: status" 0 "$st"
[ -s a.crf ] || fail "-C: no cross-reference file"

run -mcpu=NYX18ZQT1 --udf=u.html a.as
check "--udf: status" 0 "$st"
grep -qF 'Assembler information for u.html' u.html || fail "--udf: title"
if command -v xmllint >/dev/null; then
  xmllint --html --noout u.html 2>xml.err || fail "--udf: xmllint: $(cat xml.err)"
fi

run --ver
check "--ver: status" 0 "$st"

# A bit number the linker completes: a 12-bit complex field and a range
# check keyed "bit number".
asm18 NYX18ZQT1 $'extrn n\nbsf 0x20,n'
check "external bit: status" 0 "$st"
rel=$("$records" t.obj | awk '$1 == "RELOC" { print $3; exit }')
case "$rel" in
  00003013$(hex 'bit number')00*) ;;
  *) fail "external bit: range check first: $rel" ;;
esac
case "$rel" in
  *0000fc*) ;;
  *) fail "external bit: no 12-bit complex entry: $rel" ;;
esac

# Writes that fail: 804, status 1.
run -mcpu=NYX18ZQT1 -O/dev/full x.as
check "/dev/full: status" 1 "$st"
check "/dev/full: message" "804" "$(msgnums err)"

e2e_summary asnyx18_main "asnyx18 driver"
