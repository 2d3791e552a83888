#!/usr/bin/env bash
# nyxc's runtime start-up module on the three core families: full builds of
# an assembly program through the real assembler, both links, romgen and
# mergix; each kept final module against a golden file from its processor
# line to the jump into the C runtime, the final link's reset-vector
# placement and stack range, the image's first words, runs on the
# NYX12/NYX14 simulator, and the module that cannot be written, does not
# assemble or is not kept.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/drvtree.bash"
e2e_scratch
cd "$tmp" || exit 1
bin="$ORVIK_STAGE/nyx/bin"
for p in nyxc asnyx linkra romgen mergix; do
  [ -x "$bin/$p" ] || { echo "SKIP: $p is not staged"; exit 0; }
done
command -v srec_info >/dev/null || { echo "SKIP: srecord is not installed"; exit 0; }
nyxc="$bin/nyxc"
golden="$ORVIK_FIXTURES/nyxc_startup"

# The code generator's output in small: the function-parameter psect of the
# call graph, and _main as the C runtime's entry, which stores 5 in the
# register at 6 (GPIO on NYX12ZQ01, PORTB on NYX14ZQ01) and sleeps.
prog='	psect	cstack,class=BANK0,space=1,noexec
	global	__Lcstack
	FNCONF	cstack,??,?
	psect	text,class=CODE,delta=2
	global	_main,start_initialization
start_initialization:
_main:
	movlw	5
	movwf	6
	sleep
'
printf '%s' "$prog" >t.as
printf '%s\tpsect\tintentry,class=ENTRY,delta=2\n\tretfie\n' "$prog" >isr.as

# build DIR ARGS...: a kept-module build in DIR of its own; the messages and
# -V lines in DIR/out, the status in $st.
build() {
  local d=$1
  shift
  rm -rf "$d" && mkdir "$d"
  (cd "$d" && "$nyxc" -Q -V --output=intel --summary=none --runtime=+keep "$@") >"$d/out" 2>&1
  st=$?
}
# The arguments of the Nth linkra run of DIR's build, one a line.
linkWords() { grep "/nyx/bin/linkra @" "$1/out" | sed -n "${2}p" | sed -E 's/^[^[]*\[ (.*) \]$/\1/' | tr ' ' '\n'; }
# The body of a module: its processor line to its ljmp start_initialization line.
body() { sed -n '/^\tprocessor\t/,/^\tljmp start_initialization/p' "$1"; }

# ---- Each build: golden | chip | input | further options | messages.
# NYX12ZQ03's calibration word is no instruction (1491 for osccal); the
# reset-bits byte of NYX14ZQ01 is reserved RAM, which brings the debugger's
# NOP to the reset vector.
cases=(
  "nyx12zq01|NYX12ZQ01|t|"
  "nyx12zq03|NYX12ZQ03|isr||1491"
  "nyx14zq01|NYX14ZQ01|t|--runtime=+download,+resetbits"
  "nyx16zq01|NYX16ZQ01|t|--stack=software"
)
for c in "${cases[@]}"; do
  IFS='|' read -r g chip input opts want <<<"$c"
  # shellcheck disable=SC2086
  build "$g" --chip="$chip" $opts "../$input.as"
  check "$g: status" 0 "$st" || { cat "$g/out"; continue; }
  check "$g: messages" "$want" "$(msgnums "$g/out")"
  check "$g: links" 2 "$(grep -c '/nyx/bin/linkra @' "$g/out")"
  srec_info "$g/$input.hex" -Intel >/dev/null 2>&1 || fail "$g: srec_info rejects $input.hex"
  diff <(body "$g/$input.startup.as") "$golden/$g.golden" >"$g/diff" || { fail "$g: module"; cat "$g/diff"; }
done

# The writers' other texts assemble and link as well: devices of their own
# with a calibration RETLW (mid-range) and an OSCCON register (enhanced).
dfp="$tmp/dfp"
mkdir -p "$dfp/nyx/dat/cfgdata"
printf '%s\n' ARCH=NYX14 '[OSCFIX]' MAKE=CORVANE PROCID=14F4 ROMSIZE=800 PCBITS=B PAGESIZE=800 BANKS=4 BANKSELBITS=2 \
  BANKSIZE=80 RAMBANK=20-7F COMMON=70-7F OSCCAL=8F OSCHOW=RETLW STACKDEPTH=8 '[CLKFIX]' ARCH=NYX14E MAKE=CORVANE \
  PROCID=16F2 ROMSIZE=4000 PCBITS=E PAGESIZE=800 BANKS=20 BANKSELBITS=5 BANKSIZE=80 RAMBANK=20-6F COMMON=70-7F \
  LINEARBASE=2000 OSCCON=99 STACKDEPTH=10 >"$dfp/nyx/dat/nyxc.ini"
cp "$ORVIK_STAGE/nyx/dat/cfgdata/nyx14zq01.cfgdata" "$dfp/nyx/dat/cfgdata/oscfix.cfgdata"
cp "$ORVIK_STAGE/nyx/dat/cfgdata/nyx16zq01.cfgdata" "$dfp/nyx/dat/cfgdata/clkfix.cfgdata"
# Each: name | options | a line the module holds
more=(
  "retlw|--dfp=$dfp --chip=OSCFIX --runtime=+oscval:2A|	fcall	___osccal_val"
  "clocksw|--dfp=$dfp --chip=CLKFIX --runtime=+flp --errata=+clocksw|	bsf	(OSCCON)&07Fh,6"
  "movlb|--chip=NYX12ZQ02 --runtime=+resetbits --debugger=pylon2|	movlb	0		;select bank 0"
  "words|--chip=NYX14ZQ01 --pragmaconfig=driver --runtime=+config --checksum=0-7FD@7FE --serial=1234@3FE|	psect	config"
)
for c in "${more[@]}"; do
  IFS='|' read -r d opts line <<<"$c"
  # shellcheck disable=SC2086
  build "$d" $opts ../t.as
  check "$d: status" 0 "$st" || cat "$d/out"
  grep -qxF -- "$line" "$d/t.startup.as" || fail "$d: no \"$line\""
