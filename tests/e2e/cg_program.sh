#!/usr/bin/env bash
# The code generator program: device errors and the command file (status 1,
# an existing output untouched), --ver, the same output from argv, a command
# file and stdin, the interrupt exit, the assembly header with the SFR
# equates and the option string, and output files that cannot be created.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg.bash"
e2e_scratch
cd "$tmp" || exit 1
cparn main 'void main(void){}'

# Each case: a bar-separated line of the status, the exact text stderr
# must hold, and the arguments (split into words); the -A file exists
# before each run and must stay as it was.
dat="$ORVIK_STAGE/nyx/dat/nyxc-18.ini"
while IFS='|' read -r want text args; do
  echo keep >"$tmp/kept.as"
  # shellcheck disable=SC2086
  timeout 20 "$cg" -A"$tmp/kept.as" $args main.parn >/dev/null 2>"$tmp/case.err"
  st=$?
  check "[$args] status" "$want" "$st"
  grep -qF -- "$text" "$tmp/case.err" || fail "[$args] stderr: $(head -3 "$tmp/case.err")"
  check "[$args] output untouched" keep "$(cat "$tmp/kept.as")"
done <<CASES
1|(2256) no chip specified, use -P<chip> option|-C$dat
1|(2255) chip (18ZQ01) redefined by -PNYX18ZQ01,NYX18ZQ03|-PNYX18ZQ01,NYX18ZQ03 -C$dat
1|(922) chip "NYX18NONE" not present in chipinfo file|-PNYX18NONE -C$dat
1|(378) can't create function data file "$tmp/no/such/dir/f.dat"|-PNYX18ZQ01 -C$dat --funcdat=$tmp/no/such/dir/f.dat
1|(141) can't open sfr addresses file file "$tmp/nosuch.txt"|-PNYX18ZQ01 -C$dat --sfrs=$tmp/nosuch.txt
CASES

echo keep >"$tmp/kept.as"
"$cg" @"$tmp/nofile" >/dev/null 2>"$tmp/nofile.err"
check "@nofile status" 1 "$?"
grep -qF "(141) can't open command file \"$tmp/nofile\"" "$tmp/nofile.err" || fail "@nofile: $(cat "$tmp/nofile.err")"

"$cg" --ver >"$tmp/ver.out" 2>&1
check "--ver status" 0 "$?"
[ -s "$tmp/ver.out" ] || fail "--ver printed nothing"

# argv, a command file and stdin give the same output (the output names
# itself, so each goes to out.as of a directory of its own).
mkdir -p "$tmp/argv" "$tmp/cmd" "$tmp/stdin"
"$cg" "${chip[@]}" -A"$tmp/argv/out.as" main.parn 2>"$tmp/argv.err"
check "argv status" 0 "$?"
printf '%s\n' "${chip[@]}" -A"$tmp/cmd/out.as" main.parn >"$tmp/cmd.txt"
"$cg" @"$tmp/cmd.txt" 2>"$tmp/cmd.err"
check "command file status" 0 "$?"
printf '%s\n' "${chip[@]}" -A"$tmp/stdin/out.as" main.parn | "$cg" 2>"$tmp/stdin.err"
check "stdin status" 0 "$?"
sed "s|$tmp/[a-z]*/out.as|OUT|" "$tmp/argv/out.as" >"$tmp/argv.as"
sed "s|$tmp/[a-z]*/out.as|OUT|" "$tmp/cmd/out.as" >"$tmp/cmd.as"
sed "s|$tmp/[a-z]*/out.as|OUT|" "$tmp/stdin/out.as" >"$tmp/stdin.as"
check_file "command file output" "$tmp/argv.as" "$tmp/cmd.as"
check_file "stdin output" "$tmp/argv.as" "$tmp/stdin.as"

# The interrupt signal ends a run waiting for its input with 151 (the
# writer of the pipe is ended afterwards, so the case takes 2 seconds).
mkfifo "$tmp/pipe"
sleep 60 >"$tmp/pipe" &
writer=$!
timeout --preserve-status -s INT 2 "$cg" "${chip[@]}" /dev/stdin "$tmp/int.as" <"$tmp/pipe" >/dev/null 2>&1
check "interrupt status" 151 "$?"
kill "$writer" 2>/dev/null
[ -e "$tmp/int.as" ] && fail "interrupt: the output was left behind"
ls "$tmp" | grep -q '^zel' && fail "interrupt: a temporary was left behind"

# The header: title, page width, processor, include file, the macro block,
# then the SFR equates (no short names, no "bits" names).
printf '_PORTA f80\n_RA 10\n_X 5\n_PORTAbits f80\n' >"$tmp/s.txt"
"$cg" "${chip[@]}" -A"$tmp/hdr.as" --sfrs="$tmp/s.txt" --cgen_inc=D main.parn 2>"$tmp/hdr.err"
check "header status" 0 "$?"
check "header lines" "pagewidth 120
	processor	NYX18ZQ01
include \"D/nyx18zq01.cgen.inc\"
; test target: macros
PORTA equ 0xF80
RA equ 0x10" "$(sed -n '3,8p' "$tmp/hdr.as")"
grep -qE '^	subtitle ".* O1"$' "$tmp/hdr.as" || fail "subtitle: $(head -1 "$tmp/hdr.as")"
grep -qE 'X equ|PORTAbits' "$tmp/hdr.as" && fail "header: X or PORTAbits written"
"$cg" "${chip[@]}" -A"$tmp/og.as" -Og2 main.parn 2>/dev/null
grep -qE '^	subtitle ".* Og9"$' "$tmp/og.as" || fail "subtitle -Og2: $(head -1 "$tmp/og.as")"

# An SFR file ends at a line that is not a name and a hexadecimal number;
# a name of any length is read.  Equates follow the names' order.
long=$(printf '_%0300d' 0 | tr 0 R)
printf '%s f81\n_RB 11\nnot a pair\n_RC 12\n' "$long" >"$tmp/s2.txt"
"$cg" "${chip[@]}" -A"$tmp/s2.as" --sfrs="$tmp/s2.txt" main.parn 2>/dev/null
check "sfr file" "RB equ 0x11
${long:1} equ 0xF81" "$(grep ' equ ' "$tmp/s2.as")"

# A failed close of the output is an error; the report page is written.
"$cg" "${chip[@]}" main.parn >/dev/full 2>"$tmp/full.err"
check "closing status" "1|739" "$?|$(msgnums "$tmp/full.err")"
"$cg" "${chip[@]}" -A"$tmp/udf.as" --udf="$tmp/r.html" main.parn 2>/dev/null
check "report status" 0 "$?"
grep -q 'Code generator' "$tmp/r.html" || fail "report: $(head -c 200 "$tmp/r.html")"

e2e_summary cg_program "program"
