#!/usr/bin/env bash
# quillon -o elf, mostly without DWARF: a real nyxc18 build of blink.c and a small
# hand-written QDB/HEX pair, each checked by readelf (no warning, no
# error): the header values, the section order, the program headers, the
# symbol table's locals-first order, a segment whose image stops short, the
# coverage notes sorted by name with the QDB's bytes, big-endian output,
# and the DWARF sections' place when DWARF is wanted.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
quillon="$ORVIK_STAGE/nyx/bin/quillon"
command -v readelf >/dev/null || { echo "FAIL readelf is not installed (scripts/install-deps.sh)"; exit 1; }
opts=(--dwarf-addr-size=3 -m -PNYX18ZQ01,NYX18 --dwarf-use-ranges=auto --dwarf-use-loclists=always
  --code-spaces=0 --data-spaces=1 --code-delta=1)
r="$tmp/real"
mkdir "$r" && cp "$ORVIK_SOURCE_DIR/examples/blink.c" "$r/"
(cd "$r" && "$ORVIK_STAGE/nyx/bin/nyxc18" --chip=NYX18ZQ01 --output=intel blink.c >build.log 2>&1) ||
  { echo "FAIL nyxc18: $(cat "$r/build.log")"; exit 1; }
cp "$ORVIK_SOURCE_DIR"/tests/fixtures/quillon/elfw/w.* "$r/"

# ql ARGS...: quillon in $r; stderr in $r/err, status in $st.
ql() {
  (cd "$r" && "$quillon" "$@" >out 2>err </dev/null)
  st=$?
}
# clean NAME.elf: readelf -a -W exits 0 and writes nothing on stderr.
clean() {
  readelf -a -W "$r/$1" >"$r/$1.re" 2>"$r/$1.rerr"
  check "$1: readelf status and stderr" "0|" "$?|$(cat "$r/$1.rerr")"
}
# sections FILE: "name type flags" per section after the null one.
sections() {
  readelf -S -W "$r/$1" | sed -n 's/^ *\[ *[1-9][0-9]*\] //p' | awk '{f=$7; if (f ~ /^[0-9]+$/) f="-"; print $1, $2, f}'
}

# ---- Driver options, QDB road ----
ql "${opts[@]}" --disable-dwarf blink.hex blink.qdb -o elf b
check "blink.qdb: status and messages" "0|" "$st|$(cat "$r/err")"
clean b.elf
check "header: machine 204, OS ABI 0x82, class/data/type" "204|82|ELF32|2's complement, little endian|EXEC (Executable file)|0x5" \
  "$(od -An -tu2 -j18 -N2 "$r/b.elf" | tr -d ' ')|$(od -An -tx1 -j7 -N1 "$r/b.elf" | tr -d ' ')|$(sed -n 's/^ *Class: *//p;s/^ *Data: *//p;s/^ *Type: *//p;s/^ *Flags: *//p' "$r/b.elf.re" | paste -sd '|')"
check "no .debug_ section under --disable-dwarf" "0" "$(sections b.elf | grep -c '^\.debug_')"
check "the tables after the segments, .shstrtab last" ".strtab STRTAB -|.symtab SYMTAB -|.shstrtab STRTAB -" \
  "$(sections b.elf | grep -E '^\.(strtab|symtab|shstrtab) ' | paste -sd '|')"
check "first program header NULL, then LOAD only" "NULL" \
  "$(readelf -l -W "$r/b.elf" | sed -n 's/^  \([A-Z_]*\) *0x.*/\1/p' | uniq | grep -v LOAD | paste -sd ' ')"
check "one LOAD per sized segment" "$(readelf -S -W "$r/b.elf" | sed -n 's/^ *\[ *[1-9][0-9]*\] //p' | awk '$2 ~ /PROGBITS|NOBITS/ && $5 != "000000" {n++} END {print n+0}')" \
  "$(readelf -l -W "$r/b.elf" | grep -c '^  LOAD')"

check "symbol types from the SDB records: function, object, absolute object" "_LATA OBJECT ABS|_main FUNC|_pattern OBJECT" \
  "$(readelf -s -W "$r/b.elf" | awk '$8 == "_main" {print $8, $4} $8 == "_pattern" {print $8, $4} $8 == "_LATA" {print $8, $4, $7}' | paste -sd '|')"

# ---- Locals first, then globals, each in model order ----
printf '%s\n' '_ga 10 0 ABS 0' '_gb 20 0 CODE 0' '%locals' '_la 30 0 ABS 0' '_lb 24 0 CODE 0' >"$r/l.sym"
ql "${opts[@]}" --disable-dwarf l.sym -o elf l
check "l.sym: status and messages" "0|" "$st|$(cat "$r/err")"
clean l.elf
check "locals first, sh_info at the first global" "3|_la LOCAL ABS|_lb LOCAL 1|_ga GLOBAL ABS|_gb GLOBAL 1" \
  "$(readelf -S -W "$r/l.elf" | sed -n 's/^ *\[ *[1-9][0-9]*\] //p' | awk '$1 == ".symtab" {print $(NF-1)}')|$(readelf -s -W "$r/l.elf" | awk '$1 ~ /^[1-9][0-9]*:$/ {print $8, $5, $7}' | paste -sd '|')"
ql "${opts[@]}" --disable-dwarf blink.hex blink.sym -o elf m
check "blink.sym: status and messages" "0|" "$st|$(cat "$r/err")"
clean m.elf

