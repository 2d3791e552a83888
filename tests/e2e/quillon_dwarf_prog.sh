#!/usr/bin/env bash
# quillon -o elf with DWARF on a hand-written program (QDB, SDB, HEX):
# readelf, llvm-dwarfdump --verify and gdb read the file without complaint;
# two headers of one name in two directories stay two files;
# the section order, the units' header values, the type entries (a struct
# with a bit-field, a union, an enum, a 2-D array, a pointer, a volatile
# chain, a typedef), the reentrant function's frame base and relative
# stack offsets, the split function's range list, the lexical block; and
# the variants: big-endian, --disable-dwarf, the address sizes, and 632
# leaving no file; a NYX14 assembly program's word addresses.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
quillon="$ORVIK_STAGE/nyx/bin/quillon"
for tool in readelf llvm-dwarfdump gdb; do
  command -v $tool >/dev/null || { echo "FAIL $tool is not installed (scripts/install-deps.sh)"; exit 1; }
done
r="$tmp/p"
mkdir "$r" && cp "$ORVIK_SOURCE_DIR"/tests/fixtures/quillon/prog/p.* "$r/"
opts=(-m -PNYX18ZQ01,NYX18 --dwarf-use-ranges=auto --dwarf-use-loclists=always --code-spaces=0 --data-spaces=1 --code-delta=1)
# ql ARGS...: quillon in $r; stderr in $r/err, status in $st.
ql() {
  (cd "$r" && "$quillon" "$@" >out 2>err </dev/null)
  st=$?
}
# clean NAME [readelf]: both readelf runs exit 0 with nothing on stderr,
# and, without a second word, llvm-dwarfdump --verify finds no error
# (llvm takes the base-address entry of a location list only at 4 and 8
# bytes).
clean() {
  readelf -a -W "$r/$1" >"$r/$1.re" 2>"$r/$1.rerr"
  check "$1: readelf -a -W" "0|" "$?|$(cat "$r/$1.rerr")"
  readelf --debug-dump=info,abbrev,rawline,decodedline,loc,aranges,pubnames,Ranges "$r/$1" >"$r/$1.dd" 2>"$r/$1.dderr"
  check "$1: readelf --debug-dump" "0|" "$?|$(cat "$r/$1.dderr")"
  [ $# -gt 1 ] && return
  llvm-dwarfdump --verify "$r/$1" >"$r/$1.v" 2>&1
  check "$1: llvm-dwarfdump --verify" "0|No errors." "$?|$(tail -1 "$r/$1.v")"
}
sections() {
  readelf -S -W "$r/$1" | sed -n 's/^ *\[ *[1-9][0-9]*\] //p' | awk '{f=$7; if (f ~ /^[0-9]+$/) f="-"; print $1, $2, f}'
}
# die NAME FILE: the llvm-dwarfdump lines of the entry named NAME, to the next blank line.
die() { llvm-dwarfdump --debug-info "$r/$2" 2>/dev/null | awk -v n="(\"$1\")" 'index($0, "DW_AT_name") && index($0, n) {p=1} p && /^$/ {exit} p'; }

ql --dwarf-addr-size=3 "${opts[@]}" p.hex p.qdb -o elf p
check "status and messages" "0|" "$st|$(cat "$r/err")"
clean p.elf
check "header: machine 204, OS ABI 0x82, EXEC, flags 5" "204|82|EXEC (Executable file)|0x5" \
  "$(od -An -tu2 -j18 -N2 "$r/p.elf" | tr -d ' ')|$(od -An -tx1 -j7 -N1 "$r/p.elf" | tr -d ' ')|$(sed -n 's/^ *Type: *//p;s/^ *Flags: *//p' "$r/p.elf.re" | paste -sd '|')"
check "sections in order, empty DWARF sections left out" \
  "BANK0 NOBITS WA|CODE PROGBITS WAX|dabs\$_d NOBITS WA|.strtab STRTAB -|.symtab SYMTAB -|.debug_abbrev PROGBITS -|.debug_info PROGBITS -|.debug_line PROGBITS -|.debug_ranges PROGBITS -|.debug_loc PROGBITS -|.debug_pubnames PROGBITS -|.debug_aranges PROGBITS -|.codecov_info LOUSER+0xcc0 -|.codecov_info.hdr LOUSER+0xcc1 -|.shstrtab STRTAB -" \
  "$(sections p.elf | paste -sd '|')"
check "note bytes as in the QDB" "aabbcc|01020304" \
  "$(readelf -x .codecov_info "$r/p.elf" | sed -n 's/^  0x[0-9a-f]* \([0-9a-f]*\) .*/\1/p')|$(readelf -x .codecov_info.hdr "$r/p.elf" | sed -n 's/^  0x[0-9a-f]* \([0-9a-f]*\) .*/\1/p')"
shdr() { readelf -S -W "$r/$1" | awk -v n="$2" -v f="$3" '{sub(/^ *\[ *[0-9]+\] /, "")} $1 == n {print (f == "off") ? $4 : $5}'; }
check "program headers: NULL, one LOAD per segment; the short code image: filesz 0x30 of 0x48, the next section after sh_size" \
  "NULL 0x00000 0x00000|LOAD 0x00000 0x00020|LOAD 0x00030 0x00048|LOAD 0x00000 0x00001|$((16#$(shdr p.elf CODE off) + 16#48))" \
  "$(readelf -l -W "$r/p.elf" | awk '$1 == "NULL" || $1 == "LOAD" {print $1, $5, $6}' | paste -sd '|')|$((16#$(shdr p.elf dabs\$_d off)))"
check "symbols: every one global, sh_info 1" "1|0" \
  "$(readelf -S -W "$r/p.elf" | sed -n 's/^ *\[ *[1-9][0-9]*\] //p' | awk '$1 == ".symtab" {print $(NF-1)}')|$(readelf -s -W "$r/p.elf" | awk '$1 ~ /^[1-9][0-9]*:$/ && $5 != "GLOBAL"' | wc -l)"
check "unit version 3, pointer size 4; names and ranges tables version 2" "3|4|2|2" \
  "$(sed -n 's/^ *Version: *\([0-9]*\)$/\1/p' "$r/p.elf.dd" | head -1)|$(sed -n 's/^ *Pointer Size: *//p' "$r/p.elf.dd" | head -1)|$(readelf --debug-dump=pubnames "$r/p.elf" | sed -n 's/^ *Version: *//p')|$(readelf --debug-dump=aranges "$r/p.elf" | sed -n 's/^ *Version: *//p')"

# ---- Entries ----
dies=$(llvm-dwarfdump --debug-info "$r/p.elf" 2>/dev/null)
check "the 3-bit field at bit 0 of a 1-byte member: bit offset 5" "DW_AT_bit_size	(0x03)|DW_AT_bit_offset	(0x05)" \
  "$(die bf p.elf | grep -o 'DW_AT_bit_[a-z]*.*' | paste -sd '|')"
check "int a[2][3]: one array, upper bounds 1 and 2" "int[2][3]|0x00000001|0x00000002" \
  "$(die ga p.elf | sed -n 's/.*DW_AT_type.*"\(.*\)")/\1/p')|$(grep -o 'DW_AT_upper_bound.*' <<<"$dies" | sed 's/.*(\(.*\))/\1/' | paste -sd '|')"
check "types of the union, enum, pointer, const volatile int (the SDB const letter has no DWARF bit), typed variable and typedef" \
  "u|colour|int *|volatile int|int|int" \
  "$(for v in gu gc gp gcv gt myint; do die $v p.elf | sed -n 's/.*DW_AT_type.*"\(.*\)")/\1/p'; done | paste -sd '|')"
check "a typedef of an array of void: an entry without type" "DW_TAG_typedef|0" \
  "$(grep -B1 '("vv")' <<<"$dies" | grep -o 'DW_TAG_[a-z]*')|$(die vv p.elf | grep -c DW_AT_type)"
check "reentrant f: frame base the frameptr value; x from wreg to the stack, offsets less the frame size" \
  "DW_AT_frame_base	(DW_OP_addr 0x30)|[0x00000000, 0x00000004): DW_OP_reg0|[0x00000004, 0x00000010): DW_OP_fbreg +1)|DW_OP_fbreg +3)|DW_OP_fbreg +4)" \
  "$(die f p.elf | grep -o 'DW_AT_frame_base.*')|$(die x p.elf | grep -o '\[0x.*' | paste -sd '|')|$(die l p.elf | grep -o 'DW_OP_fbreg.*')|$(die y p.elf | grep -o 'DW_OP_fbreg.*')"
check "split h: a two-entry range list, each end one past the range; main: high_pc one past" \
  "[0x00000010, 0x00000020)|[0x00000040, 0x00000048))|0x00000030" \
  "$(die h p.elf | grep -o '\[0x.*)' | paste -sd '|')|$(die main p.elf | sed -n 's/.*DW_AT_high_pc\t(\(.*\))/\1/p')"
check "the lexical block from its first to its last line" "DW_AT_low_pc	(0x00000008)|DW_AT_high_pc	(0x0000000d)" \
  "$(grep -A3 'DW_TAG_lexical_block' <<<"$dies" | grep -o 'DW_AT_[lh][a-z]*_pc.*' | paste -sd '|')"

out=$(gdb -batch -nx -ex 'info line f' -ex 'ptype struct s' -ex 'info address g' -ex 'info scope f' "$r/p.elf" 2>/dev/null)
check "gdb: the line of f, the struct's members, g's address, f's parameter and local" \
  "Line 10 of \"$r/p.c\" starts at address 0x0 <f>|unsigned char bf : 3;|unsigned char by;|Symbol \"g\" is static storage at address 0x20.|Symbol x is multi-location:|Symbol l is a complex DWARF expression:" \
  "$(sed -n 's/ and ends at .*//p' <<<"$out" | head -1)|$(grep -o 'unsigned char b[fy].*;' <<<"$out" | paste -sd '|')|$(grep '^Symbol' <<<"$out" | paste -sd '|')"

check "two config.h of two directories: two files of the line program, each with its lines" \
  "p.c 1|config.h 2|config.h 3|Line 5 of \"$r/a/config.h\" starts at address 0x18 <h+8>|Line 6 of \"$r/b/config.h\" starts at address 0x40 <h+48>" \
  "$(llvm-dwarfdump --debug-line "$r/p.elf" 2>/dev/null | awk '/^ *name:/ {n=$2; gsub(/"/, "", n)} /dir_index:/ {print n, $2}' | paste -sd '|')|$(gdb -batch -nx -ex 'info line *0x18' -ex 'info line *0x40' "$r/p.elf" 2>/dev/null | sed 's/ and ends at .*//' | paste -sd '|')"

