#!/usr/bin/env bash
# cgnyx's code of bytes and words run on nyx14sim: each case compiles one
# of the programs below for a device at -Og9, takes the code of main, puts
# the globals at fixed addresses of bank 0 (the device's first general
# registers), loads their starting values, and runs it through asnyx,
# linkra and romgen on the simulator; the dump of the globals must hold
# what C computes.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg14.bash"
source "$(dirname "$0")/lib/nyx14sim.bash"
e2e_scratch
[ -x "$sim14" ] || { echo "SKIP: nyx14sim is not staged"; exit 0; }
asm14_ready || exit 0

decls='unsigned char x, y, r, q, p, n;\nunsigned int w, v, u;\n'
# Sums, differences, logic with literals and objects, word sums, a word
# literal taken away, a byte order and a word equality.
cg14_parn arith "${decls}void main(void){ r = x + y; q = x - y; p = (x ^ y) | 1; n = x + 5; w += v; u = w; u -= 0x0102; if (x < y) n = 7; if (w == v) p = 9; }" --cmode=mrb || exit 1
# A counting loop, word logic with a literal, a word increment, >= and ~.
cg14_parn loops "${decls}void main(void){ n = 0; while (r != 0) { r--; n++; } w ^= v; w |= 0x8001; u = 0; if (x >= y) u = 0x0101; w++; q = ~x; p = x & 0x3c; }" --cmode=mrb || exit 1
# The order of words, with an object and with literals on both sides of
# the high byte.
cg14_parn order "${decls}void main(void){ n = 0; if (w < v) n = 1; if (w >= 0x1234) n += 2; if (v < 0x0100) n += 4; if (w >= v) n += 8; }" --cmode=mrb || exit 1

# Computed operands in temporaries: negation, shifts by a computed count
# (the signed one keeps the sign), the signed order of bytes and words,
# and word sums and negation.
cg14_parn general "${decls}void main(void){ r = -x; q = x << (y & 7); p = (signed char)x >> (y & 3); n = 0; if ((signed char)x < (signed char)y) n = 1; if ((int)w >= (int)v) n += 2; u = w + v; w = -v; }" --cmode=mrb || exit 1
# Two computed bytes (both in temporaries) in sums, logic, equality and
# order, and two computed words.
cg14_parn pair "${decls}void main(void){ r = (x + y) & (x + 1); q = (x ^ y) - (x | 1); n = 0; if ((unsigned char)(x + y) == (unsigned char)(x + 1)) n = 1; if ((unsigned char)(x + y) < (unsigned char)(y - 1)) n += 2; u = (w + v) ^ (w - v); }" --cmode=mrb || exit 1

# Signed objects: the sign tests of bytes and words against 0, the order
# of bytes against literals (the edges 127 and -127 among them), and
# compound assignments of computed words.
sdecls='signed char x, y, r, q, p, n;\nint w, v, u;\n'
cg14_parn signs "${sdecls}void main(void){ n = 0; if (x < 0) n = 1; if (w >= 0) n += 2; if (y >= 0) n += 4; if (v < 0) n += 8; if (x < -5) n += 16; if (y >= 7) n += 32; if (x >= 127) n += 64; if (y < -127) n += 128; u = w; u += v + w; w -= v - 1; v &= ~w; }" --cmode=mrb || exit 1

# Values of 3 bytes (floating-point) copied and set from a constant, and
# bits set and cleared: the bits lie in q (bit 1), p (7) and n (0), the
# floats over w, v and u.
wdecls='unsigned char x, y, r, q, p, n;\nfloat a, b;\nbit c, d, e;\n'
cg14_parn wide "${wdecls}void main(void){ b = a; a = 2.5; c = 1; d = 1; e = 1; e = 0; }" --cmode=mrb || exit 1

# The globals in order from the base address: x y r q p n w(2) v(2) u(2);
# a program's own list replaces it ("name@byte.bit" a bit, "name@byte" a
# name at that byte: the starting values of w and v go there).
names=(_x _y _r _q _p _n _w - _v - _u -)
names_wide=(_x _y _r _q _p _n _a - - _b - - _c@3.1 _d@4.7 _e@5.0 _w@6 _v@8 _u@10)

