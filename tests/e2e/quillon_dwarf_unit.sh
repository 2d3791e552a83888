#!/usr/bin/env bash
# quillon's .debug_info, .debug_line, .debug_pubnames, .debug_aranges and
# .debug_ranges writers, read back by independent readers: dwarfsec writes a
# compile unit with every kind of entry, its line table, names and ranges;
# the sections are wrapped into an ELF32 object; llvm-dwarfdump --verify
# finds no error, binutils' readelf shows the entries at the offsets they
# were written with the patched type references and siblings, the chosen
# line opcodes and rows, versions 2 of the name and range tables and their
# tuples, and quillon's own dumps of those three sections agree with it.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
dwarfsec="$ORVIK_STAGE/nyx/bin/dwarfsec"
for tool in as objcopy readelf llvm-dwarfdump python3; do
  command -v "$tool" >/dev/null || { echo "FAIL $tool is not installed (scripts/install-deps.sh)"; exit 1; }
done

cat >"$tmp/desc" <<'DESC'
ranges auto
addr-size 4
unit m.c 0x100 0x1ff 0x300 0x33f
row 1 0x100
row 1 4
row 1 15
row 1 30
row 100 0
row -3 80
seq
row 2 0x300
row 1 2
variable count int extern 5
variable later later_t static -
base int int 2 5
pointer ptr int 2
qualified cvint int const volatile
typedef T cvint
subroutine fn int
array arr int 9
struct S pair 4
member first int 0
member second ptr 200
end
union U either 2
member a int 0
member b ptr 0
end
enum E colour 1
enumerator red 0
enumerator blue -1
end
base later_t char 1 6
function main int extern 0x100 0x1ff
param argc int 3
variable local int static list
block 0x110 0x11f
variable inner int static 7
end
end
function helper - static 0x300 0x30f 0x320 0x33f
param x ptr -
end
unit-end
write abbrev abbrev.bin
write info info.bin
write line line.bin
write pubnames pubnames.bin
write aranges aranges.bin
write ranges ranges.bin
write loc loc.bin
dump pubnames pubnames.bin
dump aranges aranges.bin
dump ranges ranges.bin
DESC
(cd "$tmp" && "$dwarfsec" desc >"$tmp/own" 2>"$tmp/err")
check "dwarfsec status" "0" "$?"
check "dwarfsec stderr" "" "$(cat "$tmp/err")"
(cd "$tmp" && as --32 -o e.o /dev/null &&
  objcopy --add-section .debug_abbrev=abbrev.bin --add-section .debug_info=info.bin \
    --add-section .debug_line=line.bin --add-section .debug_aranges=aranges.bin \
    --add-section .debug_pubnames=pubnames.bin --add-section .debug_ranges=ranges.bin \
    --add-section .debug_loc=loc.bin e.o w.o)
check "wrapped into an ELF32 object" "0" "$?"

llvm-dwarfdump --verify "$tmp/w.o" >"$tmp/verify" 2>&1
check "llvm-dwarfdump --verify status" "0" "$?"
check "llvm-dwarfdump --verify" "No errors." "$(grep -E '^(No errors\.|error:|warning:)' "$tmp/verify")"

readelf --debug-dump=info "$tmp/w.o" >"$tmp/info" 2>&1
# info KIND: facts of readelf's .debug_info listing, one a line.
info() {
  python3 - "$1" "$tmp/info" "$tmp/own" <<'PY'
import re, sys
kind, path, own = sys.argv[1:]
entries = []  # [depth, offset, tag, attrs]
for line in open(path):
    m = re.match(r"^ <(\d+)><([0-9a-f]+)>: Abbrev Number: (\d+)(?: \((DW_TAG_\w+)\))?", line)
    if m:
        entries.append([int(m.group(1)), int(m.group(2), 16), m.group(4), {}])
        continue
    m = re.match(r"^ +<[0-9a-f]+> +(DW_AT_\w+) *: (.*)$", line)
    if m and entries:
        entries[-1][3][m.group(1)] = m.group(2).strip()
byoff = {e[1]: e for e in entries}
def name(e):
    return e[3].get("DW_AT_name", e[2][7:] if e[2] else "null")
if kind == "offsets":
    # every entry dwarfsec reported, at its offset with its tag
    for l in open(own):
        if l.startswith("entry "):
            _, off, tag, _n = l.split()
            e = byoff.get(int(off))
            print("%s %s %s" % (off, tag, "ok" if e and e[2] == "DW_TAG_" + tag else "MISSING"))
elif kind == "types":
    for e in entries:
        t = e[3].get("DW_AT_type")
        if t:
            target = byoff.get(int(t.strip("<>"), 16))
            print("%s -> %s" % (name(e), name(target) if target else "NOTHING at " + t))
elif kind == "siblings":
    for i, e in enumerate(entries):
        s = e[3].get("DW_AT_sibling")
        if s:
            nxt = next((f for f in entries[i + 1:] if f[0] <= e[0]), None)
            print("%s %s" % (name(e), "ok" if nxt and nxt[1] == int(s.strip("<>"), 16) else "WRONG " + s))
elif kind == "pc":
    for e in entries:
        a = e[3]
        if "DW_AT_low_pc" in a or "DW_AT_ranges" in a:
            print("%s %s" % (name(e), " ".join(a[k] for k in ("DW_AT_low_pc", "DW_AT_high_pc", "DW_AT_ranges") if k in a)))
PY
}
check "readelf: the entries at the offsets written" "" "$(info offsets | grep -v ' ok$')"
check "readelf: every entry dwarfsec wrote is listed" "$(grep -c '^entry ' "$tmp/own")" "$(info offsets | grep -c ' ok$')"
check "readelf: type references, forward ones patched" "count -> int
later -> char
pointer_type -> int
volatile_type -> int
const_type -> volatile_type
T -> const_type
subroutine_type -> int
array_type -> int
first -> int
second -> pointer_type
a -> int
b -> pointer_type
main -> int
argc -> int
local -> int
inner -> int
x -> pointer_type" "$(info types)"
check "readelf: siblings point past the children" "array_type ok
pair ok
either ok
colour ok
main ok
Block ok
helper ok" "$(info siblings | sed 's/^lexical_block/Block/')"
check "readelf: program counters (high_pc one past the last address)" "m.c 0
main 0x100 0x200
lexical_block 0x110 0x120
helper 0x20" "$(info pc)"

