#!/usr/bin/env bash
# The description-file search of a scratch install tree (dat/ini, dat, the
# family files), register tables taken from alias devices, alias loops, and
# a tree without description files.
set -u
fails=0
fail() { echo "FAIL $*"; fails=$((fails + 1)); }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
tmp=$(cd -P "$tmp" && pwd)
v="$tmp/v2.31"
mkdir -p "$v/nyx/bin"
cp "$ORVIK_STAGE/nyx/bin/chipprobe" "$v/nyx/bin/"
cp -R "$ORVIK_FIXTURES/chip/tree/dat" "$v/nyx/dat"
probe="$v/nyx/bin/chipprobe"
dat="$v/nyx/dat"

# run NAME FLAGS...: sets out, err and rc.
run() {
  local name=$1
  shift
  out=$("$probe" "$@" "$name" 2>"$tmp/err"); rc=$?
  err=$(cat "$tmp/err")
}

# Search order: dat/ini, then dat, then the family file; the name's case does not count.
run nyx18pp; grep -qx "file: $dat/ini/nyx18pp.ini" <<<"$out" || fail "ini file"
run NYX18QQ; grep -qx "file: $dat/nyx18qq.ini" <<<"$out" || fail "dat file"
run 18base; grep -qx "file: $dat/nyxc-18.ini" <<<"$out" && grep -qx 'name: NYX18BASE' <<<"$out" || fail "family file 18"
run 16rr; grep -qx "file: $dat/nyxc.ini" <<<"$out" || fail "family file"

# The alias's registers, not the device's own; the unknown global key of the
# family file is reported once although the file is read twice.
run NYX18LBASE -f BASEREG -f OWNREG
grep -qx 'find BASEREG: sfr BASEREG F80 8' <<<"$out" && grep -qx 'find OWNREG: (none)' <<<"$out" || fail "alias table"
want="(1020) unknown attribute \"NOTAKEY\" in chipinfo file \"$dat/nyxc-18.ini\" at line 7 (warning)"
[ "$err" = "$want" ] && [ "$rc" = 0 ] || fail "alias table: status $rc, '$err'"

# Aliases that lead back to a device on the way end with a report, not a crash.
run NYX18LOOPA -r
want="(919) circular ALIAS (NYX18LOOPA -> NYX18LOOPB -> NYX18LOOPA) in chipinfo file \"$dat/nyxc-18.ini\" at line 21"
[ "$(tail -1 <<<"$err")" = "$want" ] && [ "$rc" = 1 ] || fail "alias loop: status $rc, '$err'"
run NYX18SELF -r
want="(919) circular ALIAS (NYX18SELF -> NYX18SELF) in chipinfo file \"$dat/nyxc-18.ini\" at line 27"
[ "$(tail -1 <<<"$err")" = "$want" ] && [ "$rc" = 1 ] || fail "self alias: status $rc, '$err'"

# No description file for the name at all.
rm "$dat"/*.ini
run nyx18zz
[ "$err" = "(2043) target device was not recognized" ] && [ "$rc" = 1 ] || fail "no file: status $rc, '$err'"

[ "$fails" = 0 ] && echo "description-file search checks pass"
exit $((fails > 0))
