#!/usr/bin/env bash
# linkra's map: the whole map of the two-module fixture in its exact widths,
# then the variants one at a time (long module names, the scale column,
# memory spaces, segment order, the banner and its wrapping, the symbol
# table's filters and layouts) and the HTML memory map.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/linkra.bash"
e2e_scratch
cd "$tmp" || exit 1

desc a.obj "IDENT 0 1 2 3 0 1 X" "PSECT 0x10 text" "SYM 0 0x10 text _f" "TEXT 0 text 12 00" END
desc b.obj "IDENT 0 1 2 3 0 1 X" "PSECT 0x10 data" "SYM 0 0x16 - _f" "TEXT 0 data 00 00" "RELOC 0 0x22 _f" END

# Every line with a "|" after its end, so that trailing blanks show.
want='Corvane Tessaly C Compiler |
|
Linker command line:|
|
-Ptext=100h,data -Ml.map -Ol.obj a.obj b.obj |
|
Object code version is 3.11|
|
Machine type is X|
|
|
|
                Name                               Link     Load   Length Selector   Space Scale|
a.obj           text                                100      100        2      100       0|
b.obj           data                                102      102        2      100       0|
|
TOTAL           Name                               Link     Load   Length     Space|
        CLASS   UNCLASSED|
                text                                100      100        2         0|
                data                                102      102        2         0|
|
|
SEGMENTS        Name                           Load    Length   Top    Selector   Space  Class|
|
                text                           000100  000004  000104       100       0          |
|
|
                                  Symbol Table|
|
__Hdata    data 104  __Hspace_0      104  __Htext    text 102|
__Ldata    data 102  __Lspace_0      100  __Ltext    text 100|
_f         text 100|'
link -Ptext=100h,data -Ml.map -Ol.obj a.obj b.obj
check "fixture map" "0 528|$want" "$st $msgs|$(sed 's/$/|/' l.map)"
link -M -Ptext=100h,data -Ol.obj a.obj b.obj
check "map on stdout" "$(sed -n '6,$p' l.map)" "$(sed -n '6,$p' out)"

# A module name of 16 characters stands on its own line; a bit psect
# (scale 8) gets the scale column; fast_interrupt names are not listed.
cp a.obj abcdefghijkl.obj
desc c.obj "IDENT 0 1 2 3 0 1 X" "PSECT 0x410 bits" "SYM 0 0x10 bits fast_interrupt_b" "SYM 0 0x10 bits _b" \
  "TEXT 0 bits 01 02" END
link -Ptext=100h,data,bits=200h -Ml.map -Ol.obj abcdefghijkl.obj b.obj c.obj
check "long module name" "abcdefghijkl.obj|                text                                100" \
  "$(grep -A1 '^abcdefghijkl.obj$' l.map | cut -c1-55 | paste -sd '|')"
check "scale column" "c.obj           bits                                200      200        1      200       0     8" \
  "$(grep '^c.obj' l.map)"
check "no fast_interrupt entry" "0" "$(sed -n '/Symbol Table/,$p' l.map | grep -c fast_interrupt)"
check "_b listed" "1" "$(sed -n '/Symbol Table/,$p' l.map | grep -c ' _b ')"

# --ms=: the memory-space table, the longer heading and space names.
link -Ptext=100h,data -Ml.map --ms=CODE,0,1000,100 -Ol.obj a.obj b.obj
check "memory spaces" "MEMORY SPACES||                Name           Low     High     Page|                CODE             0      FFF      100" \
  "$(grep -A3 '^MEMORY SPACES' l.map | paste -sd '|')"
check "heading with spaces" "Length Selector   Space         Scale" "$(grep -o 'Length Selector.*' l.map)"
check "space name" "a.obj           text                                100      100        2      100         CODE" \
  "$(grep '^a.obj' l.map)"