# run PROGRAM DEVICE BASE X Y R W V: prints the simulator's dump line.
run() {
  local prog=$1 dev=$2 base=$3 x=$4 y=$5 r=$6 w=$7 v=$8 k a body vars pre
  cg14_run "$prog" "$dev" -Og9
  [ "$st" = 0 ] || { cat "$tmp/$prog.err"; return; }
  body=$(awk '/^_main:/{p=1;next} /__end_of_main:/{p=0} p' "$tmp/$prog.as" | grep -v '^GLOBAL')
  # The temporaries: after the globals in bank 0, or below them on a
  # baseline device.
  vars="status equ 3\nbtemp equ $((base == 0x10 ? 0x0A : base + 16))\n"
  local -n layout=names
  declare -p "names_$prog" >/dev/null 2>&1 && local -n layout="names_$prog"
  for ((k = 0; k < ${#layout[@]}; k++)); do
    a=$((base + k))
    case ${layout[k]} in
      -) ;;
      *@*.*) a=${layout[k]#*@}; vars+="${layout[k]%@*} equ $(((base + ${a%.*}) * 8 + ${a#*.}))\n" ;;
      *@*) vars+="${layout[k]%@*} equ $((base + ${layout[k]#*@}))\n" ;;
      *) vars+="${layout[k]} equ $a\n" ;;
    esac
  done
  pre=""
  for k in _q _p _n _u _u+1; do pre+=" clrf $k\n"; done
  pre+=" movlw $x\n movwf _x\n movlw $y\n movwf _y\n movlw $r\n movwf _r\n"
  pre+=" movlw $((w & 255))\n movwf _w\n movlw $((w >> 8))\n movwf _w+1\n"
  pre+=" movlw $((v & 255))\n movwf _v\n movlw $((v >> 8))\n movwf _v+1\n"
  asm_run14 "$dev" "${vars}${pre}${body}\n sleep" --dump="$base:12" | grep '^0x'
}

while IFS='#' read -r prog dev base x y r w v want; do
  [ -n "$prog" ] || continue
  check "$prog on $dev ($x $y $r $w $v)" "$(printf '0x%x = %s' "$base" "$want")" "$(run "$prog" "$dev" "$base" "$x" "$y" "$r" "$w" "$v")"