# Line program: the opcodes chosen, then the rows they make.
check "readelf --debug-dump=rawline" "set_address 0x100
special 0 1
special 4 1
const_add_pc 12
special 3 1
advance_pc 30
special 0 1
advance_line 100
copy
advance_pc 80
special 0 -3
set_address 0x300
special 0 2
special 2 1
advance_pc 1
end_sequence" "$(readelf --debug-dump=rawline "$tmp/w.o" | sed -nE \
  -e 's/.*Extended opcode 2: set Address to (0x[0-9a-f]+).*/set_address \1/p' \
  -e 's/.*Special opcode [0-9]+: advance Address by ([0-9]+) to 0x[0-9a-f]+ and Line by (-?[0-9]+) to.*/special \1 \2/p' \
  -e 's/.*Advance PC by constant ([0-9]+) to.*/const_add_pc \1/p' \
  -e 's/.*Advance PC by ([0-9]+) to.*/advance_pc \1/p' \
  -e 's/.*Advance Line by (-?[0-9]+) to.*/advance_line \1/p' \
  -e 's/.*\] +Copy.*/copy/p' \
  -e 's/.*Extended opcode 1: End of Sequence.*/end_sequence/p')"
check "readelf --debug-dump=decodedline" "2 0x100
3 0x104
4 0x113
5 0x131
105 0x131
102 0x181
104 0x300
105 0x302
- 0x303" "$(readelf --debug-dump=decodedline "$tmp/w.o" | awk '$1 == "m.c" && NF >= 3 {print $2, $3}')"

# Names, address ranges and range lists: readelf's values, then quillon's own.
readelf --debug-dump=aranges,pubnames,Ranges "$tmp/w.o" >"$tmp/small"
check "readelf: versions of .debug_pubnames and .debug_aranges" "2 2" \
  "$(sed -n 's/^  Version: *//p' "$tmp/small" | tr '\n' ' ' | sed 's/ $//')"
# The names' offsets are those dwarfsec reported for the two extern entries.
names_want=$(awk '$1 == "entry" && ($4 == "count" || $4 == "main") {printf "%x %s\n", $2, $4}' "$tmp/own")
tuples_want='00000100 00000100
00000300 00000040'
# "list begin end", the list given by its offset.
ranges_want='0 ffffffff 0
0 100 200
0 300 340
0 0 0
20 ffffffff 0
20 300 310
20 320 340
20 0 0'
check "readelf: names" "$names_want" "$(awk '/Offset\tName/ {on = 1; next} on && NF == 2 {print $1, $2} on && NF == 0 {on = 0}' "$tmp/small")"
check "readelf: address ranges" "$tuples_want" \
  "$(awk '/Address +Length/ {on = 1; next} on && NF == 2 && $1 != "00000000" {print $1, $2}' "$tmp/small")"
check "readelf: range lists" "$ranges_want" "$(python3 -c '
import re, sys
for l in open(sys.argv[1]):
    m = re.match(r"^ +([0-9a-f]{8}) ([0-9a-f]{8}) ([0-9a-f]{8})", l)
    if m:
        print("%x %x %x" % tuple(int(x, 16) for x in m.groups()))
        continue
    m = re.match(r"^ +([0-9a-f]{8}) <End of list>", l)
    if m:
        print("%x 0 0" % int(m.group(1), 16))' "$tmp/small")"
check "quillon's names dump" "$names_want" \
  "$(sed -nE 's/^    0x0*([0-9A-F]+): "(.*)"$/\1 \2/p' "$tmp/own" | tr 'A-F' 'a-f')"
check "quillon's address-range dump" "$tuples_want" \
  "$(sed -nE 's/^ \[[0-9]+\] start: 0x([0-9a-f]{8})   end: 0x[0-9a-f]+   length: +[0-9]+ \(0x([0-9a-f]+)\)$/\1 \2/p' "$tmp/own" |
     while read -r s l; do printf '%s %08x\n' "$s" "0x$l"; done)"
check "quillon's range-list dump" "$ranges_want" "$(python3 -c '
import re, sys
on, start = False, 0
for l in open(sys.argv[1]):
    if re.match(r"^ +Offset +Begin +End$", l):
        on = True
        continue
    m = re.match(r"^ +([0-9a-f]+) +([0-9a-f]+) +([0-9a-f]+)( \((base address|end of list)\))?$", l)
    if on and m:
        off, b, e = (int(x, 16) for x in m.groups()[:3])
        if m.group(5) == "base address":
            start = off
        print("%x %x %x" % (start, b, e))' "$tmp/own")"
check "quillon's dumps: versions" "2 2" "$(sed -n 's/^  Version: *//p' "$tmp/own" | tr '\n' ' ' | sed 's/ $//')"

e2e_summary quillon_dwarf_unit "DWARF unit"
