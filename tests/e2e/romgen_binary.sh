#!/usr/bin/env bash
# romgen's binary formats: UBROF (its records and both check values against
# CRC-16/BUYPASS of the bit-reversed bytes), the MS-DOS header, the 68000
# header with its symbols and relocation table, the -N and CP/M-86 headers,
# the relocation table placed into the image, and the -S symbol file.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/romgen.bash"
rg_scratch

# hexdump FILE: the bytes as one line of lower-case pairs.
hexdump() { od -An -tx1 -v "$1" | tr -d ' \n'; }

# UBROF: "M" and the date, the first check, the module header named after
# the output, an "L" record per symbol, the data, the "=" record, 0xFF.
obj u.obj IDENT "TEXT 0 text 01 02" "SYM 0x10 0x10 text _main 0x20 0x16 - ext 5 0 data 1abc" "START 0" END
rg -UB u.obj prog.ubr
check "-UB status" 0 "$st"
got=$(hexdump "$w/prog.ubr")
date=${got:2:6}
check "-UB records" "4d${date}3f....01040310${date}0470726f67\
4c0201001000000005\
5f6d61696e000000\
4c0500002000000003657874000000\
4c04030005000000052331616263000000\
5101000000003902\
0102\
3d000000000000" \
  "${got:0:10}....$(body=${got:14}; echo "${body:0:${#body}-6}")"
py=python3
/usr/bin/python3 -c 'import crccheck' 2>/dev/null && py=/usr/bin/python3
"$py" - "$w/prog.ubr" <<'PY' || fail "-UB check values"
import sys
from crccheck.crc import Crc16Buypass
b = open(sys.argv[1], "rb").read()
rev = lambda bs: bytes(int(f"{x:08b}"[::-1], 2) for x in bs)
first = Crc16Buypass.calc(rev(b[0:5]))
last = Crc16Buypass.calc(rev(b[7:-3]))
got1, got2 = b[5] | b[6] << 8, b[-3] | b[-2] << 8
assert b[0] == 0x4D and b[-10] == 0x3D and b[-1] == 0xFF, "frame"
assert (got1, got2) == (first, last), f"checks {got1:04x} {got2:04x}, want {first:04x} {last:04x}"
PY

# MS-DOS: text at 0 only; file recognises the header.
obj d.obj IDENT "TEXT 0 text 90 90" "SYM 0x1000 0 text __Hbss 0x800 0 text __Hdata" END
rg -E d.obj d.exe
check "-E status" 0 "$st"
case $(file -b "$w/d.exe") in *MS-DOS*) ;; *) fail "-E: file says $(file -b "$w/d.exe")" ;; esac
# signature, file size 0x800 + 256 (256 in the last of 5 pages), no
# relocations, 16 header paragraphs, minimum (0x1000-0x800+4096)/16 = 0x180,
# maximum (0x1000F-0x800)/16+2 = 0xF82.
check "-E header" "4d5a0001050000001000800182" "$(hexdump "$w/d.exe" | cut -c1-26)"
check "-E image after the header" "9090" "$(od -An -tx1 -j256 -N2 "$w/d.exe" | tr -d ' ')"

# -L with the symbol Dos_hdr: the relocation table goes into the header at
# 80 (offset in the paragraph, then the paragraph), with its count and offset.
obj dh.obj IDENT "TEXT 0 text 90 90" "TEXT 0x12344 text 00 00" "RELOC 0 0x82 x" END
rg -E -LDos_hdr dh.obj dh.exe
got=$(hexdump "$w/dh.exe")
check "-E -LDos_hdr" "0100 5000 04003412" "${got:12:4} ${got:48:4} ${got:160:8}"

# 68000: big-endian orders from IDENT give a big-endian header.
obj p.obj "IDENT 3 2 1 0 1 0" "TEXT 0 text 01 02 03 04 05 06 07 08" "SYM 0x10 0 text _main 0x4 0 bss _buffer" END
rg -P p.obj p.out
check "-P header" "601a00000000" "$(hexdump "$w/p.out" | cut -c1-12)"
check "-P size" 36 "$(stat -c %s "$w/p.out")"
rg -P -V p.obj p.out
check "-P -V reverses the header's order" "1a600000" "$(hexdump "$w/p.out" | cut -c1-8)"
rg -P0x11223344 -S p.obj p.out
got=$(hexdump "$w/p.out")
check "-P symbols: count" 0000001c "${got:28:8}"
check "-P<n> in the image" 0102112233440708 "${got:56:16}"
check "-P symbols" "5f6d61696e000000a20000000010 5f62756666657200a10000000004" "${got:72:28} ${got:100:28}"
obj pr.obj IDENT "TEXT 0 text 00 00 00 00" "RELOC 0 4 x 0x200 4 y 0x100 4 z 0x102 2 skip" END
rg -P -R pr.obj pr.out
# 0, 0x100 and 0x200 (type 2 is not taken): distances 256 = 1 (254) and 2.
check "-P -R table" "000000000102010200" "$(hexdump "$w/pr.out" | cut -c65-)"