check "quillon -d: the section and symbol counts readelf gives" \
  "$(readelf -h "$r/p.elf" | sed -n 's/^ *Number of section headers: *//p') $(readelf -s -W "$r/p.elf" | grep -c '^ *[0-9]*:')" \
  "$("$quillon" -d -v "$r/p.elf" 2>/dev/null | awk '/^Section Headers:/ {s=1} /^Symbol Table:/ {s=0; y=1} s && /^[0-9A-F]+  / {n++} y && /^\t/ {m++} /^String table/ {y=0} END {print n+0, m+0}')"

# ---- Variants ----
ql --dwarf-addr-size=3 "${opts[@]}" -b p.hex p.qdb -o elf pb
check "-b: status and messages" "0|" "$st|$(cat "$r/err")"
clean pb.elf
# blockbytes FILE: a dump without the raw bytes of blocks (the addresses in
# them are in the file's byte order).
blockbytes() { sed 1d "$1" | sed 's/byte block: [0-9a-f ]*\t//'; }
check "-b: big endian; every other readelf line, and the DWARF read back, the same" "2's complement, big endian||" \
  "$(sed -n 's/^ *Data: *//p' "$r/pb.elf.re")|$(diff <(grep -v '^ *Data:\|^ *Magic:' "$r/p.elf.re") <(grep -v '^ *Data:\|^ *Magic:' "$r/pb.elf.re"))|$(diff <(blockbytes "$r/p.elf.dd") <(blockbytes "$r/pb.elf.dd"))"

