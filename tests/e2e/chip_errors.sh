#!/usr/bin/env bash
# Every failure of the description-file reader, the device decoding and the
# register table, each on a small fixture: the exact message line on stderr
# and the exit status.  Devices that load despite a warning or an error are
# checked too.
set -u
probe="$ORVIK_STAGE/nyx/bin/chipprobe"
cd "$ORVIK_FIXTURES/chip" || exit 1
fails=0

# expect STATUS FLAGS NAME FILE MESSAGE: the run's stderr is exactly MESSAGE.
expect() {
  local want_rc=$1 flags=$2 name=$3 file=$4 want=$5 got rc
  # shellcheck disable=SC2086
  got=$("$probe" $flags "$name" "$file" 2>&1 >/dev/null)
  rc=$?
  if [ "$got" != "$want" ] || [ "$rc" != "$want_rc" ]; then
    echo "FAIL $name in $file: status $rc (want $want_rc)"; echo "  want: $want"; echo "  got:  $got"
    fails=$((fails + 1))
  fi
}

b14=broken14.ini b18=broken18.ini reg=registers.ini
at() { printf 'in chipinfo file "%s" at line %s' "$1" "$2"; }

expect 1 "" x empty.ini '(920) empty chipinfo file'
expect 1 "" NOARCH noarch.ini "(1026) missing architecture $(at noarch.ini 3)"
expect 1 "" LATER emptyheader.ini "(1024) syntax error $(at emptyheader.ini 7)"
expect 1 "" NOARCHVALUE14 $b14 "(1024) syntax error $(at $b14 73)"
expect 1 "" BADARCH14 $b14 "(1025) unknown architecture $(at $b14 70)"
expect 1 "" NOSUCH $b14 "(922) chip \"NOSUCH\" not present in chipinfo file \"$b14\""
expect 1 "" ROM14 $b14 "(922) chip \"ROM14\" not present in chipinfo file \"$b14\""

# Known-key checks name the line where the reading of the device stopped.
expect 1 "" NOROM14 $b14 "(1015) missing \"ROMSIZE\" specification $(at $b14 19)"
expect 1 "" TWOROM14 $b14 "(1019) duplicate \"ROMSIZE\" specification $(at $b14 24)"
expect 1 "" THREEROM14 $b14 "(1018) illegal number of \"ROMSIZE\" specifications (3 found; 1 expected) $(at $b14 30)"
expect 1 "" EMPTYROM14 $b14 "(1016) missing argument to \"ROMSIZE\" specification $(at $b14 34)"
expect 1 "" LINEAR14 $b14 "(1017) extraneous argument to \"LINEARBASE\" specification $(at $b14 39)"
expect 1 "" TWOCOMMON14 $b14 "(1019) duplicate \"COMMON\" specification $(at $b14 45)"
expect 1 "" NOBITS18 $b18 "(1015) missing \"EEADRBITS\" specification $(at $b18 34)"

# Bad values name their own line.
expect 1 "" BADRANGE14 $b14 "(1022) syntax error reading \"COMMON\" range $(at $b14 58)"
expect 1 "" HALFRANGE14 $b14 "(1022) syntax error reading \"COMMON\" range $(at $b14 63)"
expect 1 "" BADNUM14 $b14 "(1021) syntax error reading \"ROMSIZE\" value $(at $b14 66)"

# Family decoding.
expect 1 "" TWOCONFIG14 $b14 "(919) Too many CONFIG ranges defined for chip TWOCONFIG14 $(at $b14 50)"
expect 1 "" BADFLASH14 $b14 "(919) Unknown FLASHTYPE for chip BADFLASH14 $(at $b14 55)"
expect 1 "" TWOCOMMON18 $b18 "(919) Too many COMMON RAM ranges defined for chip TWOCOMMON18 $(at $b18 20)"
expect 1 "" TWOSFRCOMMON18 $b18 "(919) Too many SFRCOMMON RAM ranges defined for chip TWOSFRCOMMON18 $(at $b18 24)"
expect 1 "" BADEW18 $b18 "(1016) missing arguments to \"FLASH_EW\" specification $(at $b18 29)"
expect 1 "" NOSRC18V $b18 "(1015) missing \"INTSRC\" specification $(at $b18 39)"
expect 1 "" SHORTSRC18V $b18 "(1016) missing argument(s) to \"INTSRC\" specification $(at $b18 45)"
expect 1 "" BADSTAT18V $b18 "(1016) missing argument(s) to \"INTSTAT\" specification $(at $b18 52)"
expect 1 "" SHORTIVT18V $b18 "(1016) missing argument(s) to \"IVTBASE\" specification $(at $b18 60)"
expect 1 "" NOBIT18V $b18 "(1016) missing argument to \"IVTENABLE\" specification $(at $b18 69)"
expect 1 "" NOCOMMA18V $b18 "(1016) missing argument(s) to \"IVTENABLE\" specification $(at $b18 76)"