done

# NYX12ZQ01: reset_wrap at word 0 holds clrf FSR and movwf 5, the
# calibration word at 1FFh is left for the programmer's value.
check "NYX12ZQ01 final link" -preset_vec=01ffh,reset_wrap=0h,init,end_init,cinit,clrtext \
  "$(linkWords nyx12zq01 2 | grep -- '^-preset_vec=')"
check "NYX12ZQ01 first words" "00000000: 64 00 25 00 #d.%." \
  "$(srec_cat nyx12zq01/t.hex -Intel -crop 0 4 -o - -HEX_Dump | tr -s ' ')"
check "NYX12ZQ01 calibration word" "" "$(srec_cat nyx12zq01/t.hex -Intel -crop 0x3FE 0x400 -o - -HEX_Dump)"

# The user's calibration value, an assembly-only build's too, is the
# reset vector's movlw; a text that is no hexadecimal number is refused.
build oscval --chip=NYX12ZQ01 --runtime=+oscval:3C ../t.as
check "oscval: status" 0 "$st"
check "oscval: movlw 3Ch at 1FFh" "00000000: 3C 0C #<." \
  "$(srec_cat oscval/t.hex -Intel -crop 0x3FE 0x400 -offset -0x3FE -o - -HEX_Dump | tr -s ' ')"
build oscbad --chip=NYX12ZQ01 --runtime=+oscval:3Cx ../t.as
check "oscval 3Cx: status and message" "1|1236" "$st|$(msgnums oscbad/out)"

# NYX12ZQ03 with an interrupt entry: the prelink saw none, the final link
# places intentry 4 words above the code start.
check "NYX12ZQ03 links" "-preset_vec=07ffh,reset_wrap=0h,intentry,init,end_init,cinit,clrtext|-preset_vec=07ffh,reset_wrap=0h,intentry=04h,init,end_init,cinit,clrtext" \
  "$(linkWords nyx12zq03 1 | grep -- '^-preset_vec=')|$(linkWords nyx12zq03 2 | grep -- '^-preset_vec=')"

# NYX14ZQ01: the reset-bits byte is BANK0's lowest free address.
check "NYX14ZQ01 reset-bits macro" "#define __RESETBITS_ADDR 32" \
  "$("$nyxc" -Q --chip=NYX14ZQ01 --runtime=+resetbits --info=defvals | grep -w __RESETBITS_ADDR)"

# NYX16ZQ01: the module names the range the final link gave STACK.
range=$(linkWords nyx16zq01 2 | sed -n 's/^-ASTACK=\(.*\)$/\1/p')
check "NYX16ZQ01 stack range" "02000h-029FFh" "$range"
grep -q "^;Stack space: $range (" nyx16zq01/t.startup.as || fail "NYX16ZQ01: the module's stack range is not the link's"

# ---- Runs from the reset vector to _main on the simulator
if [ -x "$bin/nyx14sim" ]; then
  for c in "nyx12zq01|NYX12ZQ01|GPIO" "nyx14zq01|NYX14ZQ01|PORTB"; do
    IFS='|' read -r d chip reg <<<"$c"
    out=$("$bin/nyx14sim" -mcpu="$chip" --hex="$d/t.hex" --sym="$d/t.sym" --out="$reg" 2>&1 </dev/null)
    check "$chip run" "0|$reg 0x05|stop sleep" "$?|$(sed 's/ @[0-9]*$//; s/ pc=.*//' <<<"$out" | paste -sd'|')"
  done
fi

# ---- A module not kept leaves nothing; one that cannot be written is
# fatal 141; one that does not assemble ends the run with status 1 and
# leaves neither the module nor an image.
mkdir plain plain/tmp
(cd plain && TMPDIR="$tmp/plain/tmp" "$nyxc" -Q --chip=NYX14ZQ01 --output=intel --summary=none --runtime=-keep ../t.as) \
  >plain/out 2>&1
check "module not kept: status" 0 "$?"
check "module not kept: files" "t.hex t.hxl t.qdb t.sym|" "$(cd plain && echo *.*)|$(ls plain/tmp)"

# A directory where the kept module's file would go.
mkdir -p od/t.startup.as
build unwritable --chip=NYX14ZQ01 --objdir="$tmp/od" ../t.as
check "module not written: status and message" "1|141" "$st|$(msgnums unwritable/out | tr ' ' '\n' | grep -m1 -x 141)"

drvtree "$tmp/tree" asnyx
"$bin/asnyx" -mcpu=NYX14ZQ01 -Ot.obj t.as || fail "asnyx t.as"
mkdir bad bad/tmp
(cd bad && TMPDIR="$tmp/bad/tmp" PASSREC_STATUS_asnyx=1 "$drvtree_nyxc" -Q --chip=NYX14ZQ01 --output=intel ../t.obj) >bad/out 2>&1
check "module not assembled: status" 1 "$?"
check "module not assembled: files" "|" "$(cd bad && ls -I out -I tmp)|$(ls bad/tmp)"

e2e_summary nyxc_startup "start-up module"
