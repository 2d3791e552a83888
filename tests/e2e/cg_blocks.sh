#!/usr/bin/env bash
# Per-function optimisation on C text through preq and parn: the statement
# trees are rebuilt from the reader's node sequences, split into blocks and
# optimised before the dump.  Constants replace the uses of autos set from
# them and the dead stores go; a branch whose arms are the same block keeps
# only its condition's side effects; an auto read before any store is
# reported once, by its source name; a call keeps its argument list, a call
# nested in it included, however often the trees are made again.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg.bash"
e2e_scratch

# stmts NAME FUNC [BLOCK]: the statements of FUNC's blocks (only block
# BLOCK when given) in the run's whole-program dump.
stmts() {
  sed -n '/^=== dump wpa ===$/,/^=== end ===$/p' "$tmp/$1.log" 2>/dev/null |
    awk -v f="$2" -v b="${3:-}" '$1 == "block" { on = $2 == f && (b == "" || $3 == b); next }
      /^  s / { if (on) print substr($0, 5) }'
}

cparn cst 'int g;\nvoid main(void) { int a, b; a = 5; b = a + 1; g = b; }'
cgrun cst "$tmp/cst.parn"
check "constants, dead stores" "0|= _g 6:i" "$st|$(stmts cst _main 0)"

cparn br 'int x;\nint f(void);\nvoid main(void) { if (f()) ; x = 1; }'
cgrun br "$tmp/br.parn"
check "empty branch: call kept, no conditional jump" "0|1|0|1" \
  "$st|$(stmts br _main | grep -c '^( _f ')|$(stmts br _main | grep -c '^\$')|$(stmts br _main | grep -cx '= _x 1:i')"

cparn unset 'int g;\nvoid main(void) { int a; g = a; }'
cgrun unset "$tmp/unset.parn"
check "read before set" '0|1|unset.c: 3: (748) variable "a" possibly used before being assigned a value (warning)' \
  "$st|$(grep -c '(748)' "$tmp/unset.err")|$(grep '(748)' "$tmp/unset.err")"

cparn args 'unsigned char g;\nvoid f(unsigned char a) { g = a; }\nunsigned char h(void) { return g; }\nvoid main(void) { f(h()); }'
cgrun args "$tmp/args.parn"
check "arguments kept" "0|( _f CALLARGS .. { = f@a ( _h CALLARGS .. { } }|) _g" \
  "$st|$(stmts args _main 0)|$(stmts args _h 0)"

e2e_summary cg_blocks "per-function optimisation"
