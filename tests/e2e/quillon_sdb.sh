#!/usr/bin/env bash
# quillon reading a link's QDB file and the SDB files of its modules: the
# SDB model that -v prints (sdb_dump_all) for small hand-written inputs, the
# messages of malformed SDB and QDB inputs with their exit statuses, the QDB
# symbol and segment rules seen in the -v -v listing, and the files a real
# nyxc18 build leaves.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
quillon="$ORVIK_STAGE/nyx/bin/quillon"
fix="$ORVIK_FIXTURES/quillon"
run=(-pzz,NYX18 --code-spaces=0 --data-spaces=1)
head -c 80 /dev/zero >"$tmp/zero.bin"
srec_cat "$tmp/zero.bin" -binary -o "$tmp/in.hex" -Intel

# q ARGS...: quillon in $tmp on in.hex and p.qdb; stderr in $tmp/err, status in $st.
q() {
  (cd "$tmp" && "$quillon" -v "${run[@]}" "$@" in.hex p.qdb -o ihex out >"$tmp/out" 2>"$tmp/err" </dev/null)
  st=$?
}
# dump: the sdb_dump_all part of the last run's stderr, the scratch path as TMP.
dump() {
  sed -n '/^Global block:$/,/^Files: /p' "$tmp/err" | sed '$d' | sed "s#$tmp#TMP#g" | grep -v '^typedef: '
}
# sdb BODY: m.sdb made of the fixture's header line and BODY (printf %b escapes).
sdb() {
  { head -1 "$fix/m.sdb"; printf '%b' "$1"; } >"$tmp/m.sdb"
}
reset() {
  cp "$fix/base.qdb" "$tmp/p.qdb"
  cp "$fix/m.sdb" "$tmp/m.sdb"
  rm -f "$tmp/s.sdb"
}

# The whole model of the fixtures, against the golden worked out by hand.
reset
q
check "fixture status" 0 "$st"
check "fixture messages" "" "$(msgnums <"$tmp/err")"
dump >"$tmp/got.dump"
check_file "fixture dump" "$fix/m.dump" "$tmp/got.dump"