# -N: the two first words (big-endian, as the object) and the image after
# 64 bytes.
rg -N p.obj n.out
got=$(hexdump "$w/n.out")
check "-N header" "0410030100000040" "${got:0:16}"
check "-N image" 0102030405060708 "${got:128:16}"

# CP/M-86: the code group (0x10 paragraphs) and the data group: length
# (0x200+4-0x100+15)/16 = 0x11, minimum and maximum that plus the MS-DOS
# allocation 0x100 and 0x1002.
obj c.obj IDENT "TEXT 0 text 90" "SYM 0x100 0 text __Bdata 0x200 0 text __Bbss" END
rg -8 c.obj c.cmd
got=$(hexdump "$w/c.cmd")
check "-8 header" "011000000010001000021100000011011310" "${got:0:36}"
check "-8 size" 129 "$(stat -c %s "$w/c.cmd")"

# COFF: file header (magic, 3 sections, the symbol table at __Bdata + T +
# the data size rounded to 4, 8 symbols, a 28-byte optional header, flags
# 0x207), the optional header's magic and text size, the first section
# header, the image at T (the header size 168 when __Btext is 0), the
# symbols and their string table.
obj coff.obj IDENT "TEXT 0 text 01 02 03" \
  "SYM 0 0 text __Ltext 3 0 text __Htext 0x10 0 data __Ldata 0x14 0 data __Hdata 0x14 0 bss __Lbss 0x20 0 bss __Hbss 0x10 0 data _var 0 2 - _ext" END
rg -U coff.obj coff.out
got=$(hexdump "$w/coff.out")
check "-U file header" "50010300 ac000000 08000000 1c000702" "${got:0:8} ${got:16:8} ${got:24:8} ${got:32:8}"
check "-U optional header" "0b010000 04000000" "${got:40:8} ${got:48:8}"
check "-U .text header" "2e74657874000000 00000000 00000000 04000000 a8000000" "${got:96:16} ${got:112:8} ${got:120:8} ${got:128:8} ${got:136:8}"
check "-U image at T" 010203 "${got:336:6}"
check "-U symbol _var" "00000000 32000000 10000000 0200 0000 02 00" \
  "${got:$((2 * (0xac + 6 * 18))):8} ${got:$((2 * (0xac + 6 * 18) + 8)):8} ${got:$((2 * (0xac + 6 * 18) + 16)):8} ${got:$((2 * (0xac + 6 * 18) + 24)):4} ${got:$((2 * (0xac + 6 * 18) + 28)):4} ${got:$((2 * (0xac + 6 * 18) + 32)):2} ${got:$((2 * (0xac + 6 * 18) + 34)):2}"
check "-U symbol _ext section 0" 0000 "${got:$((2 * (0xac + 7 * 18) + 24)):4}"
check "-U string table" "3c000000 5f5f4c7465787400" "${got:$((2 * (0xac + 8 * 18))):8} ${got:$((2 * (0xac + 8 * 18) + 8)):16}"
rg -UT coff.obj coff.out
got=$(hexdump "$w/coff.out")
check "-UT magics" "9801 0701" "${got:0:4} ${got:40:4}"
obj low.obj IDENT "TEXT 0 text 01" "SYM 0x10 0 text __Btext" END
rg -U low.obj low.out
check "-U text offset too low" "1 415" "$st $(rg_msgs)"

# Segmented formats: two SEGMENT entries (text: code, data), a SYM and an
# XSYM entry (of segment 1), and with -A -L two relocations in the data
# segment, kept as offsets from its start.
seg="SEGMENT 0x10 0 0x8 0 text 0x20 0x100 0x10 0 data"
syms=("SYM 0x100 0x10 data _d" "XSYM 4 0x10 1 _t")
obj sa.obj IDENT "$seg" "TEXT 0 text 01 02 03 04" "TEXT 0x100 data AA BB" "RELOC 0 0x82 x 2 0x82 y" "${syms[@]}" END
rg -A7 -L sa.obj sa.out
got=$(hexdump "$w/sa.out")
# header: MR, size 40+2*56, 2 segments, start 0, code selector 8, model 4,
# the -A value 7, file size 0xc6, 2 symbols
check "-A header" "4d529800020000000800040007000000c600000002000000" "${got:0:48}"
check "-A descriptors" "0100080098000000040000001000000000000000 020010009c000000020000002000000002000000" \
  "${got:80:40} ${got:192:40}"
