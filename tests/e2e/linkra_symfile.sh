#!/usr/bin/env bash
# linkra's symbol file and symbol records: the short (-D) and detailed (-H,
# -H+) forms on the two-module fixture, the pass-2 lines of a module's local
# entries, the fast_interrupt and -Z filters, the key file (-V) with its
# messages, and write errors of the symbol file and the map.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/linkra.bash"
e2e_scratch
cd "$tmp" || exit 1

# a.obj defines _f at the start of text; b.obj refers to it from data.
desc a.obj "IDENT 0 1 2 3 0 1 X" "PSECT 0x10 text" "SYM 0 0x10 text _f" "TEXT 0 text 12 00" END
desc b.obj "IDENT 0 1 2 3 0 1 X" "PSECT 0x10 data" "SYM 0 0x16 - _f" "TEXT 0 data 00 00" "RELOC 0 0x22 _f" END

globals='0100 _f
0104 __Hdata
0102 __Ldata
0102 __Htext
0100 __Ltext
0104 __Hspace_0
0100 __Lspace_0'
link -Dl.sym -Ptext=100h,data -Ol.obj a.obj b.obj
check "-D lines in slot order" "0 528|$globals" "$st $msgs|$(cat l.sym)"

# -H+: the globals with offset, class and space, then the segments, then
# the locals; plain -H has neither class nor space nor "%segments".
link -H+l.sym -Ptext=100h,data -Ol.obj a.obj b.obj
check "-H+ layout" "_f 100 0 ABS 0|__Lspace_0 100 0 ABS 0|%segments|text 100 103  100 0|%locals" \
  "$(sed -n '1p;7,10p' l.sym | paste -sd '|')"
link -Hl.sym -Ptext=100h,data -Ol.obj a.obj b.obj
check "-H layout" "_f 100 0|%locals|8" "$(sed -n '1p;8p' l.sym | paste -sd '|')|$(wc -l <l.sym)"

# -F: symbol records only, with empty psect names; no PSECT, TEXT or END.
link -F -Ptext=100h,data -Ol.obj a.obj b.obj
check "-F records" "IDENT SYM|$(w32 0x100)$(w16 0x10)$(s '')$(s _f)" \
  "$("$ORVIK_STAGE/nyx/bin/objrecords" l.obj 2>/dev/null | cut -d' ' -f1 | uniq | paste -sd' ')|$(hexof l.obj | cut -c33-52)"

# A second module's global gets its part's start: after a's six bytes of
# text, b's _g is at 0x106.
desc c1.obj "IDENT 0 1 2 3 0 1 X" "PSECT 0x10 text" "TEXT 0 text 00 00 00 00 00 00" END
desc c2.obj "IDENT 0 1 2 3 0 1 X" "PSECT 0x10 text" "SYM 0 0x10 text _g" "TEXT 0 text 12 00" END
link -Dl.sym -C100h -Ptext=100h c1.obj c2.obj
check "second part" "0106 _g" "$(grep ' _g$' l.sym)"

# Pass-2 entries of one module: its LOCAL symbols first, local labels (-Z drops l123, keeps l12x),
# a line number, stack and register symbols and the file name, after the
# module's name.  A fast_interrupt global is in the object's SYM records
# but never in the symbol file.
desc d.obj "IDENT 0 1 2 3 0 1 X" "PSECT 0x10 text" "SYM 0 0x10 text fast_interrupt_h" \
  "SYM 3 7 text _loc" "SYM 0 5 - d.c" "SYM 1 0 text l123 2 0 text l12x" "SYM 2 4 text 12" "SYM 5 1 - sp" "SYM 3 3 - r3" \
  "TEXT 0 text 00 00 00 00" END
want='d.obj
_loc 103 0
d.c
l123 101 0
l12x 102 0
12 102 0
sp stk 5
r3 reg 3'
link -Hl.sym -C0 -Ptext=100h d.obj
check "pass-2 lines" "$want" "$(sed -n '/^%locals$/,$p' l.sym | tail -n +2)"
check "no fast_interrupt line" "" "$(grep fast_interrupt l.sym)"
link -Hl.sym -Z -C0 -Ptext=100h d.obj
check "-Z" "l12x 102 0" "$(grep '^l12' l.sym)"
link -Dl.sym -Ptext=100h -Ol.obj d.obj
check "fast_interrupt in the records only" "1|" \
  "$("$ORVIK_STAGE/nyx/bin/objrecords" l.obj | grep '^SYM' | grep -c "$(printf 'fast_interrupt_h' | xxd -p)")|$(grep fast l.sym)"

# -G writes XSYM records with the psect's selector (the -G formula's).
link -GN+5 -Ptext=100h,data -Ol.obj a.obj b.obj
check "-G XSYM" "XSYM 16 $(w32 0x100)$(w16 0x10)$(w16 5)$(s text)$(s _f)" \
  "$("$ORVIK_STAGE/nyx/bin/objrecords" l.obj | grep -m1 '^XSYM')"

# Key file: the section of the link's machine (a header may hold an entry),
# AS lines with the default key and SG lines with the segment's own.
printf '# keys\n\nY\t- KY\nx - K0\n\ttext KT\n\tnosuch KN\nZ\n\tdata KZ\n' >keys
link -Hl.sym -Vkeys -Ptext=100h,data -Ol.obj a.obj b.obj
check "key file" "0 528|AS _f K0:100|SG text KT:100 103|8" "$st $msgs|$(sed -n '1p;$p' l.sym | paste -sd '|')|$(wc -l <l.sym)"
# Only other machines' sections: 464; an entry without key: 463; no file:
# fatal 141.
cases=(
  "1 464 528|Y\n\t- KY\n"
  "1 463 528|X\n\ttext\n\t- K\n"
  "1 141|"
)
for c in "${cases[@]}"; do
  want=${c%%|*}; body=${c#*|}
  rm -f keys
  [ -n "$body" ] && printf "$body" >keys
  link -Hl.sym -Vkeys -Ptext=100h,data -Ol.obj a.obj b.obj
  check "key file: $want" "$want" "$st $(echo "$msgs" | tr ' ' '\n' | sort -n | paste -sd ' ')"
done

# Write errors: a symbol file cut by the file size limit and a map on a
# full device are fatal 413, and no symbol file is left half written.
for i in $(seq 300); do printf 'SYM 0 0x10 text _sym_%04d\n' "$i"; done >many.desc
desc m.obj "IDENT 0 1 2 3 0 1 X" "PSECT 0x10 text" "$(cat many.desc)" "TEXT 0 text 00" END
rm -f l.sym
(trap '' XFSZ; ulimit -f 4; "$linkra" -Hl.sym -C0 -Ptext=0 m.obj >out 2>err)
check "symbol file write error" "1 413|no" "$? $(msgnums err)|$([ -e l.sym ] && echo yes || echo no)"
"$linkra" -M -C0 -Ptext=0 a.obj >/dev/full 2>err
check "map write error" "1 413" "$? $(msgnums err)"

e2e_summary linkra_symfile "symbol file"
