#!/usr/bin/env bash
# quillon's .debug_abbrev and .debug_loc writers, read back by independent
# readers: dwarfsec writes the sections from a description, they are wrapped
# into an ELF32 object, and binutils' readelf, llvm-dwarfdump and libdwarf's
# dwarfdump list them; each listing, and quillon's own dumps of the same
# bytes, must show the codes, tags, children flags, attribute/form pairs and
# list entries written.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
dwarfsec="$ORVIK_STAGE/nyx/bin/dwarfsec"
for tool in as objcopy readelf llvm-dwarfdump dwarfdump python3; do
  command -v "$tool" >/dev/null || { echo "FAIL $tool is not installed (scripts/install-deps.sh)"; exit 1; }
done

cat >"$tmp/desc" <<'DESC'
ranges auto
addr-size 4
abbrev compile_unit 1 1 1
abbrev subprogram 1 1 1 1 0 2
abbrev subprogram 0 0 0 0 0 1
abbrev basic_type 1
abbrev structure_type 1 1 300
abbrev union_type 0 0 0
abbrev member 0 0
abbrev variable 1 0 2
abbrev parameter 1
abbrev enum_type 1 1
abbrev lexical_block 1 0 1
abbrev compile_unit 1 1 1
list reg 5 0x10 0x1f ; stack -2 0x30 0x3f
list abs 0x1234 0x100 0x1ff ; reg 40 0x200 0x2ff ; symbol 0x89abcdef 0x300 0x300
write abbrev abbrev.bin
write loc loc.bin
dump abbrev abbrev.bin
dump loc loc.bin
DESC
(cd "$tmp" && "$dwarfsec" desc >"$tmp/own" 2>"$tmp/err")
check "dwarfsec status" "0" "$?"
check "dwarfsec stderr" "" "$(cat "$tmp/err")"
check "codes in first-request order, the repeated request keeps its code" \
  "1 2 3 4 5 6 7 8 9 10 11 1|0 39" \
  "$(sed -n 's/^abbrev [a-z_]* //p' "$tmp/own" | tr '\n' ' ' | sed 's/ $//')|$(sed -n 's/^list //p' "$tmp/own" | tr '\n' ' ' | sed 's/ $//')"

# The shapes asked for, as "code tag children" lines each followed by its
# "attribute form" lines.
abbrev_want='1 DW_TAG_compile_unit yes
DW_AT_stmt_list DW_FORM_data4
DW_AT_producer DW_FORM_string
DW_AT_language DW_FORM_data2
DW_AT_name DW_FORM_string
DW_AT_comp_dir DW_FORM_string
DW_AT_low_pc DW_FORM_addr
DW_AT_high_pc DW_FORM_addr
2 DW_TAG_subprogram yes
DW_AT_sibling DW_FORM_ref4
DW_AT_name DW_FORM_string
DW_AT_type DW_FORM_ref4
DW_AT_external DW_FORM_flag
DW_AT_decl_file DW_FORM_udata
DW_AT_decl_line DW_FORM_udata
DW_AT_ranges DW_FORM_data4
DW_AT_frame_base DW_FORM_block1
DW_AT_inline DW_FORM_data1
3 DW_TAG_subprogram no
DW_AT_name DW_FORM_string
DW_AT_decl_file DW_FORM_udata
DW_AT_decl_line DW_FORM_udata
DW_AT_low_pc DW_FORM_addr
DW_AT_high_pc DW_FORM_addr
DW_AT_inline DW_FORM_data1
4 DW_TAG_base_type no
DW_AT_name DW_FORM_string
DW_AT_byte_size DW_FORM_data1
DW_AT_encoding DW_FORM_data1
DW_AT_bit_size DW_FORM_data1
DW_AT_bit_offset DW_FORM_data1
5 DW_TAG_structure_type yes
DW_AT_sibling DW_FORM_ref4
DW_AT_name DW_FORM_string
DW_AT_byte_size DW_FORM_data2
DW_AT_decl_file DW_FORM_data1
DW_AT_decl_line DW_FORM_data2
6 DW_TAG_union_type no
DW_AT_declaration DW_FORM_flag
DW_AT_decl_file DW_FORM_data1
DW_AT_decl_line DW_FORM_data2
7 DW_TAG_member no
DW_AT_name DW_FORM_string
DW_AT_type DW_FORM_ref4
DW_AT_data_member_location DW_FORM_block1
8 DW_TAG_variable no
DW_AT_name DW_FORM_string
DW_AT_decl_file DW_FORM_data1
DW_AT_decl_line DW_FORM_data2
DW_AT_type DW_FORM_ref4
DW_AT_external DW_FORM_flag
DW_AT_location DW_FORM_data4
9 DW_TAG_formal_parameter no
DW_AT_name DW_FORM_string
DW_AT_decl_file DW_FORM_data1
DW_AT_decl_line DW_FORM_data2
DW_AT_type DW_FORM_ref4
DW_AT_location DW_FORM_block2
10 DW_TAG_enumeration_type yes
DW_AT_sibling DW_FORM_ref4
DW_AT_name DW_FORM_string
DW_AT_byte_size DW_FORM_data1
DW_AT_decl_file DW_FORM_data1
DW_AT_decl_line DW_FORM_data2
11 DW_TAG_lexical_block yes
DW_AT_sibling DW_FORM_ref4
DW_AT_low_pc DW_FORM_addr
DW_AT_high_pc DW_FORM_addr'