check "-A data, relocations, symbols" "01020304 aabb 00000200 00010000000023000200000000000000 5f64 04000000010022000200000000000000 5f74" \
  "${got:304:8} ${got:312:4} ${got:316:8} ${got:324:32} ${got:356:4} ${got:360:32} ${got:392:4}"
obj sx.obj IDENT "$seg" "TEXT 0 text 01 02 03 04" "TEXT 0x100 data AA BB" "${syms[@]}" END
rg -x386 sx.obj sx.out
got=$(hexdump "$w/sx.out")
# header: magic 0x206, J, 2 segments, 0x24 symbol bytes, start 0; segments
# with flags 0x8048 (code, 386) and 0x8040, sizes rounded to 16.
check "-x header and segments" "06024a0002002400000000000000 0100488008000000100000000000000002004080100000002000000000010000" \
  "${got:0:28} ${got:32:64}"
check "-x data" "01020304 aabb" "${got:96:8} ${got:128:4}"
rg -g sx.obj sx.hex
check "-g keeps the Intel HEX image" ":0400000001020304F2 :02010000AABB98 :00000001FF" "$(recs "$w/sx.hex")"
lines=(IDENT)
for ((i = 0; i < 129; i++)); do lines+=("SEGMENT 1 $i 0 0 s$i"); done
obj s129.obj "${lines[@]}" END
rg -g s129.obj s.hex
check "129 segments" "1 421" "$st $(rg_msgs)"

# CP/M-86 with -L: the fixup table at the end rounded to 128 bytes, sorted,
# the header's flag bit; a data-group fixup first is 429, 7501 fixups 428.
cpmsyms="SYM 0x100 0 text __Bdata 0x200 0 text __Bbss"
obj c8.obj IDENT "TEXT 0 text 90 90 90 90" "RELOC 2 0x82 x 0 0x82 y" "$cpmsyms" END
rg -8 -L c8.obj c8.cmd
got=$(hexdump "$w/c8.cmd")
check "-8 -L fixups" "80 1100000011000002 264" "${got:254:2} ${got:512} $(stat -c %s "$w/c8.cmd")"
obj c9.obj IDENT "TEXT 0x100 data 90 90" "RELOC 0 0x82 x" "$cpmsyms" END
rg -8 -L c9.obj c9.cmd
check "-8 -L data fixup first" "1 429" "$st $(rg_msgs)"
lines=(IDENT "TEXT 0 text 00" "$cpmsyms")
for ((r = 0; r < 76; r++)); do
  e=""
  for ((i = 0; i < 100 && r * 100 + i < 7501; i++)); do e+=" 0 0x82 x"; done
  lines+=("RELOC$e")
done
obj c10.obj "${lines[@]}" END
rg -8 -L c10.obj c10.cmd
check "-8 -L 7501 fixups" "1 428" "$st $(rg_msgs)"

# -R: the count and the relocation words at __Lbss.
obj r.obj IDENT "TEXT 0 text 00 00 00 00" "RELOC 0 2 x 2 2 y" "SYM 0x100 0 text __Lbss" END
rg -R r.obj r.hex
check "-R table" ":0400000000000000FC :06010000020000000200F5 :00000001FF" "$(recs "$w/r.hex")"

# -S: one line per symbol, replaced only when the run succeeds.
rg -Ssyms.txt u.obj u.hex
check "-S file" "0010 _main;0020 ext;0005 1abc" "$(tr '\n' ';' <"$w/syms.txt" | sed 's/;$//')"
for opt in -UB -x; do
  rm -f "$w/none.txt"
  rg $opt -Snone.txt u.obj u.out
  check "-S with $opt: status" 0 "$st"
  [ -e "$w/none.txt" ] && fail "-S with $opt writes a symbol file"
done
echo old >"$w/syms.txt"
obj cut.obj IDENT "SYM 0x10 0 text _main" "TEXT 0 text 01"
rg -Ssyms.txt cut.obj u.hex
check "-S kept on a fatal end" "1 422 old" "$st $(rg_msgs) $(cat "$w/syms.txt")"

e2e_summary romgen_binary "romgen binary format"
