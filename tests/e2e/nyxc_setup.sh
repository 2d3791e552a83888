#!/usr/bin/env bash
# nyxc's set-up after the options and its predefined macros: the messages of
# settings a device cannot have (the build goes on, or stops with 1515 before
# any pass with nothing written), the debugger macro, the macros --info lists
# for the devices, and the macro words preq and the C99 front end get.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/drvtree.bash"
e2e_scratch
cd "$tmp" || exit 1
drvtree "$tmp/tree"
nyxc=$drvtree_nyxc
printf 'void main(void) {}\n' >t.c

# Each case: name | arguments | status | message numbers | a text the output
# holds | how often it holds it.  The first stage (--pass1) runs preq and parn
# with the settings the warnings left; 1515 stops before any pass.
flp='function-level profiling is not available for the selected chip'
cases=(
  "localized on a baseline core|-C --chip=NYX12ZQ01 --opt=local|1|1515|enabling localized optimizations for this device is not permitted|1"
  "software stack on a mid-range core|--pass1 --chip=NYX14ZQ01 --stack=software|0|1463|using compiled stack for data|1"
  "hybrid stack on a mid-range core|--pass1 --chip=NYX14ZQ01 --stack=hybrid|0|||0"
  "calibration word|--pass1 --chip=NYX12ZQ03|0|1491|runtime sub-option \"osccal\" is not available for this device|1"
  "calibration word and oscval|--pass1 --chip=NYX12ZQ03 --runtime=+oscval:20|0|1491 1491|runtime sub-option \"oscval\" is not available for this device|1"
  "ramtest|--pass1 --chip=NYX14ZQ01 --runtime=+ramtest|0|1420|(1420) ignoring suboption \"ramtest\"|1"
  "profiling off the enhanced core|--pass1 --chip=NYX14ZQ01 --runtime=+flp|0||$flp|1"
  "profiling off the enhanced core, two sources|--pass1 --chip=NYX14ZQ01 --runtime=+flp t.c|0||$flp|1"
  "profiling and a software stack|--pass1 --chip=NYX16ZQ01 --runtime=+flp --stack=software|0|0|Function-level profiling not supported in reentrant functions|1"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name args want nums text count <<<"$c"
  rm -rf run && mkdir run run/tmp && cp t.c run/ && cp t.c run/u.c
  read -ra words <<<"$args"
  out=$(cd run && TMPDIR="$tmp/run/tmp" "$nyxc" "${words[@]}" u.c 2>&1)
  st=$?
  check "$name: status and messages" "$want|$nums" "$st|$(msgnums <<<"$out")" || echo "$out"
  [ -z "$text" ] || check "$name: \"$text\" given" "$count" "$(grep -cF -- "$text" <<<"$out")"
  [ "$want" = 1 ] && check "$name: nothing written" "t.c tmp u.c|" "$(cd run && ls | paste -sd' ')|$(ls run/tmp)"
done
# 1491 names oscval first, then osccal.
out=$("$nyxc" -Q --pass1 --chip=NYX12ZQ03 --runtime=+oscval:20 t.c 2>&1)
check "1491 in order" "oscval osccal" "$(sed -nE 's/.*\(1491\) runtime sub-option "([a-z]+)".*/\1/p' <<<"$out" | paste -sd' ')"

# The macros --info=defvals lists for a device: "NAME VALUE", one a line.
defvals() { "$nyxc" -Q -C "$@" --info=defvals 2>&1 | sed -nE 's/^#define ([^ ]+) ?(.*)$/\1 \2/p'; }
has() { grep -qxF -- "$2" <<<"$1" || fail "$3: no \"$2\""; }
hasnt() { ! grep -qE -- "^$2( |$)" <<<"$1" || fail "$3: \"$2\" is defined"; }

out=$(defvals --chip=NYX16ZQ01 --debugger=frostline)
has "$out" "__Tessaly_FROSTLINE__ 1" frostline
out=$(defvals --chip=NYX12ZQ03)
has "$out" "_NYX12IE " NYX12ZQ03
has "$out" "_NYX12 " NYX12ZQ03
hasnt "$out" _NYX12E NYX12ZQ03
out=$(defvals --chip=NYX14ZQ01)
for m in "_NYX14 " "_BANKBITS_ 2" "_BANKCOUNT_ 4" "_COMMON_ 1" "_COMMON_ADDR_ 112" "_COMMON_SIZE_ 16" "_ROMSIZE 8192" \
  "_EEPROMSIZE 256" "EEPROM_SIZE 256" "__DATABANK 0" "__FLASHTYPE 0" "_EEPROM_INT 1" "_EEREG_INT 1" \
  "__SIZEOF_FLOAT__ 3" "__SIZEOF_LONG_LONG__ 4" "__NYXC__ " "__NYX14ZQ01__ " "_NYX14ZQ01 "; do
  has "$out" "$m" NYX14ZQ01
done
hasnt "$out" _HAS_OSCVAL_ NYX14ZQ01
hasnt "$out" _PROGMEM_ NYX14ZQ01
has "$(defvals --chip=NYX14ZQ01 --opt=s)" "_PROGMEM_ 0" "NYX14ZQ01 --opt=s"
out=$(defvals --chip=NYX14ZQ01 --runtime=-cmacros)
for m in __NYXC__ __SIZEOF_CHAR__ __SIZEOF_LONG_LONG__ _EEREG_INT; do hasnt "$out" "$m" "-cmacros"; done
for m in "_NYX14 " "_ROMSIZE 8192" "_BANKCOUNT_ 4"; do has "$out" "$m" "-cmacros"; done
# --info=defines lists the same names.
check "defines and defvals" "$(defvals --chip=NYX14ZQ01 | cut -d' ' -f1)" \
  "$("$nyxc" -Q -C --chip=NYX14ZQ01 --info=defines 2>&1 | sed -nE 's/^#define ([^ ]+).*/\1/p')"

# The words of the front ends' command files (-V names them).
cmdfile() { grep -o "/nyx/bin/$1 @[^ ]*" | head -n 1 | cut -d@ -f2; }
words() {
  local out f
  out=$("$nyxc" -Q --chip=NYX14ZQ01 -V --nodel "$@" t.c 2>&1)
  f=$(cmdfile "$pass" <<<"$out")
  [ -n "$f" ] && cat "$f" && rm -rf "$(dirname "$f")"
}
legacy="$tmp/tree/nyx/include/legacy"
pass=preq
out=$(words --pre)
for w in -SP2,2,2,2,2,2,2,2 -S1,2,2,3,4,3,3 -D_NYX14 "-I$legacy"; do has "$out" "$w" "preq"; done
hasnt "$out" --cmode=qcl preq
has "$(words --pre --ccmode=qcl)" --cmode=qcl "preq under qcl"
pass=clang
out=$(words --pass1 --std=c99)
has "$out" "-isystem$legacy" "C99 front end"
hasnt "$out" -SP2 "C99 front end"
check "C99 front end: sizes undefined first" \
  "-U__SIZEOF_CHAR__ -U__SIZEOF_SHORT__ -U__SIZEOF_INT__ -U__SIZEOF_SHORT_LONG__ -U__SIZEOF__INT24__ -U__SIZEOF___INT24__ -U__SIZEOF_LONG__ -U__SIZEOF_LONG_LONG__ -U__SIZEOF_FLOAT__ -U__SIZEOF_DOUBLE__ -U__SIZEOF_LONG_DOUBLE__ -D__SIZEOF_CHAR__=1" \
  "$(grep -E -- '^-(U__SIZEOF|D__SIZEOF_CHAR__)' <<<"$out" | paste -sd' ')"
hasnt "$(words --pass1 --std=c99 --ccmode=qcl)" --cmode=qcl "C99 front end under qcl"
e2e_summary nyxc_setup "nyxc set-up"
