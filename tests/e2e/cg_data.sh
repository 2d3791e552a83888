#!/usr/bin/env bash
# Data output: a tail string is an equate into the longer one, whose bytes
# are written once; the configuration settings in the assembler's and the
# driver's form; the position directive of the output naming "stdout" when
# the output is standard output.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg.bash"
e2e_scratch
cfgdata="$ORVIK_STAGE/nyx/dat/cfgdata/nyx18zq01.cfgdata"

cparn strs 'const char *a = "hello";\nconst char *b = "lo";\nunsigned char c;\nvoid main(void) { c = *a + *b; }'
cgrun strs "$tmp/strs.parn"
check "strings" "0|1|STR_2	equ	STR_1+3" "$st|$(grep -c '^	db	104,101,108,108,111,0$' "$tmp/strs.as")|$(grep '^STR_[0-9]*	equ' "$tmp/strs.as")"
check "no other bytes" "1" "$(grep -c '^	db' "$tmp/strs.as")"
# An initialised pointer's store has the pointer's own size (its object's):
# it points at the string's own symbol, not at a fixed address, so the
# test target makes it 2 bytes.
check "pointer store" "1|1" \
  "$(grep -cx $'\tds\t2\t; _a' "$tmp/strs.as")|$(grep -A1 -x ';initializer for _a' "$tmp/strs.as" | grep -c $'^\tinit\t2\t')"

# The reader measures initialisers: a function whose address initialises a
# pointer is called through it, so it is in the call graph and written.
cparn fptr 'void f(void) {}\nvoid (*fp)(void) = f;\nvoid main(void) { fp(); }'
cgrun fptr "$tmp/fptr.parn"
check "function through an initialised pointer" "0|1|1" \
  "$st|$(grep -cx $'\tFNCALL\t_main,_f' "$tmp/fptr.as")|$(grep -c '^;; \*\** function _f \*' "$tmp/fptr.as")"

# Each case: a run name, a bar, the options, a bar, the lines wanted
# after the configuration comment up to the file directive.
printf '#pragma config OSC = HS\nvoid main(void) {}\n' >"$tmp/cfg.c"
(cd "$tmp" && "$preq" cfg.c cfg.i && "$parn" --cfgdata="$cfgdata" cfg.i cfg.parn) || fail "preq/parn cfg"
while IFS='|' read -r name opts want; do
  # shellcheck disable=SC2086
  cgrun "$name" --cfgdata="$cfgdata" $opts "$tmp/cfg.parn"
  check "$name" "0|$(printf '%b' "$want")" "$st|$(sed -n '/^; #config settings$/,/^	file/p' "$tmp/$name.as" | sed '$d')"
done <<'CASES'
as|--pragmaconfig=as --runtime=config|; #config settings\n\tconfig pad_punits      = on\n\tconfig apply_mask      = off\n\tconfig ignore_cmsgs    = off\n\tconfig default_configs = always\n\tconfig default_idlocs  = always\n\tconfig OSC = "HS"
asoff|--pragmaconfig=as|; #config settings\n\tconfig pad_punits      = on\n\tconfig apply_mask      = off\n\tconfig ignore_cmsgs    = off\n\tconfig default_configs = off\n\tconfig default_idlocs  = off\n\tconfig OSC = "HS"
driver|--pragmaconfig=driver|; #config settings\nglobal __cfg_OSC$HS\n__cfg_OSC$HS equ 0x0
prefix|--pragmaconfig=driver --cfgprefix=_c_|; #config settings\nglobal _c_OSC$HS\n_c_OSC$HS equ 0x0
CASES

# Standard output: the start-up tail's directive names "stdout".
"$cg" "${chip[@]}" "$tmp/strs.parn" >"$tmp/out.txt" 2>"$tmp/out.err"
check "stdout" "0|	file	\"stdout\"" "$?|$(grep -F 'file	"stdout"' "$tmp/out.txt")"

e2e_summary cg_data "data output"
