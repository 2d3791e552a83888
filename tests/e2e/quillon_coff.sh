#!/usr/bin/env bash
# quillon on a real nyxc18 build of blink.c: the linker's symbol file read
# and written back, the Corvane COFF file written (checked by coffwalk.py,
# which knows the layout), dumped and read back; the COFF writer's edge
# cases; and the reader's messages on cut and patched copies of the file.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
quillon="$ORVIK_STAGE/nyx/bin/quillon"
walk=(python3 "$ORVIK_SOURCE_DIR/tests/tools/coffwalk.py")
spaces=(--code-spaces=0 --data-spaces=1)
r="$tmp/real"
mkdir "$r" && cp "$ORVIK_SOURCE_DIR/examples/blink.c" "$r/"
(cd "$r" && "$ORVIK_STAGE/nyx/bin/nyxc18" --chip=NYX18ZQ01 --output=intel blink.c >build.log 2>&1) ||
  { echo "FAIL nyxc18: $(cat "$r/build.log")"; exit 1; }

# ql ARGS...: quillon in $r; stdout in $r/out, stderr in $r/err, status in $st.
ql() {
  (cd "$r" && "$quillon" "$@" >out 2>err </dev/null)
  st=$?
}

# ---- The symbol file ----
ql "${spaces[@]}" blink.sym -o mirabel a
check "blink.sym -> a.sym: status and messages" "0|" "$st|$(cat "$r/err")"
ql "${spaces[@]}" a.sym -o mirabel b
check "a.sym -> b.sym: status and messages" "0|" "$st|$(cat "$r/err")"
# The globals' file is named after the file read, and the segment numbers
# are the reader's table positions, which the linker's class words and
# bound symbols make sparse: without those, the two files are the same.
strip() { sed 2d "$1" | awk '{ $3 = ""; print }'; }
check "a.sym and b.sym agree but for names and numbers" "$(strip "$r/a.sym")" "$(strip "$r/b.sym")"
check "a.sym names blink.sym" "blink.sym" "$(sed -n 2p "$r/a.sym")"
# Read back under the name it names, a written file is written unchanged.
cp "$r/blink.sym" "$r/orig.sym" && cp "$r/b.sym" "$r/blink.sym"
ql "${spaces[@]}" blink.sym -o mirabel c
sed 2s/^a.sym/blink.sym/ "$r/b.sym" >"$r/b2.sym"
check "b.sym read as blink.sym -> c.sym: status" "0|" "$st|$(cat "$r/err")"
sed 2s/^blink.sym/a.sym/ "$r/c.sym" >"$r/c2.sym"
check_file "a written symbol file reads back unchanged" "$r/b.sym" "$r/c2.sym"
cp "$r/orig.sym" "$r/blink.sym"

# ---- COFF from the same build ----
coff=(-a -m -k -PNYX18ZQ01,18A1,NYX18 "${spaces[@]}" blink.hex blink.qdb)
ql "${coff[@]}" -o ccoff
check "COFF write: status and messages" "0|" "$st|$(cat "$r/err")"
[ -f "$r/blink.cof" ] || fail "COFF write: no blink.cof"
"${walk[@]}" "$r/blink.cof" --proc 18A1 --step 2 >"$r/walk" || fail "coffwalk: $(cat "$r/walk")"
grep -q '^section 1 \$FAKE_ABS1 ' "$r/walk" || fail "coffwalk: no bss section of the fake absolute segment"
grep -q '^section [0-9]* text0 0x3FEC ' "$r/walk" || fail "coffwalk: no text section for main"
# The time stamp aside, two writes give the same bytes.
cp "$r/blink.cof" "$r/first.cof"
ql "${coff[@]}" -o ccoff
mask() { python3 -c 'import sys; d = bytearray(open(sys.argv[1], "rb").read()); d[4:8] = bytes(4); sys.stdout.buffer.write(d)' "$1"; }
cmp -s <(mask "$r/first.cof") <(mask "$r/blink.cof") ||
  fail "two COFF writes differ beyond the time stamp"

# The dump shows what the walker found.
ql -d -v -v blink.cof
check "COFF dump: status" "0" "$st"
check "COFF dump: the headers" "COFF header:
	Magic:		0x1240
	Sections:	$(grep -c '^section' "$r/walk")
	Opthdr:		18
	Flags:		0x2 Executable