ql --dwarf-addr-size=3 "${opts[@]}" --disable-dwarf p.hex p.qdb -o elf pn
check "--disable-dwarf: no .debug_ section, the notes kept" "0|0|2" \
  "$st|$(sections pn.elf | grep -c '^\.debug_')|$(sections pn.elf | grep -c '^\.codecov_info')"

# The modes: without either option version 2 and no range lists, so the
# split function is one subprogram per range; the location lists alone
# give version 3, still without range lists.
base=(-m -PNYX18ZQ01,NYX18 --code-spaces=0 --data-spaces=1 --code-delta=1)
for c in "::2|0|h 0x00000010|h 0x00000040" "--dwarf-use-loclists=always::3|0|h 0x00000010|h 0x00000040"; do
  o=${c%%::*}
  ql --dwarf-addr-size=3 "${base[@]}" $o p.hex p.qdb -o elf m
  clean m.elf
  check "modes '${o:-none}': version, range lists, subprograms of h" "${c#*::}" \
    "$(sed -n 's/^ *Version: *\([0-9]*\)$/\1/p' "$r/m.elf.dd" | head -1)|$(sections m.elf | grep -c '^\.debug_ranges')|$(llvm-dwarfdump --debug-info "$r/m.elf" 2>/dev/null | awk '/DW_AT_name/ {n=$0} /DW_AT_low_pc/ && n ~ /"h"/ {sub(/.*\(/, ""); sub(/\)/, ""); print "h", $0}' | paste -sd '|')"