# The register table is built on its first lookup (-r).
expect 1 -r NOSFR $reg "(1015) missing \"SFR\" specification $(at $reg 22)"
expect 1 -r NOSFRFLD $reg "(1015) missing \"SFRFLD\" specification $(at $reg 25)"
expect 1 -r SHORTSFR $reg "(1016) missing argument(s) to \"SFR\" specification $(at $reg 29)"
expect 1 -r BADSFRADDR $reg "(1021) syntax error reading \"SFR (CNT) address (G20)\" value $(at $reg 33)"
expect 1 -r BADSFRWIDTH $reg "(1021) syntax error reading \"SFR (CNT) bit-width (x)\" value $(at $reg 37)"
expect 1 -r SHORTFLD $reg "(1016) missing argument(s) to \"SFRFLD\" specification $(at $reg 41)"
expect 1 -r BADFLDPOS $reg "(1021) syntax error reading \"SFRFLD (ON) bit-position (z)\" value $(at $reg 45)"
expect 1 -r DUPFLD $reg "(919) invalid duplicate SFRFLD (ON) $(at $reg 50)"
expect 1 -r STRAYFLD $reg "(919) SFRFLD (ON) at address F23 outside every SFR for chip STRAYFLD $(at $reg 54)"
# An ALIAS value is never turned into a path that leaves the data directory.
expect 1 -r UNSAFEALIAS $reg "(922) chip \"../../x\" not present in chipinfo file \"$reg\""

# Loaded with a message: an unknown key warns and the device loads (status 0);
# a second ARCH is an error, the later one wins and the status is 1.
expect 0 "" GOOD14 $b14 "(1020) unknown attribute \"FOO\" in chipinfo file \"$b14\" at line 14 (warning)"
expect 1 "" DUPARCH14 $b14 "(816) duplicate ARCH specification $(at $b14 77)"
if ! "$probe" DUPARCH14 $b14 2>/dev/null | grep -qx 'arch: NYX14 8'; then
  echo "FAIL DUPARCH14: the second ARCH does not win"; fails=$((fails + 1))
fi
expect 0 "" GOOD18 $b18 ""

# Number keys past what their fields hold (or what the sizes derived from
# them need) are 919 naming the key; the largest values that fit load.
lim=limits.ini
for row in "BSR18|BSRBITS value 12|21" "ROMTOP18|ROMSIZE value 100000001|24" "PCBITS18|PCBITS value 20|27" \
           "EEBITS18|EEADRBITS value 40|31" "EEWRAP18|EEADRBITS value 1F|35" "BANKSEL14|BANKSELBITS value 8|57" \
           "BANKSELHUGE14|BANKSELBITS value 1F|68" "BIGLINEAR16|LINEARBASE value 100000000|92"; do
  IFS='|' read -r dev text line <<<"$row"
  expect 1 -d "$dev" $lim "(919) $text out of range for chip $dev $(at $lim "$line")"
done
expect 0 -d BSROK18 $lim ""
expect 0 -d BANKSELOK14 $lim ""
"$probe" -d BANKSELOK14 $lim | grep -qx 'banks: 128' || { echo "FAIL BANKSELOK14: 128 banks"; fails=$((fails + 1)); }
"$probe" BSROK18 $lim | grep -qx 'romTop: FFFFFFFF' || { echo "FAIL BSROK18: a 4 GB ROM"; fails=$((fails + 1)); }
# An address below the linear base is not a linear one and stays as it is.
"$probe" -a 10 LINEAR16 $lim | grep -q '^addr 10: .* linearToBanked=10 ' ||
  { echo "FAIL LINEAR16: 10 below the linear base"; fails=$((fails + 1)); }

# Answers that cannot be written are the write error the passes give.
if [ -w /dev/full ]; then
  for args in "GOOD18 $b18" "-l $ORVIK_STAGE/nyx/dat"; do
    # shellcheck disable=SC2086
    got=$("$probe" $args 2>&1 >/dev/full); rc=$?
    [ "$got" = '(413) write error on "stdout"' ] && [ "$rc" = 1 ] ||
      { echo "FAIL $args >/dev/full: status $rc, '$got'"; fails=$((fails + 1)); }
  done
fi

# The unreadable-file report, where permissions can be taken away.
if [ "$(id -u)" != 0 ]; then
  tmp=$(mktemp -d)
  trap 'chmod -R u+rwx "$tmp"; rm -rf "$tmp"' EXIT
  cp $b14 "$tmp/locked.ini" && chmod 000 "$tmp/locked.ini"
  expect 1 "" GOOD14 "$tmp/locked.ini" "(141) can't open chip info file \"$tmp/locked.ini\": Permission denied"
fi

[ "$fails" = 0 ] && echo "all chip error cases pass"
exit $((fails > 0))
