#!/usr/bin/env bash
# cgnyx's psects seen from outside: the string-table header by device and
# by the size of the strings (the small-constant model or the constant-data
# psect), and the reservations of fixed-address, bit and eeprom objects;
# the oversized constant of a baseline device fails with no output file.
# The headers are assembled by asnyx (on the real devices); until the program end
# exists, a stub gives the temporaries (the function's label is cgnyx's own).
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg14.bash"
asnyx="$ORVIK_STAGE/nyx/bin/asnyx"
e2e_scratch
quals=(--cmode=mrb -QCu,0,const -QV,0,volatile -QE_,0,eeprom -QB,0,bit)
testini="$ORVIK_FIXTURES/cg14/nyx12zq6t.ini"

# str N: a string literal of N bytes with its terminator.
str() { printf 'const char *p = "%s";\\nvoid main(void){ }' "$(head -c $(($1 - 1)) /dev/zero | tr '\0' 'a')"; }
cg14_parn s15 "$(str 15)" "${quals[@]}" || exit 1
cg14_parn s40 "$(str 40)" "${quals[@]}" || exit 1
cg14_parn s60 "$(str 60)" "${quals[@]}" || exit 1
cg14_parn absx 'unsigned char x @ 0x20;\nvoid main(void){ x = 1; }' "${quals[@]}" || exit 1
cg14_parn absb 'bit b @ 0x101;\nvoid main(void){ b = 1; }' "${quals[@]}" || exit 1
cg14_parn big 'const unsigned char big[256] = {1};\nvoid main(void){ }' "${quals[@]}" || exit 1
cg14_parn ee 'eeprom unsigned char e[2];\nvoid main(void){ e[0] = 1; }' "${quals[@]}" || exit 1

# run NAME INPUT DEVICE: cgnyx on INPUT.parn into NAME.as (a test device's
# description from the fixture file); the status in $st.
run() {
  local name=$1 input=$2 dev=$3
  cg14_chip "$dev" || { st=99; return; }
  [ "$dev" = NYX12ZQ2T ] && chip14[1]="-C$testini"
  (cd "$tmp" && timeout 20 "$cg14" "${chip14[@]}" "-A$name.as" "$input.parn") 2>"$tmp/$name.err"
  st=$?
}

# assembled NAME DEVICE: "assembled" when asnyx takes NAME.as with the stub
# and says nothing, else its messages.
assembled() {
  printf '%s\n' 'psect stubtext,class=CODE,delta=2' 'global _main' 'btemp equ 0Ah' >"$tmp/$1.stub"
  cat "$tmp/$1.as" "$tmp/$1.stub" >"$tmp/$1.full.as"
  local dev=$2 out
  out=$(cd "$tmp" && timeout 20 "$asnyx" -mcpu="$dev" --cfgdata=disabled "-C$cg14_ini" -O"$1.obj" "$1.full.as" 2>&1)
  [ -z "$out" ] && echo assembled || echo "$out"
}

# The string table: each case's status, whether the header is there, the
# texts some line must hold and those no line may hold (| separates them;
# a text after = is a whole line).
while IFS=';' read -r name input dev header has hasnot; do
  run "$input" "$input" "$dev"
  got="$st;$(grep -c '^__stringtab:$' "$tmp/$input.as")"
  check "$name status and header" "0;$header" "$got" || cat "$tmp/$name.err"
  IFS='|' read -ra want <<<"$has"
  holds() { if [ "${1#=}" != "$1" ]; then grep -qxF -- "$(printf '%b' "${1#=}")" "$2"; else grep -qF -- "$(printf '%b' "$1")" "$2"; fi; }
  for w in "${want[@]}"; do holds "$w" "$tmp/$input.as" || fail "$name: no line '$w'"; done
  IFS='|' read -ra nots <<<"$hasnot"
  for w in "${nots[@]}"; do ! holds "$w" "$tmp/$input.as" || fail "$name: line '$w'"; done
  # The test device has no assembler include file.
  [ "$header" = 0 ] || [ "$dev" = NYX12ZQ2T ] || check "$name assembles" assembled "$(assembled "$input" "$dev")"
done <<'CASES'
one bank;s15;NYX12ZQ01;1;\tString table - string pointers are 1 byte each|\tandlw 31|=\tretlw\t0|psect\tstrings;stringtext
two banks small;s40;NYX12ZQ2T;1;\tandlw 63|=\tretlw\t0;stringtext
two banks large;s60;NYX12ZQ2T;1;\tandlw 63|__stringbase:|=\tretlw\tSTR_1;=\tretlw\t0
nyx14;s15;NYX14ZQ01;1;stringcode:stringdir:;andlw
nyx16;s15;NYX16ZQ01;0;;stringtab
CASES
# 60 bytes leave the small model: the table has no first entry, and the
# strings' bytes go to the constant-data psect (its directive: the unit
# table), which the header leaves pending.  The pointer's initial value,
# the string's label, is a retlw of the initialised data.

# Fixed-address and eeprom objects.
run absx absx NYX14ZQ01
check "absolute byte" $'0;\tDABS\t1,32,1,_x;' "$st;$(grep -A1 'DABS' "$tmp/absx.as");$(grep -c '^_x:' "$tmp/absx.as" | sed 's/^0$//')"
run absb absb NYX14ZQ01
check "absolute bit" $'0;\tDABS\t1,257,0,_b\n\tDABS\t1,32,1\t;_b' "$st;$(grep 'DABS' "$tmp/absb.as")"
run ee ee NYX14ZQ01
check "eeprom object" $'0;psect\tbssEEDATA,class=EEDATA,space=3,delta=2,noexec\nglobal __pbssEEDATA\n__pbssEEDATA:\n_e:\n\tdb 0h\n\tdb 0h' \
  "$st;$(grep -B3 -A2 '^_e:' "$tmp/ee.as")"
run big big NYX12ZQ03
check "constant too big" "1;1391;no output" \
  "$st;$(msgnums "$tmp/big.err");$([ -e "$tmp/big.as" ] && echo output || echo no output)"
grep -qF '(1391) constant object size of 256 exceeds the maximum of 255 for this chip' "$tmp/big.err" || fail "1391 text"

e2e_summary cgnyx_psects "cgnyx psect"