# Cases on m.sdb: name | body | extra options | status | messages | a line the dump must hold (grep -F).
cases=(
  "repeated file name adds no marker|\"3 m.c\n\"4 m.c\n\"5 $tmp/m.c\n[v _ext ext \`uc 1 e 1 _ext ]\n||||    filename: \"TMP/m.c\""
  "redefinition gains a location|[v _f f \`(v 1 e 0 _f ]\n{\n\"3\n[v x x \`i 1 a 2 0 ]\n\"5\n[v x x \`i 1 a 2 4 ]\n\"6\n}\n||||        auto: x \`i2 x[nofile:3-5] x[nofile:5-0] 3"
  "redefinition under -k|[v _f f \`(v 1 e 0 _f ]\n{\n\"3\n[v x x \`i 1 a 2 0 ]\n\"5\n[v x x \`i 1 a 2 4 ]\n\"6\n}\n|-k|0||5-6 (faked) ranges: None"
  "s after e|[v _ext ext \`uc 1 e 1 _ext ]\n[v _ext ext \`uc 1 s 1 _ext ]\n||0|1305|extern: _ext \`u1 20[1] 0"
  "larger extern|[v _ext ext \`uc 1 e 1 _ext ]\n[v _ext ext \`ui 1 e 2 _ext ]\n||0||extern: _ext \`u2 20[1] 0"
  "smaller extern|[v _ext ext \`ui 1 e 2 _ext ]\n[v _ext ext \`uc 1 e 1 _ext ]\n||0|1306|extern: _ext \`u2 20[1] 0"
  "extern without a program symbol|[v _nos nos \`uc 1 e 1 _nos ]\n||0|1303|extern: _nos \`u1 0"
  "type string edge case|[v _ext ext \`*.2C*i 1 e 2 _ext ]\n||0||extern: _ext \`*const *i2 20[1] 0"
  "array count|[v _ext ext \`uc 4a e 4 _ext ]\n||0||extern: _ext \`[4]u1 20[1] 0"
  "static F-rule (no program symbol F12)|[v F12 f12 \`uc 1 s 1 L5 ]\n||0|1303|static: _5 \`u1 F12 0"
  "unknown qualifier|[v _ext ext \`Guc 1 e 1 _ext ]\n||0||extern: _ext \`u1 20[1] 0"
  "unknown register|[v _f f \`(v 1 e 0 _f ]\n{\n[v r r \`uc 1 r 1 nosuch ]\n}\n||0|1304|"
  "stack location at module level dropped|[v a a \`i 1 a 2 0 ]\n||0||"
  "trailing numbers fill tail slots|[v _f f \`(v 1 e 0 _f ]\n{\n\"3\n}\n7 1 2 3 4 5\n||0||func: _f() 3-3 ranges: None"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name body opts want nums line <<<"$c"
  reset
  sdb "$body"
  # shellcheck disable=SC2086
  q $opts
  check "$name: status" "${want:-0}" "$st"
  check "$name: messages" "$nums" "$(msgnums <"$tmp/err")"
  [ -z "$line" ] || dump | grep -qF -- "$line" || { fail "$name: dump lacks '$line'"; dump; }
done
grep -q '^Unknown qualifier G$' <(reset; sdb "[v _ext ext \`Guc 1 e 1 _ext ]\n"; q; cat "$tmp/err") ||
  fail "unknown qualifier text"

# Errors: name | body (whole m.sdb, header included) | status | messages | a text stderr must hold.
errs=(
  "bad prefix list|[q ]\n|1|630|invalid syntax for prefix list in SDB file \"$tmp/m.sdb\""
  "syntax error|[p SMALL_MODEL ]\n\"3 m.c\n  ]\n|1|631|syntax error at token \"]\" in SDB file \"$tmp/m.sdb\" line 3 column 3"
  "cut-off record|[p SMALL_MODEL ]\n[e E1 c \`uc a 0|1|627|missing \"]\" in SDB file \"$tmp/m.sdb\" line 2 column 16"
  "bad storage class|[p SMALL_MODEL ]\n[v a a \`i 1 q 2 0 ]\n|1|629|bad storage class \"q\" in SDB file \"$tmp/m.sdb\" line 2 column 13"
  "bad address|[p SMALL_MODEL ]\n[v _ext ext \`uc 1 e 1 @x1 ]\n|1|631|syntax error at token \"@x1\" in SDB file \"$tmp/m.sdb\" line 2 column 23"
  "bad line record|[p SMALL_MODEL ]\n\"4x\n|1|631|syntax error at token \"\"4x\" in SDB file \"$tmp/m.sdb\" line 2 column 1"
  "number too large|[p SMALL_MODEL ]\n[v _ext ext \`uc 99999999999 e 1 _ext ]\n|1|631|syntax error at token \"99999999999\""
  "no machine|[p NOSUCH ]\n|1|668|"
  "two machines|[p IEEE_FLT ]\n|1|669|"
  "malformed define|[p SMALL_MODEL ]\n[d frameptr 4 5 ]\n|1|1292|malformed define in .SDB file $tmp/m.sdb"
  "empty almanac|[p SMALL_MODEL ]\n[a m ]\n|1|2400|malformed almanac in .SDB file $tmp/m.sdb"
  "unknown almanac|[p SMALL_MODEL ]\n[a q A B ]\n|1|2401|Unknown almanac in .SDB file $tmp/m.sdb"
  "invalid location|[p SMALL_MODEL ]\n{\n[v s s \`uc 1 a 1 3 ]\n}\n|0|1303|invalid variable location detected: s -  s"
)
for c in "${errs[@]}"; do
  IFS='|' read -r name body want nums text <<<"$c"
  reset
  printf '%b' "$body" >"$tmp/m.sdb"
  q
  check "$name: status" "$want" "$st"
  check "$name: messages" "$nums" "$(msgnums <"$tmp/err")"
  [ -z "$text" ] || grep -qF -- "$text" "$tmp/err" || fail "$name: stderr lacks '$text': $(cat "$tmp/err")"
done

# Only the first SDB file chooses the machine: a later one's unknown prefix is
# warning 637 and is skipped.
reset
printf '[p SMALL_MODEL NOSUCH ]\n' >"$tmp/s.sdb"
q
check "unknown prefix" "0|637" "$st|$(msgnums <"$tmp/err")"
grep -qF "unknown prefix \"NOSUCH\" in SDB file \"$tmp/s.sdb\"" "$tmp/err" || fail "unknown prefix text"
rm -f "$tmp/s.sdb"

# Braces: 1,000 deep read, 1,001 deep are fatal 631 at the brace.
for depth in 1000 1001; do
  reset
  { echo "[p SMALL_MODEL ]"; for ((i = 0; i < depth; i++)); do echo "{"; done; for ((i = 0; i < depth; i++)); do echo "}"; done; } >"$tmp/m.sdb"
  q
  if [ "$depth" = 1000 ]; then check "depth 1000" "0|" "$st|$(msgnums <"$tmp/err")"
  else check "depth 1001" "1|631" "$st|$(msgnums <"$tmp/err")"; grep -qF 'token "{" in SDB file' "$tmp/err" || fail "depth 1001 text"; fi
done
# A type string of 100,000 pointers is read without recursion.
reset
sdb "[v _ext ext \`$(printf '*%.0s' $(seq 100000))uc 1 e 2 _ext ]\n"
q
check "long type string" "0|" "$st|$(msgnums <"$tmp/err")"

# A module named by two line tables is read once; a module without an SDB
# file is an assembler module holding its source as a file marker.
reset
sed 's/^\$s\.obj$/$m.obj/' "$fix/base.qdb" >"$tmp/p.qdb"
q
check "two tables: one module" 1 "$(dump | grep -c '^module: "m.obj"')"
reset
q
check "assembler module" 'asmodule: "s.obj" 1-0|    filename: "s.as"' "$(dump | grep -A2 '^asmodule' | grep -v '^{' | paste -sd '|')"

# QDB symbols in the -v -v listing ("<tab>segment value name").
cp "$fix/symbols.qdb" "$tmp/p.qdb"
printf '[p SMALL_MODEL ]\n' >"$tmp/q.sdb"
syms() { sed -n '/^File: q.obj$/,/^Lines:/p' "$tmp/err" | grep $'^\t' | tr -s ' \t' ' ' | sed 's/^ //' | paste -sd '|'; }
q -v
check "symbols: status" "0|" "$st|$(msgnums <"$tmp/err")"
check "symbols" "WCODE 100 _w|8 __Hother|CODE\$0 0 __LOGtext|4 __Lother|30 _abs|BANK0\$0 50 _lbl|10 _eelbl" "$(syms)"
grep -q $'^\tdabs\$_lbl 50-51$' "$tmp/err" || fail "DABS segment of _lbl"
grep -q $'^\tdabs\$0 60-60$' "$tmp/err" || fail "unlabelled DABS segment"
grep -q 'dabs\$_eelbl' "$tmp/err" && fail "DABS segment outside a data space"
q -v -a
check "symbols under -a" "WCODE 100 _w|\$FAKE_ABS1 8 __Hother|CODE\$0 0 __LOGtext|\$FAKE_ABS1 4 __Lother|\$FAKE_ABS1 30 _abs|BANK0\$0 50 _lbl|10 _eelbl" "$(syms)"
# A file the QDB module refuses: message 1437, nothing read, the run fails.
printf '%%QDB\n%%PSECTS\n' >"$tmp/p.qdb"
q
check "refused QDB" "1|1437|0" "$st|$(msgnums <"$tmp/err")|$(grep -c '^module:' "$tmp/err")"

# The real thing: what nyxc18 leaves for blink.c, plain and optimised for speed.
for opt in "" --opt=speed; do
  rm -rf "$tmp/real" && mkdir "$tmp/real" && cp "$ORVIK_SOURCE_DIR/examples/blink.c" "$tmp/real/"
  # shellcheck disable=SC2086
  (cd "$tmp/real" && "$ORVIK_STAGE/nyx/bin/nyxc18" --chip=NYX18ZQ01 --output=intel $opt blink.c >build.log 2>&1) ||
    { fail "nyxc18 $opt: $(cat "$tmp/real/build.log")"; continue; }
  (cd "$tmp/real" && "$quillon" -v -PNYX18ZQ01,NYX18 --code-spaces=0 --data-spaces=1 blink.hex blink.qdb -o ihex x \
    >out 2>err </dev/null)
  check "blink $opt: status and messages" "0|" "$?|$(msgnums <"$tmp/real/err")"
  d=$(sed -n '/^Global block:$/,/^Files: /p' "$tmp/real/err")
  grep -q '^module: "blink.obj" ' <<<"$d" || fail "blink $opt: no module blink.obj"
  grep -qxF "    filename: \"$tmp/real/blink.c\"" <<<"$d" || fail "blink $opt: no marker for blink.c"
  for f in _main _first_led _second_led; do
    grep -q "^    func: $f() " <<<"$d" || fail "blink $opt: no function block $f"
  done
  grep -qE '^    extern: _pattern `u1 [0-9A-F]+\[[0-9]+\] ' <<<"$d" || fail "blink $opt: _pattern not located"
  srec_cmp "$tmp/real/blink.hex" -Intel "$tmp/real/x.hex" -Intel 2>/dev/null || fail "blink $opt: x.hex differs"
done

# NYX12/NYX14: an assembly-only program in a delta-2 psect, its symbols held
# in word units; the module without an SDB file is an assembler module.
mkdir "$tmp/w" && cd "$tmp/w" || exit 1
printf 'global _start,_two\npsect text0,class=CODE,delta=2\n_start:\nmovlw 1\nnop\n_two:\ngoto _start\n' >w.as
"$ORVIK_STAGE/nyx/bin/asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled -Ver=1.0 w.as || fail "asnyx"
"$ORVIK_STAGE/nyx/bin/linkra" --qdb=w.qdb -H+w.sym -Ptext0=0h -ACODE=0h-7FFh/2 -Ow.o w.obj 2>/dev/null || fail "linkra"
check "delta-2 QDB symbol in bytes" "_two 4 0 CODE 0 text0 w.obj" "$(grep '^_two ' w.qdb)"
"$quillon" -v -v -pNYX14ZQ01,NYX14 --code-spaces=0 --data-spaces=1 w.qdb -o ihex x >out 2>err </dev/null
check "NYX14 program: status and messages" "0|" "$?|$(msgnums <err)"
check "NYX14 program: word units" "text0 2 _two|text0 0 _start" \
  "$(sed -n '/^File: w.obj$/,/^Lines:/p' err | grep $'^\t' | tr -s ' \t' ' ' | sed 's/^ //' | paste -sd '|')"
grep -qxF "    filename: \"$tmp/w/w.as\"" err || fail "NYX14 program: no marker for w.as"
cd "$tmp" || exit 1

e2e_summary quillon_sdb "quillon SDB"
