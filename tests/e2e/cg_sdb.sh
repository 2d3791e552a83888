#!/usr/bin/env bash
# The symbolic debug file of -D: its header (the mode names, version,
# edition, device and frame pointer), a debug file that cannot be created
# (461) and one that cannot be written (739, status 1).
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg.bash"
e2e_scratch

cparn inc 'unsigned char x; void main(void) { x = x + 1; }'
# Each case: a run name, a bar, the options; then the header wanted.
cgrun plain "-D$tmp/plain.sdb" "$tmp/inc.parn"
check "plain status" 0 "$st"
check "header" "[p ]
[d version 1.1 ]
[d edition pro ]
[d chip 18ZQ01 ]
[d frameptr 0 ]" "$(head -5 "$tmp/plain.sdb")"
grep -qF '[v _main main `(v  1 e 1 0 ]' "$tmp/plain.sdb" || fail "function record: $(cat "$tmp/plain.sdb")"
cgrun ieee -MIEEE_FLT "-D$tmp/ieee.sdb" "$tmp/inc.parn"
check "mode names" "[p IEEE_FLT ]" "$(head -1 "$tmp/ieee.sdb")"

# A reentrant function's autos get their frame offsets from the dump
# (";;NAME offset N" in the output, the location of their records), and
# the dump's scope replay gives the line record of the outermost block.
cparn reent 'unsigned int g;\nvoid f(void)\n{\n\tunsigned char a;\n\ta = g;\n\t{\n\t\tunsigned int b;\n\t\tb = a + g;\n\t\tg = b * g;\n\t}\n\tg = a;\n}\nvoid main(void) { f(); }'
cgrun reent --stack=reentrant "-D$tmp/reent.sdb" "$tmp/reent.parn"
check "reentrant status" 0 "$st"
check "reentrant offsets" $';;_b\toffset\t0\n;;_a\toffset\t2' "$(grep -E $'^;;_[ab]\toffset' "$tmp/reent.as")"
for rec in '"4' '[v _b b `ui  1 a 2 0 ]' '[v _a a `uc  1 a 1 2 ]'; do
  grep -qxF -- "$rec" "$tmp/reent.sdb" || fail "reentrant: no $rec in $(cat "$tmp/reent.sdb")"
done

cgrun nodir "-D$tmp/none/x.sdb" "$tmp/inc.parn"
check "uncreatable" "1|461" "$st|$(msgnums "$tmp/nodir.err")"
grep -qF "can't create symbol (SDB) file \"$tmp/none/x.sdb\"" "$tmp/nodir.err" || fail "461 text: $(cat "$tmp/nodir.err")"
if [ -w /dev/full ]; then
  cgrun full -D/dev/full "$tmp/inc.parn"
  check "full" "1|739" "$st|$(msgnums "$tmp/full.err")"
fi

e2e_summary cg_sdb "symbolic debug file"
