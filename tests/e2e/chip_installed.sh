#!/usr/bin/env bash
# The installed device set: listing every device, lookups by exact name,
# unique tail and alias, and the layout and queries the tools rely on.
set -u
probe="$ORVIK_STAGE/nyx/bin/chipprobe"
dat="$ORVIK_STAGE/nyx/dat"
fails=0
fail() { echo "FAIL $*"; fails=$((fails + 1)); }

# has DEVICE FLAGS LINE...: the probe's output of DEVICE holds each LINE.
has() {
  local dev=$1 flags=$2 out line
  shift 2
  # shellcheck disable=SC2086
  out=$("$probe" $flags "$dev" 2>&1) || { fail "$dev $flags: status $?"; echo "$out" | tail -3; return; }
  for line in "$@"; do
    grep -qxF -- "$line" <<<"$out" || fail "$dev $flags: no line '$line'"
  done
}

want_list='NYX18ZQ01 NYX18 make=CORVANE
NYX18LZQ01 NYX18 alias=NYX18ZQ01 make=CORVANE
NYX18J02 NYX18X make=CORVANE
NYX18ZQ03 NYX18V make=CORVANE
NYX18ZQ04 NYX18XV make=CORVANE
NYX18ZQT1 NYX18 make=test
NYX12ZQ01 NYX12 make=CORVANE
NYX12ZQ02 NYX12E make=CORVANE
NYX12ZQ03 NYX12IE make=CORVANE
NYX14ZQ01 NYX14 make=CORVANE
NYX16ZQ01 NYX14E make=CORVANE
NYX16ZQ02 NYX14EX make=CORVANE'
err=$(mktemp)
trap 'rm -f "$err"' EXIT
got=$("$probe" -l 2>"$err"); rc=$?
[ "$got" = "$want_list" ] || { fail "listing"; diff <(echo "$want_list") <(echo "$got"); }
[ "$rc" = 0 ] && [ ! -s "$err" ] || { fail "listing: status $rc, messages:"; cat "$err"; }

# Lookups: case ignored, the "nyx" prefix optional for the family file.
for name in NYX18ZQ01 nyx18zq01 18zq01 18ZQ01; do
  has "$name" "" "name: NYX18ZQ01" "file: $dat/nyxc-18.ini"
done
has 18lzq01 "" "name: NYX18LZQ01" "alias: NYX18ZQ01"
has 18j02 "" "name: NYX18J02"
has 12zq01 "" "name: NYX12ZQ01" "file: $dat/nyxc.ini"
has 16ZQ02 "" "name: NYX16ZQ02"
for name in zq01 nyx18zq99 ../nyxc 'nyx18zq01/x' nyx18zq01.ini; do
  case $name in nyx18*) file=nyxc-18.ini ;; *) file=nyxc.ini ;; esac
  got=$("$probe" "$name" 2>&1 >/dev/null); rc=$?
  want="(922) chip \"$name\" not present in chipinfo file \"$dat/$file\""
  [ "$got" = "$want" ] && [ "$rc" = 1 ] || fail "lookup $name: status $rc, '$got'"
done

# The alias device takes its register table from its alias.
a=$("$probe" -r NYX18LZQ01 | grep -E '^(sfr|field) ')
b=$("$probe" -r NYX18ZQ01 | grep -E '^(sfr|field) ')
[ -n "$a" ] && [ "$a" = "$b" ] || fail "NYX18LZQ01 does not share the table of NYX18ZQ01"

# Every NYX18 device names the 37 core registers at distinct addresses in its SFR common range.
core="TOSU TOSH TOSL STKPTR PCLATU PCLATH PCL TBLPTRU TBLPTRH TBLPTRL TABLAT PRODH PRODL INDF0 POSTINC0
      POSTDEC0 PREINC0 PLUSW0 FSR0H FSR0L WREG INDF1 POSTINC1 POSTDEC1 PREINC1 PLUSW1 FSR1H FSR1L BSR INDF2
      POSTINC2 POSTDEC2 PREINC2 PLUSW2 FSR2H FSR2L STATUS"
