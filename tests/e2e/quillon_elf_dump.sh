#!/usr/bin/env bash
# quillon -d on ELF32 files made by host tools: a little-endian executable
# from gcc and a big-endian object from clang agree with readelf on every
# value the dump shows; the verbosity levels add their columns and rows;
# patched copies give each header problem its message, and sections written
# from byte descriptions give each .debug_info, .debug_line and .debug_frame
# edge its text, never reading past a section and never ending the run.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
lib="$(cd "$(dirname "$0")/lib" && pwd)"
quillon="$ORVIK_STAGE/nyx/bin/quillon"
for tool in gcc clang as objcopy readelf python3; do
  command -v "$tool" >/dev/null || { echo "FAIL $tool is not installed (scripts/install-deps.sh)"; exit 1; }
done

cat >"$tmp/h.c" <<'C'
#define SQUARE(x) ((x) * (x))
struct point { int x; short y; };
int counter = 3;
int table[4] = {1, 2, 3, 4};
struct point origin;
static int helper(int a) { int local = SQUARE(a); return local + 1; }
int main(void) { int i, s = 0; for (i = 0; i < 4; i++) s += helper(table[i]); origin.x = s; return s; }
C
(cd "$tmp" && gcc -m32 -gdwarf-2 -gstrict-dwarf -g3 -gpubnames -O0 -fno-asynchronous-unwind-tables -nostdlib \
  -static -Wl,-e,main h.c -o h.elf && clang --target=mips-unknown-linux-gnu -gdwarf-3 -c h.c -o hb.o)
check "fixtures built" "0" "$?"

# agree FILE: quillon -d -v -v exits 0 and agrees with readelf on FILE.
agree() {
  "$quillon" -d -v -v "$tmp/$1" >"$tmp/$1.dump" 2>"$tmp/$1.err"
  check "$1: exit status" "0" "$?"
  check "$1: no message" "" "$(msgnums "$tmp/$1.err")"
  python3 "$lib/quillon_elfcmp.py" "$tmp/$1.dump" "$tmp/$1" >"$tmp/$1.cmp"
  check "$1: agreement with readelf" "" "$(grep -A2 MISMATCH "$tmp/$1.cmp")"
}
agree h.elf
check "h.elf: every fact compared" "sections symbols program headers entries line rows frame entries address ranges names strings macro entries" \
  "$(grep -v ': 0 agree' "$tmp/h.elf.cmp" | sed 's/: .*//' | tr '\n' ' ' | sed 's/ $//')"
check "h.elf: little endian" $'\tData:           2\'s complement, little endian' "$(grep $'^\tData:' "$tmp/h.elf.dump")"
agree hb.o
check "hb.o: read big-endian without -b" $'\tData:           2\'s complement, big endian' "$(grep $'^\tData:' "$tmp/hb.o.dump")"
check "hb.o: DWARF 3 line header passes" "13 0" \
  "$(sed -n 's/^  Opcode Base: *//p' "$tmp/hb.o.dump") $(grep -c 'not standard' "$tmp/hb.o.dump")"

# Verbosity: columns and file positions at 2, values and bytes at 3.
for v in 0 1 2 3; do
  args=()
  for ((i = 0; i < v; i++)); do args+=(-v); done
  "$quillon" -d "${args[@]}" "$tmp/h.elf" >"$tmp/v$v" 2>/dev/null
done
check "verbosity: Info/Align columns, file positions, symbols, names with values, section and segment bytes" \
  "0 0 0 0 0 0 0
1 0 0 0 1 0 0
1 1 1 0 1 0 0
1 1 1 1 1 1 1" "$(for v in 0 1 2 3; do
    f="$tmp/v$v"
    printf '%s %s %s %s %s %s %s\n' "$(grep -c '^Symbol Table:' "$f" | sed 's/^0$/0/;s/^[1-9].*/1/')" \
      "$(grep -c 'Link     Info     Align    Flags' "$f")" "$(grep -c 'bytes into file)' "$f" | sed 's/2/1/')" \
      "$(grep -c 'Intel 80386 (0x3)' "$f")" "$(grep -c '^String table: .shstrtab' "$f")" \
      "$(grep -c '^Section Data: .text' "$f")" "$(grep -c '^Segment Data: No. ' "$f" | sed 's/^[1-9][0-9]*$/1/')"
  done)"
check "verbosity 3: the .text bytes in rows of 16 at their file offsets" "$(od -An -tx1 -v -j4096 -N16 "$tmp/h.elf" | tr a-f A-F | sed 's/^ */    1000:  /')" \
  "$(sed -n '/^Section Data: .text/{n;n;p}' "$tmp/v3")"