# Two segments at one load address (in two spaces) are listed in the
# order they were made, not by name.
xps() { rec 8 "$(w32 0) $(w16 0) 0000 $2 01 00 00 $(s "$1") $(s '') $(s '')"; }
obj s.obj "$(ident) $(psect 0x10 a) $(psect 0x10 b) $(xps b 01) $(text 0 a 11) $(text 0 b 22) $(end_)"
link -Pb=0 -Pa=0 -Ml.map -Ol.obj s.obj
check "segment order" "b a" "$(sed -n '/^SEGMENTS/,/Symbol Table/p' l.map | awk 'NF > 5 && $1 != "SEGMENTS" {print $1}' | paste -sd ' ')"

# The banner from -VER= (every "^" a blank), -B words left out, the
# command line wrapped before the page width less 4.
link -VER=Nyx^C#x#beta#V1.0 -Bfoo -W40 -Ptext=100h,data -Ml.map -Ol.obj a.obj b.obj
want='Corvane Tessaly Nyx C V1.0 (beta)|
|
Linker command line:|
|
-VER=Nyx^C#x#beta#V1.0 -W40 \|
  -Ptext=100h,data -Ml.map -Ol.obj \|
  a.obj b.obj |'
check "banner and wrapping" "$want" "$(sed -n '1,7p' l.map | sed 's/$/|/')"
check "symbols centred for -W40" "              Symbol Table" "$(grep 'Symbol Table' l.map)"

# Layouts: -8 (selector and value), -Nc (per class or psect), -Ns (per
# space).
link -8 -Ptext=100h,data -Ml.map -Ol.obj a.obj b.obj
check "-8" "_f         text 0100:100" "$(sed -n '/Symbol Table/,$p' l.map | grep -o '_f .*')"
link -Nc -Ptext=100h,data -Ml.map -Ol.obj a.obj b.obj
check "-Nc" "PSECT   text     |        __Ltext    text 100|        _f         text 100|        __Htext    text 102|" \
  "$(sed -n '/^PSECT   text/,/^$/p' l.map | sed 's/$/|/' | grep -v '^|$' | paste -sd '')"
link -Ns -Ptext=100h,data -Ml.map -Ol.obj a.obj b.obj
check "-Ns" "SPACE   0|7" "$(grep '^SPACE' l.map)|$(sed -n '/^SPACE   0/,$p' l.map | grep -c '^        ')"

# A library's modules come after its name between blank lines.
source "$ORVIK_FIXTURES/linkra/mklib.bash"
desc m1.obj "IDENT 0 1 2 3 0 1 X" "PSECT 0x10 data" "SYM 0 0x10 data _g" "TEXT 0 data 00 00" END
desc u.obj "IDENT 0 1 2 3 0 1 X" "PSECT 0x10 text" "SYM 0 0x16 - _g" "TEXT 0 text 00 00" "RELOC 0 0x22 _g" END
mklib one.lib "m1:m1.obj:0:_g"
link -Ptext=100h,data -Ml.map -Ol.obj u.obj one.lib
check "library block" "|one.lib|m1              data" "$(grep -B2 '^m1 ' l.map | cut -c1-20 | paste -sd '|')"

# --qdb= without -M writes no map lines anywhere.
link --qdb=l.qdb -Ptext=100h,data -Ol.obj a.obj b.obj
check "no map without -M" "0|" "$st|$(cat out)"

# The HTML memory map of --udf= with --ms=: its bars, and a page that a
# strict reader accepts.
link -Ptext=100h,data,bits=200h --udf=l.html --ms=CODE,0,1000,100 -Ol.obj a.obj b.obj c.obj
page=main_l.html
grep -q 'Psects for memory space "CODE"; total memory 1000h; page size 100h<br>' "$page" || fail "HTML space line"
check "HTML memory bar" "gray blue red gray blue gray" \
  "$(sed -n '/height="10"/s/.*bgcolor="\([a-z]*\)".*/\1/p' "$page" | paste -sd ' ')"
if command -v xmllint >/dev/null; then
  xmllint --html --noout "$page" 2>xml.err || fail "xmllint: $(cat xml.err)"
  [ -s xml.err ] && fail "xmllint warnings: $(cat xml.err)"
fi

e2e_summary linkra_map "map"
