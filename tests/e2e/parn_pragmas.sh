#!/usr/bin/env bash
# parn's pragmas: their records in the header area or the body, the parser
# settings they change, the warning-state stack, their messages with the
# exit status, and the refusal of record-breaking words.
set -u
source "$ORVIK_SOURCE_DIR/tests/e2e/lib/common.bash"
source "$ORVIK_SOURCE_DIR/tests/e2e/lib/parn.bash"
e2e_scratch
fix="$ORVIK_FIXTURES/parn_config"

# Records: header-area pragmas come before everything of the program,
# body pragmas at their place with a position line; several pragmas share
# a line; the unchecked config words are written NAME=VALUE.
src rec <<'EOF'
void f(void);
int x = 1;
#pragma text mytext
#pragma psect text=foo
#pragma interrupt_level 9 2
#pragma pack 2 return_offset 4 switch simple
#pragma regsused f wreg,fsr0
#pragma callname f a b
#pragma callsizes f 2 3
#pragma varregs
#pragma varregs r1 r2
#pragma dump a b
#pragma addrqual require
#pragma stack_size 12
#pragma zel one two
#pragma libnum 3
#pragma config FOSC = HS, WDTE= OFF
#pragma config "CP" = "ON"
int y;
EOF
run rec "--cfgdata=$fix/tiny.cfgdata"
check "records: status" 0 "$st"
check "records: 332 for a level above 7" "332" "$(msgs rec)"
check "records: output" "$header
[p s text=mytext ]
[p s text=foo ]
[p addrqual require ]
[p b 12 ]
[p z one two ]
\"2 rec.c
[v _x \`i ~T0 @X0 1 e ]
[i _x
@ \`i -> 1 \`i
]
\"5
[p l 9 ]
[p l 2 ]
\"6
[p p 2 ]
[p r 4 ]
[p w simple ]
\"7
[p u _f wreg,fsr0 ]
\"8
[p c _f a b ]
\"9
[p a _f 2 3 ]
\"10
[p v , ]
\"11
[p v r1,r2 ]
\"12
[p d a b ]
\"16
[p libnum 3 ]
\"17
[p x FOSC=HS WDTE=OFF ]
\"18
[p x CP=ON ]
\"19
[v _y \`i ~T0 @X0 1 e ]" "$(cat "$tmp/rec.parn")"

# -G texts and _Pragma strings are pragma lines too.
src gp <<'EOF'
_Pragma("pack 3")
EOF
run gp --cfgdata=disabled "-Gpack 1"
check "-G and _Pragma" "[p p 1 ]
[p p 3 ]" "$(records gp)"

# The warning states: push, disable and pop (346 is a level -2 warning);
# "error" makes a warning an error, "warning" an error a warning, and
# "enable" restores the database's type.
src stack <<'EOF'
int v;
void f(void) { int v; }
#pragma warning push
#pragma warning disable 346,347
void g(void) { int v; }
#pragma warning pop
void h(void) { int v; }
EOF
run stack --cfgdata=disabled -W-3
check "stack: 346 outside the pushed level only" "0 346 346" "$st $(msgs stack)"
check "stack: lines of the two reports" "2 7" "$(lines stack)"
check "stack: records" "[p k ]
[p n 346,347 ]
[p o ]" "$(records stack)"

src promote <<'EOF'
int v;
#pragma warning error 346
void f(void) { int v; }
EOF
run promote --cfgdata=disabled -W-3
check "error: 346 counts as an error" "1 346" "$st $(msgs promote)"
check "error: record" "[p e 346 ]" "$(records promote)"
grep -q '(346) declaration of "v" hides outer declaration$' "$tmp/promote.err" || fail "error: 346 shown as an error"

src demote <<'EOF'
#pragma warning warning 1378
#pragma switch [x
EOF
run demote --cfgdata=disabled
check "warning: 1378 demoted, status 0" "0 1378" "$st $(msgs demote)"
check "warning: record, nothing for the refused word" "[p g 1378 ]" "$(records demote)"
printf '#pragma warning enable 1378\n#pragma switch ]y\n' >>"$tmp/demote.i"
run demote --cfgdata=disabled
check "enable: 1378 an error again" "1 1378 1378" "$st $(msgs demote)"

# regarg/noregarg (warning 349 for an old-style definition) and jis/nojis
# (Shift-JIS bytes in strings, warning 228 otherwise); "regarg jis" sets both.
{
  printf '# 1 "jis.c"\n#pragma noregarg\nint k1(a) int a; { return a; }\nchar *s1 = "\x82\xa0";\n'
  printf '#pragma regarg jis\nint k2(a) int a; { return a; }\nchar *s2 = "\x82\xa0";\n'
  printf '#pragma nojis\nchar *s3 = "\x82\xa0";\n'
} >"$tmp/jis.i"
run jis --cfgdata=disabled
check "regarg jis" "0 228 349 228" "$st $(msgs jis)"
check "regarg jis: lines" "3 5 8" "$(lines jis)"

# Messages: pragma text | message numbers | pragma records written.
while IFS='|' read -r text want nrec; do
  printf '# 1 "m.c"\nvoid f(void);\n#pragma %s\n' "$text" >"$tmp/m.i"
  run m "--cfgdata=$fix/tiny.cfgdata"
  check "#pragma $text" "$want $nrec" "$(msgs m) $(records m | wc -l)"
  case "$want" in
    332 | 333 | 334 | 335) check "#pragma $text: status" 0 "$st" ;;
    *) check "#pragma $text: status" 1 "$st" ;;
  esac
done <<'EOF'
pack|212|0
pack x|212|0
return_offset|213|0
interrupt_level|214|0
switch|215|0
text|216|0
psect|216|0
stack_size x|217|0
inline|218|0
printf_check|219|0
regsused nofunc r1|254|0
strings nosuch|333|0
printf_check f nosuch|334|0
foo 1 2|335|0
warning bogus 3|335|0
warning disable|1412|0
warning enable|1377|0
regsused|1377|0
callname f|1377|0
addrqual|1377|0
addrqual maybe|1378|1
kvg|1377|0
kvg maybe extra|1378 1378|0
dump a|1377|0
libnum -1|1378|0
minkvg_subsets|1377|0
intrinsic|1434|0
zel|1378|0
config|1361|0
switch [x|1378|0
psect ]x|1378|0
zel a ]b c|1378|0
dump a [b|1378|0
varregs r1 [v|1378|0
regsused f ]|1378|0
addrqual [p|1378|0
config [p = 1|1378|0
EOF
check "addrqual with another word is still written" "[p addrqual maybe ]" "$(printf '# 1 "a.c"\n#pragma addrqual maybe\n' >"$tmp/a.i"; run a --cfgdata=disabled; records a)"

# An unknown pragma is a level-3 warning.
printf '# 1 "u.c"\n#pragma foo\n' >"$tmp/u.i"
run u --cfgdata=disabled -W3
check "335 at level 3" "0 335" "$st $(msgs u)"
run u --cfgdata=disabled -W4
check "335 hidden at level 4" "0 " "$st $(msgs u)"

# kvg with libnum or minkvg_subsets, and libnum with minkvg_subsets: each text once.
src kvg <<'EOF'
#pragma libnum 1
#pragma minkvg_subsets 0
#pragma kvg on
#pragma libnum 2 minkvg_subsets 1
EOF
run kvg --cfgdata=disabled
check "incompatible: status" 1 "$st"
has kvg "#pragma minkvg_subsets and libnum are incompatible" || fail "libnum text once"
has kvg "#pragma minkvg_subsets and kvg are incompatible" || fail "kvg text once"
check "incompatible: records still written" "[p libnum 1 ]
[p minkvg_subsets 0 ]
[p libnum 2 ]
[p minkvg_subsets 1 ]" "$(records kvg)"

# The older configuration form is checked (tiny.cfgdata: CONFIG2L holds
# WDTE and BOR); the newer one is written unchecked.
src cfg <<'EOF'
#pragma config WDTE=OFF BOR = ON
#pragma config WDTE=OFF
#pragma config WDTE=ON
#pragma config CONFIG1L=0x55 NOSUCH=1
#pragma config CONFIG1L=0x56
EOF
run cfg --legacy_config=1 "--cfgdata=$fix/tiny.cfgdata"
check "legacy config: messages" "1 1389 1363 1389" "$st $(msgs cfg)"
check "legacy config: each setting once" "[p x WDTE=OFF ]
[p x BOR=ON ]
[p x CONFIG1L=0x55 ]" "$(records cfg)"
run cfg "--cfgdata=$fix/tiny.cfgdata"
check "newer config: unchecked" "0 5" "$st $(records cfg | grep -c '^\[p x ')"
run cfg --cfgdata=disabled
check "config without configuration data" "0 0" "$st $(records cfg | wc -l)"

e2e_summary parn_pragmas "pragma"
