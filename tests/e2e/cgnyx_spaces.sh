#!/usr/bin/env bash
# cgnyx's memory spaces seen from outside: where eeprom objects may go on
# a baseline and a mid-range device, the auto eeprom variable reported once,
# 1492 of the 32-bit floating-point libraries (C99 runs only, none in the
# -F pre-pass), and a description whose COMMON cannot hold the temporaries.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg14.bash"
e2e_scratch
# The qualifier keywords the driver gives the parser.
quals=(--cmode=mrb -QCu,0,const -QV,0,volatile -QE_,0,eeprom)

# icode NAME RECORDS: intermediate code of one source position and RECORDS.
icode() { printf 'Version 4.0 Mirabel Software Intermediate Code\n"1 t.c\n%b' "$2" >"$tmp/$1.parn"; }
icode autoee '[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n[v _e `Ec ~T0 @X0 1 a ]\n[e = _e -> 1 `c ]\n[e :UE 1 ]\n}\n'
cg14_parn globee 'eeprom char g = 5;\nvoid main(void){ g = 1; }' "${quals[@]}" || exit 1
cg14_parn dbl 'double d;\nvoid main(void){ d = 1.0; }' "${quals[@]}" || exit 1

# Each case: run name; input; device; options; status; message numbers; how
# often the text of 1492 (a message without a number) is printed.
while IFS=';' read -r name input dev opts st_want nums flt; do
  read -ra o <<<"$opts"
  cg14_run "$input" "$dev" "${o[@]}"
  got="$st;$(msgnums "$tmp/$input.err");$(grep -c 'using updated 32-bit floating-point libraries' "$tmp/$input.err")"
  check "$name" "$st_want;$nums;$flt" "$got" || cat "$tmp/$input.err"
done <<'CASES'
auto eeprom once;autoee;NYX14ZQ01;;1;1406;0
eeprom global on NYX14;globee;NYX14ZQ01;;0;;0
eeprom global on NYX12;globee;NYX12ZQ03;;1;1250;0
IEEE_DBL in C99;dbl;NYX14ZQ01;-MIEEE_DBL --std=c99;0;;1
IEEE_FLT in C99;dbl;NYX16ZQ01;-MIEEE_FLT --std=c99;0;;1
IEEE_DBL in the pre-pass;dbl;NYX14ZQ01;-MIEEE_DBL --std=c99 -F;0;;0
IEEE_DBL in C90;dbl;NYX14ZQ01;-MIEEE_DBL;0;;0
CASES

# COMMON of four bytes cannot hold the twelve of the reentrant model: the
# check ends the run before anything is written.
mapfile -t pms < <(sed 's/@COMMON=.*/@COMMON=070h-073h/' "$ORVIK_FIXTURES/cg14/nyx16zq01.pms")
(cd "$tmp" && timeout 20 "$cg14" -PNYX16ZQ01 "-C$cg14_ini" "${pms[@]}" --stack=reentrant -Asmall.as dbl.parn) \
  2>"$tmp/small.err"
check "small COMMON" "1;1503;no output" "$?;$(msgnums "$tmp/small.err");$([ -s "$tmp/small.as" ] && echo output || echo no output)"

e2e_summary cgnyx_spaces "cgnyx memory space"