# Header edges on patched copies: patch NAME PYTHON-STATEMENTS (b is the file's bytearray).
patch() {
  python3 - "$tmp/h.elf" "$tmp/$1" "$2" <<'PY'
import struct, sys
src, dst, code = sys.argv[1:]
b = bytearray(open(src, "rb").read())
shoff, = struct.unpack_from("<I", b, 32)
shnum, shstrndx = struct.unpack_from("<HH", b, 48)
str_off, = struct.unpack_from("<I", b, shoff + 40 * shstrndx + 16)
def section(name):
    for i in range(shnum):
        n, = struct.unpack_from("<I", b, shoff + 40 * i)
        if b[str_off + n:].split(b"\0")[0] == name.encode():
            return shoff + 40 * i
def rename(old, new):
    at = str_off + b[str_off:].index(old.encode() + b"\0")
    b[at:at + len(new)] = new.encode()
exec(code)
open(dst, "wb").write(b)
PY
}
# edge NAME WANT-STATUS WANT-MESSAGES PYTHON: quillon -ielf -d on the patched copy.
edge() {
  patch "$1" "$4"
  "$quillon" -ielf -d "$tmp/$1" >"$tmp/$1.out" 2>"$tmp/$1.err"
  check "$1: status and messages" "$2 $3" "$? $(msgnums "$tmp/$1.err")"
}
edge elf64 0 634 'b[4] = 2'
check "elf64: nothing printed" "" "$(tr -d '\n' <"$tmp/elf64.out")"
edge data0 0 634 'b[5] = 0'
edge nosections 0 "" 'struct.pack_into("<H", b, 48, 0)'
check "nosections: header and program headers only" "ELF header: Program Headers:" \
  "$(grep -E '^(ELF header|Section Headers|Program Headers|Symbol Table|DWARF|No DWARF)' "$tmp/nosections.out" | tr '\n' ' ' | sed 's/ $//')"
edge noinfo 0 "" 'rename(".debug_info", ".xebug_info")'
check "noinfo: No DWARF found" "1" "$(grep -c '^No DWARF found' "$tmp/noinfo.out")"
edge noabbrev 0 667 'rename(".debug_abbrev", ".xebug_abbrev")'
edge shstrndx 1 1291 'struct.pack_into("<H", b, 50, shnum)'
edge cut-header 1 1037 'del b[40:]'
check "cut-header: its part" "1" "$(grep -c 'short read on ELF header' "$tmp/cut-header.err")"
edge cut-sections 1 1037 'del b[shoff + 100:]'
check "cut-sections: its part" "1" "$(grep -c 'short read on ELF section headers' "$tmp/cut-sections.err")"
edge short-phent 1 1037 'struct.pack_into("<H", b, 42, 16)'
check "short-phent: its part" "1" "$(grep -c 'short read on ELF program headers' "$tmp/short-phent.err")"
edge short-shent 1 1037 'struct.pack_into("<H", b, 46, 20)'
edge line-past-end 0 666 'struct.pack_into("<I", b, section(".debug_line") + 16, len(b) - 4)'
check "line-past-end: (not loaded), the later sections dumped" "(not loaded) 1" \
  "$(sed -n '/^Dump of debug contents of section .debug_line:/{n;p}' "$tmp/line-past-end.out") $(grep -c '^The section .debug_frame contains:' "$tmp/line-past-end.out")"
edge name-outside 0 1301 'struct.pack_into("<I", b, section(".comment"), 0x7FFFFFF0)'
check "name-outside: (unknown)" "1" "$(grep -c '^6     (unknown) ' "$tmp/name-outside.out")"