# The entries of the two lists (the base-address selection entries set the
# base to 0): "list offset", then "begin end operation operand".
loc_want='list 0
16 32 DW_OP_reg5
48 64 DW_OP_fbreg -2
list 39
256 512 DW_OP_addr 4660
512 768 DW_OP_regx 40
768 769 DW_OP_addr 2309737967'

# A unit header (version 2, abbreviations at 0, address size 4) with no
# entries, so that the readers know the address size of the lists.
printf '\x08\x00\x00\x00\x02\x00\x00\x00\x00\x00\x04\x00' >"$tmp/info.bin"
(cd "$tmp" && as --32 -o e.o /dev/null &&
  objcopy --add-section .debug_abbrev=abbrev.bin --add-section .debug_loc=loc.bin \
    --add-section .debug_info=info.bin e.o w.o)
check "wrapped into an ELF32 object" "0" "$?"

# norm KIND: one reader's listing on stdin in the forms above.
norm() {
  python3 -c '
import re, sys
kind = sys.argv[1]
out = []
for line in sys.stdin:
    line = line.rstrip("\n")
    if kind in ("readelf", "own-abbrev"):
        m = re.match(r"^ +(\d+) +(DW_TAG_\w+) +\[(has|no) children\]", line)
        if m:
            out.append("%s %s %s" % (m.group(1), m.group(2), "yes" if m.group(3) == "has" else "no"))
            continue
        m = re.match(r"^    (DW_AT_\w+) +(DW_FORM_\w+)$", line)
        if m:
            out.append("%s %s" % m.groups())
    elif kind == "llvm-abbrev":
        m = re.match(r"^\[(\d+)\] (DW_TAG_\w+)\tDW_CHILDREN_(yes|no)", line)
        if m:
            out.append("%s %s %s" % m.groups())
            continue
        m = re.match(r"^\t(DW_AT_\w+)\t(DW_FORM_\w+)$", line)
        if m:
            out.append("%s %s" % m.groups())
    elif kind == "dwarfdump":
        m = re.match(r"^<.*><code: *(\d+)> (DW_TAG_\w+) +DW_children_(yes|no)", line)
        if m:
            out.append("%s %s %s" % m.groups())
            continue
        m = re.match(r"^ +<0x[0-9a-f]+> +(DW_AT_\w+) +(DW_FORM_\w+)$", line)
        if m:
            out.append("%s %s" % m.groups())
    elif kind == "llvm-loc":
        m = re.match(r"^(0x[0-9a-f]+):", line)
        if m:
            out.append("list %d" % int(m.group(1), 16))
            continue
        m = re.match(r"^ +\[(0x[0-9a-f]+), (0x[0-9a-f]+)\): (DW_OP_\w+) ?(\S*)", line)
        if m:
            b, e, op, v = m.groups()
            if op in ("DW_OP_addr", "DW_OP_regx"):
                v = str(int(v, 16))
            elif re.match(r"DW_OP_reg\d+$", op):
                v = ""
            out.append(" ".join(x for x in (str(int(b, 16)), str(int(e, 16)), op, v) if x))
    elif kind == "own-loc":
        m = re.match(r"^  ([0-9a-f]{8}) ([0-9a-f]+) ([0-9a-f]+) \(base address\)$", line)
        if m:
            out.append("list %d" % int(m.group(1), 16))
            continue
        m = re.match(r"^ {11}([0-9a-f]+) ([0-9a-f]+) \((DW_OP_\w+)(?:: (\S+))?\)$", line)
        if m:
            b, e, op, v = m.groups()
            if v is not None and v.startswith("0x"):
                v = str(int(v, 16))
            out.append(" ".join(x for x in (str(int(b, 16)), str(int(e, 16)), op, v or "") if x))
print("\n".join(out))
' "$1"
}

check "readelf --debug-dump=abbrev" "$abbrev_want" "$(readelf --debug-dump=abbrev "$tmp/w.o" | norm readelf)"
check "llvm-dwarfdump --debug-abbrev" "$abbrev_want" "$(llvm-dwarfdump --debug-abbrev "$tmp/w.o" | norm llvm-abbrev)"
check "dwarfdump -b" "$abbrev_want" "$(dwarfdump -b "$tmp/w.o" | norm dwarfdump)"
check "quillon's abbreviation dump" "$abbrev_want" "$(norm own-abbrev <"$tmp/own")"
check "llvm-dwarfdump --debug-loc" "$loc_want" "$(llvm-dwarfdump --debug-loc "$tmp/w.o" | norm llvm-loc)"
check "quillon's location dump" "$loc_want" "$(norm own-loc <"$tmp/own")"
check "quillon's location dump: base entries and list ends" "2 2" \
  "$(grep -c '^  [0-9a-f]\{8\} ffffffff 00000000 (base address)$' "$tmp/own") $(grep -c '^           <End of list>$' "$tmp/own")"
# The table ends with one zero byte after the last abbreviation's (0, 0).
check "closing zero byte" "000000" "$(tail -c 3 "$tmp/abbrev.bin" | od -An -tx1 | tr -d ' \n')"

e2e_summary quillon_dwarf_abbrev_loc "DWARF abbreviation/location"