done
for c in 2:2 6:8; do
  ql --dwarf-addr-size=${c%%:*} "${opts[@]}" p.hex p.qdb -o elf a${c%%:*}
  clean a${c%%:*}.elf readelf
  check "--dwarf-addr-size=${c%%:*}: pointer size ${c#*:}" "0|${c#*:}" "$st|$(sed -n 's/^ *Pointer Size: *//p' "$r/a${c%%:*}.elf.dd" | head -1)"
done
for a in "" --dwarf-addr-size=9 --dwarf-addr-size=260; do
  before=$(ls -a "$r" | grep -vx "out\|err")
  ql $a "${opts[@]}" p.hex p.qdb -o elf bad
  want=${a#--dwarf-addr-size=}
  check "address size '${want}': fatal 632 naming it, status 1, no file and no temporary" \
    "1|632|(${want:-0})|$before" "$st|$(msgnums "$r/err")|$(grep -o '([0-9]*)$' "$r/err")|$(ls -a "$r" | grep -vx "out\|err")"
done

# ---- NYX12/NYX14: an assembly program in a delta-2 psect at byte 0x200 ----
n="$tmp/n"
mkdir "$n" && cd "$n" || exit 1
printf 'global _start,_two\npsect text0,class=CODE,delta=2\n_start:\nmovlw 1\nnop\n_two:\ngoto _start\n' >w.as
"$ORVIK_STAGE/nyx/bin/asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled -Ver=1.0 w.as || fail "asnyx"
"$ORVIK_STAGE/nyx/bin/linkra" --qdb=w.qdb -H+w.sym -Ptext0=100h -ACODE=0h-7FFh/2 -Ow.o w.obj 2>/dev/null || fail "linkra"
"$quillon" -m -PNYX14ZQ01,NYX14 --code-delta=2 --dwarf-addr-size=2 --dwarf-use-ranges=auto --dwarf-use-loclists=always \
  --code-spaces=0 --data-spaces=1 w.qdb -o elf w >out 2>err </dev/null
check "NYX14: status and messages" "0|" "$?|$(cat err)"
r=$n clean w.elf
check "NYX14: addresses in words (byte 0x200), symbols as the model holds them, OS ABI 0x42, flags 5" \
  "00000100|0x00000100 0x00000100|_two 00000102|_start 00000100|42|0x5" \
  "$(readelf -S -W w.elf | sed -n 's/^ *\[ *[0-9]*\] //p' | awk '$1 == "text0" {print $3}')|$(readelf -l -W w.elf | awk '$1 == "LOAD" {print $3, $4}')|$(readelf -s -W w.elf | awk '$8 ~ /^_(two|start)$/ {print $8, $2}' | paste -sd '|')|$(od -An -tx1 -j7 -N1 w.elf | tr -d ' ')|$(readelf -h w.elf | sed -n 's/^ *Flags: *//p')"
cd "$tmp" || exit 1

e2e_summary quillon_dwarf_prog "quillon DWARF output"
