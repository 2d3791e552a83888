#!/usr/bin/env bash
# The Vorn dialect's named sections through preq, parn and the code
# generator, both in Vorn mode: an absolute udata section gets its own
# space and a symbol covering the objects declared under it; naming one
# section for two kinds is an error that ends the run.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg.bash"
e2e_scratch

# wpa NAME: the pass's dump lines of the run, markers excluded.
wpa() { sed -n '/^=== dump wpa ===$/,/^=== end ===$/p' "$tmp/$1.log" 2>/dev/null | sed '1d;$d'; }

cparn abs '#pragma udata buf=0x100\nunsigned char a[3];\nunsigned char b[5];\nvoid main(void) { a[0] = b[1]; }' --cmode=vorn
cgrun abs --cmode=vorn "$tmp/abs.parn"
# The space runs from the section's address to the end of data memory.
check "absolute section" "0|space BUF_ABS 0x100 3840|obj vornabssec_buf nv ABS 8 @0x100" \
  "$st|$(wpa abs | grep '^space BUF_ABS' | cut -d' ' -f1-4)|$(wpa abs | grep '^obj vornabssec_')"

cparn redef '#pragma udata fast\nunsigned char a;\n#pragma idata fast\nunsigned char b = 1;\nvoid main(void) { a = b; }' --cmode=vorn
cgrun redef --cmode=vorn "$tmp/redef.parn"
check "redefined section" "1|1" "$st|$(grep -c 'Section "fast" has been redefined' "$tmp/redef.err")"

e2e_summary cg_vorn "Vorn named sections"