Optional header:
	Magic:		0x1388 (Mirabel Software)
	Version:	23100
	Processor:	0x18A1
	ROM width:	8
	RAM width:	8" "$(sed -n '1,15p' "$r/out" | grep -v 'Dated:\|Symptr:\|Nsyms:\|^$')"
grep -q '^Section 0: ABS: @0 scnptr 0x0 relptr 0x0 lnnoptr 0x0 size 0x0 lines 0 relocs 0 flags 0x1000 ( absolute )$' "$r/out" ||
  fail "COFF dump: the ABS section line: $(grep '^Section 0' "$r/out")"
sed -En 's/^Section ([0-9]+): (.*): @([0-9A-F]+) .* size 0x([0-9A-F]+) lines ([0-9]+) .*/section \1 \2 0x\3 0x\4 \5/p' "$r/out" >"$r/dsec"
check "dump and walker: sections" "$(grep '^section' "$r/walk")" "$(cat "$r/dsec")"
classes="$(sed -n '/^Symbol table:/,/^$/p' "$r/out" | sed -En 's/^ *([0-9]+):\t *([^0-9]*[^ 0-9]) [0-9]+ .*/\1 \2/p')"
want="$(grep '^symbol' "$r/walk" | while read -r _ k c; do
  case $c in
  2) n="external symbol" ;; 3) n=static ;; 4) n="register variable" ;; 5) n="external definition" ;;
  6) n=label ;; 8) n="member of structure" ;; 10) n="structure tag" ;; 18) n="bit field" ;;
  100) n=".bb or .eb" ;; 101) n=".bf or .ef" ;; 102) n="end of structure" ;; 103) n="file name" ;;
  107) n="end of file" ;; *) n="class $c" ;;
  esac
  echo "$k $n"
done)"
check "dump and walker: symbol classes" "$want" "$classes"

# Read back: one segment per section, one symbol per class 2, 3 and 6 entry.
ql "${spaces[@]}" -v -v blink.cof -o mirabel r
check "COFF read: status" "0" "$st"
nsec=$(grep -c '^section' "$r/walk")
check "COFF read: one segment per section" "$nsec" "$(sed -n 's/^Segments: //p' "$r/err")"
nsym=$(grep -cE '^symbol [0-9]+ (2|3|6)$' "$r/walk")
check "COFF read: one symbol per class 2, 3 and 6 entry" "$nsym" "$(sed -n 's/^Files: [0-9]*, syms: \([0-9]*\).*/\1/p' "$r/err")"
check "COFF read: the files are the .file entries' names" "2" "$(grep -c '^File: .*blink\.\(c\|as\)$' "$r/err")"

# The driver's own COFF output goes through the same writer.
d2="$tmp/drv"
mkdir "$d2" && cp "$ORVIK_SOURCE_DIR/examples/blink.c" "$d2/"
(cd "$d2" && "$ORVIK_STAGE/nyx/bin/nyxc18" --chip=NYX18ZQ01 --output=ccof blink.c >build.log 2>&1) ||
  fail "nyxc18 --output=ccof: $(cat "$d2/build.log")"
"${walk[@]}" "$d2/blink.cof" --step 2 >"$d2/walk" || fail "coffwalk on nyxc18's blink.cof: $(cat "$d2/walk")"

# ---- Fatal 600 from the -p fields: no output left behind ----
for p in "" "-P,18A1" "-PX,zz" "-PNYX18ZQ01,18A1,NYX13x"; do
  rm -f "$r/bad.cof"
  ql -a -m $p "${spaces[@]}" blink.hex blink.qdb -o ccoff bad
  check "'$p': status and messages" "1|600" "$st|$(msgnums "$r/err")"
  [ -e "$r/bad.cof" ] && fail "'$p': a partial bad.cof was left"
done

