#!/usr/bin/env bash
# linkra's QDB file: the psect parts, symbols and segments of the
# two-module fixture, the sections that need -M or -H+, the psect splits
# named by "pnum$"/"psplit$" symbols, a note psect written in two chunks,
# line numbers with absolute file names, DABS records, and a file that the
# QDB reader copies byte for byte.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/linkra.bash"
e2e_scratch
cd "$tmp" || exit 1

desc a.obj "IDENT 0 1 2 3 0 1 X" "PSECT 0x10 text" "SYM 0 0x10 text _f" "TEXT 0 text 12 00" END
desc b.obj "IDENT 0 1 2 3 0 1 X" "PSECT 0x10 data" "SYM 0 0x16 - _f" "TEXT 0 data 00 00" "RELOC 0 0x22 _f" END

# The records of one section, without the documentation comments.
section() { sed -n "/^%$1\$/,/^%/p" l.qdb | grep -v '^[#%]' | paste -sd '|'; }

link --qdb=l.qdb -Ml.map -H+l.sym -Ptext=100h,data -Ol.obj a.obj b.obj
check "headers" "%QDB %PSECTS %UNUSED %LINETAB %SYMTAB %SPLITSTAB %DABS %SEGMENTS %NOTES" "$(grep -x '%[A-Z]*' l.qdb | paste -sd ' ')"
check "psects" '$a.obj|text - 0 100 100 2 1|$b.obj|data - 0 102 102 2 1' "$(section PSECTS)"
check "symbol _f" "_f 100 0 ABS 0 text a.obj" "$(grep '^_f ' l.qdb)"
check "segments" "text 0 100 100 4 1" "$(section SEGMENTS)"
"$ORVIK_STAGE/nyx/bin/qdbcopy" l.qdb copy.qdb || fail "qdbcopy"
cmp -s l.qdb copy.qdb || fail "the copy differs"
link --qdb=l.qdb -Hl.sym -Ptext=100h,data -Ol.obj a.obj b.obj
check "no segments without -H+, no unused ranges without -M" "|" "$(section SEGMENTS)|$(section UNUSED)"

# Splits: psect 3 is text and 5 text_1 in this object, 0x00030005 splits
# text_1 from text.  A note psect written in two chunks is one note.  The
# LINENO records by address, each combination once, the relative file name
# made absolute.  A DABS record with its label.
desc d.obj "IDENT 0 1 2 3 0 1 X" "PSECT 0x10 text" "PSECT 0x1010 note" \
  "SYM 3 0x10 - pnum\$text 5 0x10 - pnum\$text_1 0x00030005 0x10 - psplit\$1 9 0x10 - pnum\$other" \
  "SYM 0 5 - d.c" "SYM 2 4 text 12 0 4 text 11 2 4 text 12" "TEXT 0 text 00 00 00 00" "TEXT 0 note 41 42" "TEXT 2 note 43" \
  "RAW 20 00 20000000 04000000 62756600" END
link --qdb=l.qdb -Ptext=100h -Ol.obj d.obj
check "split" "text text_1" "$(section SPLITSTAB)"
check "note" '$note 3|41 42 43 ' "$(section NOTES)"
check "lines" "\$d.obj|100 text ABS >11:$PWD/d.c|102 text ABS >12:$PWD/d.c" "$(section LINETAB)"
check "dabs" "buf 0 20 4" "$(section DABS)"
check "dabs label" "buf 20 0 ABS 0 - d.obj" "$(grep '^buf .* d.obj$' l.qdb)"

e2e_summary linkra_qdb "QDB"
