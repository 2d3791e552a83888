#!/usr/bin/env bash
# "[p" records and the feature list of summary mode: the key lines with
# their options, feature bits ORed per symbol, the highest address-qualifier
# setting, and the record handlers that report or write into the output.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg.bash"
e2e_scratch

# icode NAME RECORDS: a version-4.0 file of one source position and
# RECORDS; icodem NAME RECORDS the same with an empty main after them.
icode() { printf 'Version 4.0 Mirabel Software Intermediate Code\n"1 t.c\n%b' "$2" >"$tmp/$1.parn"; }
icodem() { icode "$1" "$2"'[v _main `(v ~T0 @X0 1 ef ]\n{\n[e :U _main ]\n[f ]\n[e :UE 1 ]\n}\n'; }

icode empty ''
cgrun keys -F --interrupts=6 --ll=2 --minkvg --duplicates --indir_calls --addrqual=reject "$tmp/empty.parn"
check "key lines" "0|any_reent___ 0
any_minkvg___ 1
any_indir_calls___ 1
any_duplicates___ 1
any_interrupts___ 6
any_addrqual___ 8
any_longlongs___ 1
any_setjmp___ 0" "$st|$(cat "$tmp/keys.as")"

# The symbol line and the address-qualifier mode: each case a run name, a
# bar, the records, a bar, the options, a bar, the lines wanted (grep -E).
while IFS='|' read -r name records opts want; do
  icode "$name" "$records"
  # shellcheck disable=SC2086
  cgrun "$name" -F $opts "$tmp/$name.parn"
  check "$name" "0|$(printf '%b' "$want")" "$st|$(grep -E '^_|^any_(addrqual|errata)' "$tmp/$name.as")"
done <<'CASES'
printf|[v _printf `(i ~T0 @X0 0 e ]\n[p f _printf 3 ]\n[p f _printf 4 ]\n||_printf	7\nany_addrqual___ 0
request|[p addrqual require ]\n|--addrqual=request|any_addrqual___ 4
errata|[p z errata=4000 ]\n||any_addrqual___ 0\nany_errata___ 4000
CASES

# Handlers that report: each case a run name, a bar, the records, a bar,
# the status, a bar, the message numbers of stderr.
while IFS='|' read -r name records want nums; do
  icodem "$name" "$records"
  cgrun "$name" "$tmp/$name.parn"
  check "$name" "$want|$nums" "$st|$(msgnums "$tmp/$name.err")"
done <<'CASES'
level|[p l 3 ]\n|1|1372
levelok|[p l 2 ]\n|0|
badchar|[p q ]\n|1|715
switch|[p w sideways ]\n|1|737
stack|[p b USR_MODE ]\n|1|735
bare|[p b 100 ]\n|0|
both|[p b USR_MODE=80 ]\n[p b SYS_MODE=40 ]\n|1|736
offset|[p r 300 ]\n|1|738
dump|[p d quals sideways ]\n|0|335
silenced|[p n 335 ]\n[p d quals sideways ]\n|0|
restored|[p n 335 ]\n[p y ]\n[p d quals sideways ]\n|0|335
raised|[p e 335 ]\n[p d quals sideways ]\n|1|335
CASES
grep -qF 'interrupt level cannot be greater than 2' "$tmp/level.err" || fail "1372 text: $(cat "$tmp/level.err")"
grep -qF 'unreasonable return offset (300)' "$tmp/offset.err" || fail "738 text: $(cat "$tmp/offset.err")"
grep -qF 'unknown pragma "dump quals sideways"' "$tmp/dump.err" || fail "335 text: $(cat "$tmp/dump.err")"

# The qualifier dump of declarations, on for the rest of the file.
icodem quals '[v _q `uc ~T0 @X0 1 e ]\n[p d quals on ]\n[v _r `uc ~T0 @X0 1 e ]\n'
cgrun quals "$tmp/quals.parn"
check "qualifier dump" "0|QUAL DUMP> r:t.c:1: |QUAL DUMP> main:t.c:1: " \
  "$st|$(grep -o '^QUAL DUMP> [a-z]*:t.c:1: ' "$tmp/quals.err" | tr '\n' '|' | sed 's/|$//')"

# Lines written into the output: the section rename comment and the
# stack-size equates (a bare size names no stack and writes nothing).
icodem lines '[p s text=mytext ]\n[p b USR_MODE=80 ]\n'
cgrun lines "$tmp/lines.parn"
check "output lines" "0|;	pragma psect text=mytext
	GLOBAL __USR_MODE
	__USR_MODE	EQU 080h" "$st|$(grep -E 'pragma psect|USR_MODE|EQU' "$tmp/lines.as")"

e2e_summary cg_pragmas "pragma records and the feature list"