# ---- The reader and the dump on cut and patched copies of blink.cof ----
# patch OUT OFFSET FORMAT VALUE: a copy of blink.cof with one field packed over;
# a negative OFFSET counts from the symbol table.  cut OUT SIZE: its first SIZE bytes.
patch() {
  python3 - "$r/blink.cof" "$r/$1" "$2" "$3" "$4" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
off, fmt, val = int(sys.argv[3], 0), sys.argv[4], int(sys.argv[5], 0)
if off < 0:
    off = struct.unpack_from("<I", data, 8)[0] + (-off - 1)
struct.pack_into(fmt, data, off, val)
open(sys.argv[2], "wb").write(data)
PY
}
cut() { head -c "$2" "$r/blink.cof" >"$r/$1"; }
strat=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(); print(struct.unpack_from("<I", d, 8)[0] + 20 * struct.unpack_from("<I", d, 12)[0])' "$r/blink.cof")
size=$(stat -c %s "$r/blink.cof")
text0=$((38 + 40 * $(awk '$1 == "section" && $3 == "text0" { print $2 }' "$r/walk")))
label=$(awk '$1 == "symbol" && $3 == 6 { print $2; exit }' "$r/walk")
eof=$(awk '$1 == "symbol" && $3 == 107 { k = $2 } END { print k }' "$r/walk")
# The optional header taken out: the offsets move back by its 18 bytes.
python3 - "$r/blink.cof" "$r/noopt.cof" <<'PY'
import struct, sys
d = bytearray(open(sys.argv[1], "rb").read())
n = struct.unpack_from("<H", d, 2)[0]
struct.pack_into("<I", d, 8, struct.unpack_from("<I", d, 8)[0] - 18)
struct.pack_into("<H", d, 16, 0)
for k in range(n):
    h = 38 + 40 * k
    for f in (20, 28):
        v = struct.unpack_from("<I", d, h + f)[0]
        if v:
            struct.pack_into("<I", d, h + f, v - 18)
open(sys.argv[2], "wb").write(d[:20] + d[38:])
PY
patch strshort.cof "$strat" "<I" 2
patch class50.cof -$((20 * label + 19)) "<B" 50
patch version.cof 22 "<I" 1
patch opt20.cof 16 "<H" 20
patch nsyms.cof -$((20 * eof + 20)) "<B" 200
patch huge.cof "$strat" "<I" 0x7FFFFFFF
patch scns.cof 2 "<H" 1000
patch data.cof $((text0 + 20)) "<I" 0x7FFFFFF0
patch lines.cof $((text0 + 28)) "<I" 0x7FFFFFF0
cut hdr.cof 10
cut opt.cof 30
cut strsize.cof $((strat + 2))
cut strtab.cof $((size - 1))
# name | file | options | status | messages | the part 1037 names
cases=(
  "no optional header: read|noopt.cof|-iccoff|1|1043 639"
  "no optional header: dump|noopt.cof|-d|0|"
  "string table of 2 bytes|strshort.cof|-iccoff|1|1038"
  "unknown symbol class|class50.cof||0|633"
  "wrong version|version.cof|-d|1|638"
  "optional header of 20 bytes|opt20.cof|-d|1|1036"
  "auxiliary count past the end|nsyms.cof|-d -v|1|1039 634"
  "string table size 0x7FFFFFFF|huge.cof|-iccoff|1|1037|COFF string table"
  "short read: COFF header|hdr.cof|-iccoff|1|1037|COFF header"
  "short read: Corvane optional header|opt.cof|-iccoff|1|1037|Corvane optional header"
  "short read: COFF string table size|strsize.cof|-iccoff|1|1037|COFF string table size"
  "short read: COFF string table|strtab.cof|-iccoff|1|1037|COFF string table"
  "short read: COFF section header|scns.cof|-iccoff|1|1037|COFF section header"
  "short read: COFF data|data.cof|-iccoff|1|1037|COFF data"
  "short read: COFF line number|lines.cof|-iccoff|1|1037|COFF line number"
  "dump short read: COFF string table|strtab.cof|-d -iccoff|1|1037 634|COFF string table"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name file opts wst wmsg part <<<"$c"
  read -ra o <<<"$opts"
  ql "${spaces[@]}" "${o[@]}" "$file" -o mirabel cut
  check "$name" "$wst|$wmsg" "$st|$(msgnums "$r/err")"
  [ -z "$part" ] || grep -q "(1037) short read on $part\$" "$r/err" || fail "$name: 1037 names $part: $(cat "$r/err")"
done
# A name offset outside the string table reads as "??".
k=$(awk '$1 == "section" && length($3) > 8 { print $2; exit }' "$r/walk")
patch badname.cof $((38 + 40 * k + 4)) "<I" 0x7FFF0000
(cd "$r" && "$quillon" -d badname.cof >out 2>err)
check "a name outside the string table: status" "0" "$?"
grep -q "^Section $k: ??: @" "$r/out" || fail "a name outside the string table: $(grep "^Section $k" "$r/out")"
check "no optional header: the dump shows none" "" "$(cd "$r" && "$quillon" -d noopt.cof 2>/dev/null | grep 'Optional header')"

e2e_summary quillon_coff "quillon COFF and symbol file"