for dev in NYX18ZQ01 NYX18LZQ01 NYX18J02 NYX18ZQ03 NYX18ZQ04 NYX18ZQT1; do
  args=()
  for r in $core; do args+=(-f "${r,,}"); done
  out=$("$probe" "${args[@]}" "$dev")
  read -r lo hi < <(sed -n 's/^sfrcommon: \([0-9A-F]*\)-\([0-9A-F]*\)$/\1 \2/p' <<<"$out")
  addrs=$(grep '^find ' <<<"$out" | awk '$3 == "sfr" { print $5 }')
  [ "$(wc -l <<<"$addrs")" = 37 ] && [ "$(sort -u <<<"$addrs" | wc -l)" = 37 ] || fail "$dev: core registers"
  for x in $addrs; do
    (( 16#$x >= 16#$lo && 16#$x <= 16#$hi )) || fail "$dev: $x outside $lo-$hi"
  done
done

# The instruction forms with a fixed file-register operand act on the register
# their names say, on every installed NYX18 device: "mnemonic|opcode|register".
# An access-bank operand (bit 8 clear) of 60-FF lies in the SFR common bank.
fixed_forms="clrw|6AF3|WREG"
for dev in $("$probe" -l | awk '$2 ~ /^NYX18/ { print $1 }'); do
  table=$("$probe" -r "$dev")
  bank=$(sed -n 's/^sfrCommonBank: //p' <<<"$table")
  for form in $fixed_forms; do
    IFS='|' read -r mnem op reg <<<"$form"
    (( (16#$op & 0x100) == 0 && (16#$op & 0xFF) >= 0x60 )) || { fail "$mnem: not an access-bank SFR form"; continue; }
    addr=$(( 16#$bank * 256 + (16#$op & 0xFF) ))
    # Every register whose bytes cover the address.
    at=""
    while read -r kind name lo width _; do
      [ "$kind" = sfr ] && (( addr >= 16#$lo && addr < 16#$lo + width / 8 )) && at="$at${at:+ }$name"
    done <<<"$table"
    [ "$at" = "$reg" ] || fail "$dev: $mnem acts on $(printf %X "$addr") holding '$at', not $reg"
  done
done

# Core registers of NYX12/NYX14 devices where the start-up code expects them.
base='find INDF: sfr INDF 0 8|find PCL: sfr PCL 2 8|find STATUS: sfr STATUS 3 8|find FSR: sfr FSR 4 8'
emid='find INDF0: sfr INDF0 0 8|find INDF1: sfr INDF1 1 8|find PCL: sfr PCL 2 8|find STATUS: sfr STATUS 3 8
find FSR0L: sfr FSR0L 4 8 part-of=FSR0|find FSR0H: sfr FSR0H 5 8 part-of=FSR0|find FSR1L: sfr FSR1L 6 8 part-of=FSR1
find FSR1H: sfr FSR1H 7 8 part-of=FSR1|find BSR: sfr BSR 8 8|find WREG: sfr WREG 9 8|find PCLATH: sfr PCLATH A 8
find INTCON: sfr INTCON B 8'
for dev in NYX12ZQ01 NYX12ZQ02 NYX12ZQ03 NYX14ZQ01 NYX16ZQ01 NYX16ZQ02; do
  case $dev in
    NYX12*) lines=$base ;;
    NYX14*) lines="$base|find PCLATH: sfr PCLATH A 8" ;;
    *) lines=$(tr '\n' '|' <<<"$emid") ;;
  esac
  IFS='|' read -ra want <<<"$lines"
  args=()
  for l in "${want[@]}"; do args+=(-f "$(sed 's/^find \([A-Z0-9]*\):.*/\1/' <<<"$l")"); done
  has "$dev" "${args[*]}" "${want[@]}"
done

# Layout and queries.
has NYX18ZQ01 "" "romtop: FFFF" "stackdepth: 31" "errata: 4000" "eeprom: F00000-F000FF" "debugger_ram: EF4-EFF" \
    "flash_erase: 40" "flash_write: 20" "intVectorBase: 8" "maxIntSrc: FFFFFFFF" "supportsIVT: 0"
has NYX18ZQ01 -d "romtop: FFFF" "romTop: FFFF" "ramsize: 1000" "eepromSize: 100" \
    "gprbanks: 60-FF 100-1FF 200-2FF 300-3FF 400-4FF 500-5FF 600-6FF 700-7FF 800-8FF 900-9FF A00-AFF B00-BFF C00-CFF D00-DFF E00-EFF"
has NYX18J02 -d "romTop: 1FFFFF" "hasExtMem: 1" "nameHasJ: 1" "useridmem: 200000-20000F" "stackdepth: 31"
has NYX18ZQ03 "-a F7B -i 31 -i 2" "supportsIVT: 1" "ivtBaseDefault: 8" "intVectorBase: 8" "maxIntSrc: 23" \
    "intsrc: 31 TMR0 Timer 0 overflow" "intsrc: 35 TMR1 <n/a>" "intstat: F7A 1 0" "ivtenable: MVECEN 1" \
    "intsrc 31: has=1 name=TMR0" "intsrc 2: has=0 name=(none)" \
    "addr F7B: inEeprom=0 inIdLocs=0 inConfigRange=0 inCommon=0 inSfrCommon=1 inFirstSfrCommon=1 inAccessRam=1"
has NYX18ZQ04 "-d -a 1D10" "romtop: 1FFFF" "ivtbase: 1D10=8 1D11=0 1D12=0" "ramsize: 2000" "sfrCommonBank: 1F" \
    "addr 1D10: inEeprom=0 inIdLocs=0 inConfigRange=0 inCommon=0 inSfrCommon=0 inFirstSfrCommon=0 inAccessRam=0"
has NYX18ZQT1 "" "test: 1" "make: test"
has NYX12ZQ01 -d "romsize: 200" "romTop: 1FF" "stackdepth: 2" "oschow: 1" "intVectorBase: 0" "hasInterrupts: 0" \
    "rambank_list: 7-1F" "hasCommon: 0"
has NYX12ZQ02 -d "rambank_list: 10-1F 30-3F" "common_list: C-F" "bankSelectMask: 1" "intVectorBase: 0"
has NYX12ZQ03 -d "rambank_list: 10-1F 30-3F 50-5F 70-7F" "common_list: C-F" "intVectorBase: 4" "hasInterrupts: 1"
has NYX14ZQ01 "-d -a 2150 -b 2" "arch: NYX14 8" "stackdepth: 8" "banks: 4" "rambank_list: 20-7F A0-FF 120-17F 1A0-1FF" \
    "common_list: 70-7F F0-FF 170-17F 1F0-1FF" "eeprom: 2100-21FF" "commonTop: 1FF" "bankSelectMask: 0" \
    "flashtype: 0" "eepromint: 1" "intVectorBase: 4" "bank 2: bankLo=120 bankGprTop=16F bankBase=100"
has NYX16ZQ01 "-d -a 2050 -a A0 -L 2040,20" "banks: 32" "bankSelectMask: 1F" "bankGprSize: 50" "bank0Lo: 20" \
    "stackdepth: 16" "flash_write: 20" "flash_erase: 20" "linear 2040,20: 60-6F A0-AF"
"$probe" -d -a 2050 -a A0 NYX16ZQ01 | grep -q '^addr 2050: .* linearToBanked=A0 ' || fail "NYX16ZQ01: 2050 maps to A0"
"$probe" -d -a A0 NYX16ZQ01 | grep -q '^addr A0: .* bankedToLinear=2050$' || fail "NYX16ZQ01: A0 maps to 2050"
has NYX16ZQ02 -d "banks: 64" "bankSelectMask: 3F" "eeprom: F000-F0FF" "eepromint: 2" "flash_erase: 20"

[ "$fails" = 0 ] && echo "installed device set checks pass"
exit $((fails > 0))