done <<'CASES'
arith#NYX14ZQ01#0x20#200#100#0#0x12F0#0x0320#c8 64 2c 64 ad cd 10 16 20 03 0e 15
arith#NYX14ZQ01#0x20#5#9#0#0#0#05 09 0e fc 09 07 00 00 00 00 fe fe
arith#NYX12ZQ03#0x10#200#100#0#0x12F0#0x0320#c8 64 2c 64 ad cd 10 16 20 03 0e 15
arith#NYX12ZQ01#0x10#5#9#0#0#0#05 09 0e fc 09 07 00 00 00 00 fe fe
arith#NYX16ZQ01#0x20#255#1#0#0xFFFF#0x0001#ff 01 00 fe ff 04 00 00 01 00 fe fe
loops#NYX14ZQ01#0x20#10#10#3#0x00FF#0x0F0F#0a 0a 00 f5 08 03 f2 8f 0f 0f 01 01
loops#NYX12ZQ01#0x10#9#10#0#0xFFFF#0#09 0a 00 f6 08 00 00 00 00 00 00 00
loops#NYX16ZQ01#0x20#0#0#255#0x7FFE#0x7FFE#00 00 00 ff 00 ff 02 80 fe 7f 01 01
order#NYX14ZQ01#0x20#0#0#0#0x1234#0x1233#00 00 00 00 00 0a 34 12 33 12 00 00
order#NYX14ZQ01#0x20#0#0#0#0x1233#0x1234#00 00 00 00 00 01 33 12 34 12 00 00
order#NYX12ZQ01#0x10#0#0#0#0x12FF#0x00FF#00 00 00 00 00 0e ff 12 ff 00 00 00
order#NYX16ZQ01#0x20#0#0#0#0x0034#0x0100#00 00 00 00 00 01 34 00 00 01 00 00
general#NYX14ZQ01#0x20#0x85#0x03#0#0x8000#0x0001#85 03 7b 28 f0 01 ff ff 01 00 01 80
general#NYX14ZQ01#0x20#0x7f#0x80#0#0x0001#0xFFFF#7f 80 81 7f 7f 02 01 00 ff ff 00 00
general#NYX12ZQ01#0x10#0x00#0xff#0#0x1234#0x1234#00 ff 00 00 00 02 cc ed 34 12 68 24
general#NYX12ZQ03#0x10#0xfe#0x02#0#0x7FFF#0x8000#fe 02 02 f8 ff 03 00 80 00 80 ff ff
pair#NYX14ZQ01#0x20#0x10#0x01#0#0x1234#0x0F0F#10 01 11 00 00 01 34 12 0f 0f 66 22
pair#NYX14ZQ01#0x20#0xff#0x00#0#0xFFFF#0x0001#ff 00 00 00 00 00 ff ff 01 00 fe ff
pair#NYX12ZQ01#0x10#0x7f#0x90#0#0x8000#0x8000#7f 90 00 70 00 02 00 80 00 80 00 00
pair#NYX16ZQ01#0x20#0x03#0xfe#0#0x00FF#0x0100#03 fe 00 fa 00 02 ff 00 00 01 00 fe
wide#NYX14ZQ01#0x20#1#2#3#0x1234#0x0056#01 02 03 02 80 00 00 20 40 34 12 56
wide#NYX12ZQ01#0x10#1#2#3#0xFFFF#0x00FF#01 02 03 02 80 00 00 20 40 ff ff ff
wide#NYX16ZQ01#0x20#1#2#3#0x0000#0x8000#01 02 03 02 80 00 00 20 40 00 00 00
signs#NYX14ZQ01#0x20#0x85#0x03#0#0x8000#0x0001#85 03 00 00 00 15 00 80 01 00 01 00
signs#NYX14ZQ01#0x20#0xfb#0x81#0#0x0000#0x8000#fb 81 00 00 00 0b 01 80 00 00 00 80
signs#NYX14ZQ01#0x20#0x7f#0x07#0#0x0001#0x0001#7f 07 00 00 00 66 01 00 00 00 03 00
signs#NYX12ZQ01#0x10#0x7f#0x80#0#0x0001#0xFFFF#7f 80 00 00 00 ca 03 00 fc ff 01 00
signs#NYX16ZQ01#0x20#0x00#0x7f#0#0x7FFF#0x8000#00 7f 00 00 00 2e 00 00 00 80 fe 7f
CASES
# Initial addresses in pointers: the retlw lines of the initialised data,
# each called by a driver that stores the byte it returns from 0x20 on.
# The objects lie at fixed addresses (a in bank 2, b in bank 3, c in
# common memory, t in program memory, e and g in eeprom, f at 0x107, in
# slot 3 of the function table where a function pointer has one byte), so
# the dump shows each byte: a one-byte data address widened by its bank
# pair, a program-memory one by 080h.
objs='bank2 unsigned char a; bank3 unsigned char b;\nunsigned char c;\nconst unsigned char t[] = {1, 2};\nvoid f(void) { }\n'
cg14_parn inits "${objs}unsigned char *p23c[] = {&a, &b, &c};\nconst unsigned char *mix[] = {t, &c};\nvoid (*fp)(void) = f;\nunsigned char *p23[] = {&a, &b};\nvoid main(void){ f(); }" \
  --cmode=mrb -QCu,0,const -QY_s,0,bank2 -QZ_s,0,bank3 || exit 1
cg14_parn eeinits 'eeprom unsigned char e, g;\neeprom unsigned char *ep[] = {&g, &e};\nvoid main(void){ }' --cmode=mrb -QE_,0,eeprom || exit 1

# inits PROGRAM DEVICE: the dump of the bytes its initialised data returns.
inits() {
  local prog=$1 dev=$2 lines drive="" k n
  cg14_run "$prog" "$dev"
  [ "$st" = 0 ] || { cat "$tmp/$prog.err"; return; }
  mapfile -t lines < <(awk '/^psect/{p = $0 ~ /^psect[ \t]+idata/} p && /^[ \t]*retlw/' "$tmp/$prog.as")
  n=${#lines[@]}
  for ((k = 0; k < n; k++)); do drive+=" call t$k\n movwf $((0x20 + k))\n"; done
  local text="_a equ 0x110\n_b equ 0x1A0\n_c equ 0x72\n_t equ 0x234\n_e equ 5\n_g equ 6\n_f equ 0x107\nfp__f equ 7\nfpbase equ 4\n"
  text+=" goto start\n"
  for ((k = 0; k < n; k++)); do text+="t$k:${lines[k]}\n"; done
  asm_run14 "$dev" "${text}start:\n${drive} sleep" --dump="0x20:$n" | grep '^0x'
}
# Each case: program; device; the dump.
while IFS=';' read -r prog dev want; do
  check "$prog $dev" "$want" "$(inits "$prog" "$dev" | sed 's/^0x[0-9a-f]* = //')"
done <<'CASES'
inits;NYX14ZQ01;10 01 a0 01 72 00 34 80 72 00 10 a0 03
inits;NYX16ZQ01;10 01 a0 01 72 00 34 82 72 00 10 a0 07 01
eeinits;NYX14ZQ01;06 05
CASES
e2e_summary cgnyx_exec "cgnyx run"
