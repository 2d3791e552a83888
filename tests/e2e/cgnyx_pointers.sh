#!/usr/bin/env bash
# cgnyx's pointer sizes and checks seen from outside: the size each pointer
# gets in the output's pointer list from the places of its targets (banks
# of a pair, common memory, program memory, functions) by device, an
# eeprom pointer that may reach RAM (1402, fatal) and a __ram pointer
# given a constant's address (1513); an initial address with an offset has
# no row yet (712).
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg14.bash"
e2e_scratch
quals=(--cmode=mrb -QCu,0,const -QV,0,volatile -QE_,0,eeprom -QP_s,0,bank0 -QX_s,0,bank1 -QY_s,0,bank2
  -QZ_s,0,bank3 -QMu,0,__ram)
objects='bank0 unsigned char z; bank1 unsigned char y; bank2 unsigned char a; bank3 unsigned char b;\nunsigned char c;\nconst unsigned char t[] = {1, 2};\nvoid f(void) { }\n'
cg14_parn ptrs "$objects"'unsigned char *p23[] = {&a, &b};\nunsigned char *p23c[] = {&a, &b, &c};\nunsigned char *p0c[] = {&z, &c};\nconst unsigned char *mix[] = {t, &c};\nunsigned char *all[] = {&z, &y, &a, &b};\nvoid (*fp)(void) = f;\nvoid main(void){ }' \
  "${quals[@]}" || exit 1

# size DEVICE POINTER: the size(N) the pointer list gives the pointer.
sizes() { sed -En 's/^;!    ([a-z0-9]+)\t.* size\(([0-9]+)\).*/\1 \2/p' "$tmp/$1.as"; }
for dev in NYX14ZQ01 NYX16ZQ01 NYX12ZQ03; do
  cg14_run ptrs "$dev"
  check "$dev status" "0;" "$st;$(cat "$tmp/ptrs.err")" || continue
  cp "$tmp/ptrs.as" "$tmp/$dev.as"
done
# Each case: device; pointer; size.
while IFS=';' read -r dev ptr want; do
  check "$dev $ptr" "$ptr $want" "$(sizes "$dev" | grep "^$ptr ")"
done <<'CASES'
NYX14ZQ01;p23;1
NYX14ZQ01;p23c;2
NYX14ZQ01;p0c;1
NYX14ZQ01;mix;2
NYX14ZQ01;all;2
NYX14ZQ01;fp;1
NYX16ZQ01;p23;1
NYX16ZQ01;fp;2
NYX12ZQ03;all;1
CASES

# Each case: name # declarations # status # the message lines.
while IFS='#' read -r name text st_want want; do
  cg14_parn "$name" "$text" "${quals[@]}" || continue
  cg14_run "$name" NYX14ZQ01
  check "$name" "$st_want;$want" "$st;$(sed 's/^[^(]*//' "$tmp/$name.err")"
done <<'CASES'
eeram#eeprom unsigned char e; unsigned char r;\nvoid *vp[] = {&e, &r};\nvoid main(void){ }#1#(1402) a pointer to eeprom cannot also point to other data types
eeonly#eeprom unsigned char e, g;\neeprom unsigned char *ep[] = {&e, &g};\nvoid main(void){ }#0#
ramconst#const unsigned char k = 5;\n__ram const unsigned char *rp = &k;\nvoid main(void){ }#1#(1513) target "k" of pointer "rp" not in the memory space specified by __ram
ramram#unsigned char v;\n__ram unsigned char *rp = &v;\nvoid main(void){ }#0#
offset#unsigned char arr[4];\nunsigned char *q = &arr[1];\nvoid main(void){ }#1#(712) can't generate code for this expression
CASES

e2e_summary cgnyx_pointers "cgnyx pointer"