# DWARF edges: sections from lib/quillon_dwcase.py wrapped into an object.
# dwarf CASE: the dump of CASE in $tmp/CASE.out and .err, the status in $tmp/CASE.rc.
as --32 -o "$tmp/e.o" /dev/null
dwarf() {
  rm -f "$tmp"/*.bin
  (cd "$tmp" && python3 "$lib/quillon_dwcase.py" "$1")
  local add=(--add-section .debug_abbrev="$tmp/abbrev.bin" --add-section .debug_info="$tmp/info.bin")
  [ -f "$tmp/line.bin" ] && add+=(--add-section .debug_line="$tmp/line.bin")
  [ -f "$tmp/frame.bin" ] && add+=(--add-section .debug_frame="$tmp/frame.bin")
  objcopy "${add[@]}" "$tmp/e.o" "$tmp/$1.o"
  "$quillon" -d "$tmp/$1.o" >"$tmp/$1.out" 2>"$tmp/$1.err"
  echo "$?" >"$tmp/$1.rc"
}
for c in zeros stray ptr3 forms deep line line-mends line-plain line-nofiles line-opcode2 line-range0 line-cut line-tail frame \
  frame-aug frame-fde-fde frame-short-cie frame-cie7 frame-ptr3; do
  dwarf "$c"
  check "$c: exit 0 without a message" "0 " "$(cat "$tmp/$c.rc") $(msgnums "$tmp/$c.err")"
done
sib=" WARNING: Compile unit entry has siblings when it should not have, ignoring..."
check "info: zero padding passes, a stray byte warns once" "0 1" "$(grep -c "$sib" "$tmp/zeros.out") $(grep -c "$sib" "$tmp/stray.out")"
check "info: pointer size 3 stops the dump" " WARNING: Pointer Size is invalid, could not continue...
1" "$(grep -A1 'Pointer Size:  3' "$tmp/ptr3.out" | tail -1)
$(grep -c 'Compilation Unit @' "$tmp/ptr3.out")"
check "info: indirect names twice, the address block decoded, strp outside .debug_str" \
  '     DW_AT_name           :     DW_AT_name           :"v"
     DW_AT_location       :3 byte block 3 34 12     (DW_OP_addr: 0x1234)
     DW_AT_name           :<999> ("???")' "$(grep -E '^     DW_AT_(name|location)' "$tmp/forms.out" | grep -v '"u"')"
check "info: 100000 nested entries walked" " <100000><186ad>: Abbrev Number: 4 (DW_TAG_lexical_block) 0" \
  "$(grep -c 'ERROR\|WARNING' "$tmp/deep.out" | sed "s/^/$(grep '^ <100000>' "$tmp/deep.out") /")"
check "line: const_add_pc 24, special 66 +4/+1, define_file, the matrix" \
  "00002: DW_LNS_const_add_pc     : (Advance Address by 0x18 to 0x1018)
00003: SPECIAL                 : <0x4, 1> (Special opcode 66: advance Address by 0x4 to 0x101c and Line by 1 to 2)
00004: DW_LNE_define_file      : b.c ; dir=1 ; time=2 ; size=3
00005: DW_LNS_copy             
00003:  000000000000101C  1           2           0           true         false
00005:  000000000000101C  1           2           0           true         false
00006:  000000000000101C  1           2           0           true         false      (end of sequence)" \
  "$(grep -E '^0000[2-5]: |^0000[0-9]:  0' "$tmp/line.out")"
matrix() { sed -n '/^Generated line number matrix:/,$p' "$1" | cut -c7-; }
check "line mends: prologue_end, set_isa 3, vendor opcode 0x80 and opcode 13 skipped, the matrix unchanged" \
  "$(matrix "$tmp/line-plain.out")" "$(matrix "$tmp/line-mends.out")"
check "line mends: their lines" "DW_LNS_set_prologue_end
DW_LNS_set_isa          : 3
?? 0x00000080
?? 0x0000000D" "$(sed -nE 's/^0000[3-6]: (.*)/\1/p' "$tmp/line-mends.out" | sed 's/ *$//')"
perr="  Error occurred while reading prolog of .debug_line section, could not proceed."
check "line: an empty file table" " The File Name Table is emptry.
$perr" "$(grep 'File Name Table' "$tmp/line-nofiles.out")
$(cat "$tmp/line-nofiles.err")"
check "line: opcode 2 with two arguments" "  Opcode 2 has 2 args (not standard)
9
Non standard opcode length was defined, could not proceed$perr
0" "$(grep 'not standard' "$tmp/line-opcode2.out")
$(grep -c '^  Opcode [0-9]' "$tmp/line-opcode2.out")
$(cat "$tmp/line-opcode2.err")
$(grep -c 'Directory Table' "$tmp/line-opcode2.out")"
check "line: line range 0 is a header error" "$perr 0" "$(cat "$tmp/line-range0.err") $(grep -c '^00001' "$tmp/line-range0.out")"
check "line: a program cut inside an operand" $'\n WARNING: Length field was incorrect' "$(cat "$tmp/line-cut.err")"
check "frame: 0x45, 83 02 and 0xC7" "  DW_CFA_advance_loc: 5
  DW_CFA_offset: r3 at cfa--8
  DW_CFA_restore" "$(sed -n '/Return address column/{n;p;n;p;n;p}' "$tmp/frame.out")"
check "frame: the FDE and its instructions" "0000001c 00000010 00000000 FDE cie=00000000 pc=00001000..00001020  DW_CFA_advance_loc: 1
  DW_CFA_def_cfa_offset: r8" "$(grep -A1 ' FDE ' "$tmp/frame.out")"
ferr=' ERROR dumping ".debug_frame" section, could not continue...'
check "frame: a non-empty augmentation ends the dump" "  Augmentation:          (unknown) = zR
$ferr
0" "$(grep -A1 Augmentation "$tmp/frame-aug.out")
$(grep -c ' FDE ' "$tmp/frame-aug.out")"
check "frame: an FDE pointing at an FDE" "
 WARNING: FDE doesn't reference proper CIE.
 WARNING: Could not properly retrieve code and data alignment factors from CIE entry, could not continue...
$ferr" "$(sed -n '/cie=00000014/,$p' "$tmp/frame-fde-fde.out" | sed 's/^.*cie=00000014.*$//')"
check "frame: a CIE pointer to an entry shorter than its id" "1" "$(grep -c "FDE doesn't reference proper CIE" "$tmp/frame-short-cie.out")"
check "line: two bytes after the last unit are a header error" "1 $perr" \
  "$(grep -c '^Generated line number matrix' "$tmp/line-tail.out") $(cat "$tmp/line-tail.err")"
check "frame: a CIE of length 7" "00000004 00000007 ffffffff CIE WARNING, the length of CIE entry is too small, could not print...
$ferr" "$(sed -n '/ CIE/,$p' "$tmp/frame-cie7.out")"
check "frame: an FDE under pointer size 3" "
$ferr" "$(grep -B1 ERROR "$tmp/frame-ptr3.out")"
e2e_summary quillon_elf_dump "quillon ELF dump"