# ---- Hand-written fixture ----
ql "${opts[@]}" --disable-dwarf w.hex w.qdb -o elf w
check "fixture: status and messages" "0|" "$st|$(cat "$r/err")"
clean w.elf
check "fixture: sections" "BANK0 NOBITS WA|CODE PROGBITS WAX|.strtab STRTAB -|.symtab SYMTAB -|.codecov_info LOUSER+0xcc0 -|.codecov_info.hdr LOUSER+0xcc1 -|.shstrtab STRTAB -" \
  "$(sections w.elf | paste -sd '|')"
check "fixture: note bytes as in the QDB" "aabbcc|01020304" \
  "$(readelf -x .codecov_info "$r/w.elf" | sed -n 's/^  0x[0-9a-f]* \([0-9a-f]*\) .*/\1/p')|$(readelf -x .codecov_info.hdr "$r/w.elf" | sed -n 's/^  0x[0-9a-f]* \([0-9a-f]*\) .*/\1/p')"
# shdr NAME FIELD: a section's field from readelf -S (Off, Size by name).
shdr() { readelf -S -W "$r/$1" | awk -v n="$2" -v f="$3" '{sub(/^ *\[ *[0-9]+\] /, "")} $1 == n {print (f == "off") ? $4 : $5}'; }
code_off=$((16#$(shdr w.elf CODE off))) code_size=$((16#$(shdr w.elf CODE size)))
check "short image: sh_size 0x40, .strtab right after it; the empty s segment takes no bytes" "64 $((code_off + 64)) 52" \
  "$code_size $((16#$(shdr w.elf .strtab off))) $((16#$(shdr w.elf BANK0 off)))"
check "short image: the tail reads as zeros" "$(printf '00%.0s' $(seq 48))" \
  "$(od -An -tx1 -v -j$((code_off + 16)) -N48 "$r/w.elf" | tr -d ' \n')"
check "short image: the image bytes" "000102030405060708090a0b0c0d0e0f" \
  "$(od -An -tx1 -v -j$code_off -N16 "$r/w.elf" | tr -d ' \n')"
check "program headers: NULL, BANK0 RW 0/0x10, CODE RWE 0x10/0x40" \
  "NULL 0x000000 0x00000000 0x00000000 0x00000 0x00000     0|LOAD 0x000034 0x00000020 0x00000020 0x00000 0x00010 RW  0|LOAD $(printf '0x%06x' $code_off) 0x00000000 0x00000000 0x00010 0x00040 RWE 0" \
  "$(readelf -l -W "$r/w.elf" | sed -n 's/^  \(NULL\|LOAD\) *\(.*\)$/\1 \2/p' | sed 's/ *$//' | paste -sd '|')"
check "symbols: absolute first, then by segment" "_abs ABS|_g 1|_f 2|_main 2" \
  "$(readelf -s -W "$r/w.elf" | awk '$1 ~ /^[1-9][0-9]*:$/ {print $8, $7}' | paste -sd '|')"

check "quillon -d: the section and symbol counts readelf gives" \
  "$(readelf -h "$r/w.elf" | sed -n 's/^ *Number of section headers: *//p') $(readelf -s -W "$r/w.elf" | grep -c '^ *[0-9]*:')" \
  "$("$quillon" -d -v "$r/w.elf" 2>/dev/null | awk '/^Section Headers:/ {s=1} /^Symbol Table:/ {s=0; y=1} s && /^[0-9A-F]+  / {n++} y && /^\t/ {m++} /^String table/ {y=0} END {print n+0, m+0}')"

# An EEPROM space's segment carries the EEPROM flag (processor-specific, "p").
ql "${opts[@]}" --disable-dwarf --eeprom-spaces=1 w.hex w.qdb -o elf e
check "EEPROM space: status, BANK0 flagged, CODE not" "0||BANK0 NOBITS WAp|CODE PROGBITS WAX" \
  "$st|$(cat "$r/err")|$(sections e.elf | grep -E '^(BANK0|CODE) ' | paste -sd '|')"

# ---- Big-endian: the same values ----
ql "${opts[@]}" --disable-dwarf -b w.hex w.qdb -o elf wb
check "-b: status and messages" "0|" "$st|$(cat "$r/err")"
clean wb.elf
check "-b: big endian, EI_DATA 2" "2's complement, big endian|02" "$(sed -n 's/^ *Data: *//p' "$r/wb.elf.re")|$(od -An -tx1 -j5 -N1 "$r/wb.elf" | tr -d ' ')"
check "-b: every other readelf line the same" "" \
  "$(diff <(grep -v '^ *Data:\|^ *Magic:' "$r/w.elf.re") <(grep -v '^ *Data:\|^ *Magic:' "$r/wb.elf.re"))"

# ---- No segments: only the NULL program header ----
grep -v '^BANK0 1\|^CODE 0' "$r/w.qdb" >"$r/n.qdb"
ql "${opts[@]}" --disable-dwarf n.qdb -o elf n
check "no segments: status" "0|" "$st|$(cat "$r/err")"
clean n.elf
check "no segments: e_phnum 1" "1" "$(od -An -tu2 -j44 -N2 "$r/n.elf" | tr -d ' ')"

# ---- DWARF asked for: the module without SDB file is one unit ----
ql "${opts[@]}" w.hex w.qdb -o elf d
check "DWARF: status and messages" "0|" "$st|$(cat "$r/err")"
clean d.elf
check "DWARF: the sections between .symtab and the notes, empty ones left out" \
  ".symtab SYMTAB -|.debug_abbrev PROGBITS -|.debug_info PROGBITS -|.debug_line PROGBITS -|.debug_aranges PROGBITS -|.codecov_info LOUSER+0xcc0 -" \
  "$(sections d.elf | sed -n '/^\.symtab /,/^\.codecov_info /p' | paste -sd '|')"

e2e_summary quillon_elf_write "quillon ELF writer"
