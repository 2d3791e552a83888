#!/usr/bin/env bash
# cgnyx's reading of its inputs: ".lib" is intermediate code and ".lpp" a
# library; the pragma record's stackcall item and the items that are no
# pragma; the feature lines of summary mode; the Vorn dialect without the
# Vorn steps of the NYX18 build.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg14.bash"
e2e_scratch
libwrite="$ORVIK_STAGE/nyx/bin/libwrite"

# icode NAME RECORDS: a version-4.0 file of one source position and RECORDS.
icode() { printf 'Version 4.0 Mirabel Software Intermediate Code\n"1 t.c\n%b' "$2" >"$tmp/$1.parn"; }
# features NAME [OPTION...]: the target lines of the summary run on NAME.parn.
features() {
  local name=$1
  shift
  cg14_run "$name" NYX14ZQ01 -F "$@"
  grep -E '^any_(resetbits|eeprom_write|eeprom_read|stackcall)___' "$tmp/$name.as" | paste -sd'|'
}

# The stackcall record and the items outside the pragma letters: each case
# a run name, a bar, the records, a bar, the message numbers, a bar, the
# target lines (joined by bars).
while IFS=';' read -r name records nums want; do
  icode "$name" "$records"
  got=$(features "$name")
  check "$name" "$nums;$want" "$(msgnums "$tmp/$name.err");$got"
done <<'CASES'
none;;;any_resetbits___ 0|any_eeprom_write___ 0|any_eeprom_read___ 0
onoff;[p z stackcall=on ]\n[p z stackcall=off ]\n;;any_resetbits___ 0|any_eeprom_write___ 0|any_eeprom_read___ 0|any_stackcall___ 0
on;[p z stackcall=on ]\n;;any_resetbits___ 0|any_eeprom_write___ 0|any_eeprom_read___ 0|any_stackcall___ 1
errata;[p z errata=3 ]\n;;any_resetbits___ 0|any_eeprom_write___ 0|any_eeprom_read___ 0
CASES

# An item that is no pragma: 715 with its character, and the next item is
# still read (738 from "r").  A failed run writes no feature list.
while IFS=';' read -r name records nums; do
  icode "$name" "$records"
  cg14_run "$name" NYX14ZQ01 -F
  check "$name" "1|$nums" "$st|$(msgnums "$tmp/$name.err")"
done <<'CASES'
hash;[p # r 300 ]\n;715 738
letters;[p ^ _ ` h j q t ]\n;715 715 715 715 715 715 715
CASES
grep -qF '(715) bad pragma "#"' "$tmp/hash.err" || fail "715 text: $(cat "$tmp/hash.err")"

# The EEPROM routines count when a function of that name is called and not
# defined; a variable of the name counts for nothing.  A reset-cause bit
# counts when named.
while IFS='|' read -r name text want; do
  cg14_parn "$name" "$text" || continue
  check "$name" "$want" "$(features "$name")"
done <<'CASES'
eecall|unsigned char eeprom_read(unsigned char a);\nvoid main(void) { eeprom_read(1); }|any_resetbits___ 0|any_eeprom_write___ 0|any_eeprom_read___ 1
eedef|unsigned char eeprom_read(unsigned char a) { return a; }\nvoid main(void) { eeprom_read(1); }|any_resetbits___ 0|any_eeprom_write___ 0|any_eeprom_read___ 0
eewrite|void eeprom_write(unsigned char a, unsigned char v);\nvoid main(void) { eeprom_write(1, 2); }|any_resetbits___ 0|any_eeprom_write___ 1|any_eeprom_read___ 0
eevar|unsigned char eeprom_read;\nvoid main(void) { eeprom_read = 1; }|any_resetbits___ 0|any_eeprom_write___ 0|any_eeprom_read___ 0
reset|extern __bit __powerdown;\nunsigned char c;\nvoid main(void) { c = __powerdown; }|any_resetbits___ 1|any_eeprom_write___ 0|any_eeprom_read___ 0
CASES

# -M17 is NYX12COM here: no speed or space decision reads it.
cg14_run eecall NYX14ZQ01 -M17 -Og2
check "-M17 -Og2" "0|	subtitle \"Orvik C Compiler 2.31 Og9\"" "$st|$(head -1 "$tmp/eecall.as")"

# A ".lib" input is a module of intermediate code, a ".lpp" or ".a" one a
# library whose modules are read when the program needs them: the
# functions read; an input that cannot be opened is 140.
cg14_parn main 'void f1(void);\nvoid main(void) { f1(); }' || exit 1
cg14_parn m1 'void f1(void) {}' || exit 1
cp "$tmp/m1.parn" "$tmp/m.lib"
(cd "$tmp" && "$libwrite" m.lpp m1.parn:m1.parn:0:_f1) || fail "libwrite"
cp "$tmp/m.lpp" "$tmp/bad.lib"
cp "$tmp/m.lpp" "$tmp/m.a"
# Each case: the input beside main.parn, a bar, the status, a bar, the
# message numbers, a bar, the functions read.
while IFS='|' read -r input want nums funcs; do
  (cd "$tmp" && timeout 20 "$cg14" "${chip14[@]}" "--zeldebug=on,out:$input.log" "-A$input.as" main.parn "$input") \
    2>"$tmp/$input.err"
  check "$input" "$want|$nums|$funcs" "$?|$(msgnums "$tmp/$input.err")|$(sed -n '/^=== dump read ===$/,/^=== end ===$/p' \
    "$tmp/$input.log" | grep '^func ' | cut -d' ' -f2 | tr '\n' ' ')"
done <<'CASES'
m.lib|0||_main _f1 
m.lpp|0||_main _f1 
m.a|0||_main _f1 
bad.lib|1|718 714|_main 
none.lib|1|140|_main 
CASES
grep -qF "can't open intermediate file \"none.lib\"" "$tmp/none.lib.err" || fail "140 text: $(cat "$tmp/none.lib.err")"

# The Vorn dialect on these cores: a section item of a pragma record is no
# pragma (715, the run fails and writes nothing), and inline assembly gets
# no Vorn external references.
cg14_parn sec '#pragma udata buf=0x100\nunsigned char a[3];\n#pragma udata\nunsigned char cnt;\nvoid main(void) {\n  cnt = 5;\n}' \
  --cmode=vorn || exit 1
cg14_run sec NYX14ZQ01 --cmode=vorn
check "vorn section" "1|sec.c: 2: (715) bad pragma \"S\"|" "$st|$(head -1 "$tmp/sec.err")|$(ls "$tmp/sec.as" 2>/dev/null)"
cg14_parn vasm 'unsigned char cnt;\nvoid main(void) {\n  cnt = 5;\n  _asm\n    movwf cnt\n  _endasm\n}' --cmode=vorn || exit 1
cg14_run vasm NYX14ZQ01 --cmode=vorn
check "vorn inline assembly" "0||0" \
  "$st|$(cat "$tmp/vasm.err")|$(grep -c ';; Vorn inline assembly external references' "$tmp/vasm.as")"

e2e_summary cgnyx_reader "cgnyx reader and features"
