#!/usr/bin/env bash
# <zel.inc> for the NYX12/NYX14 devices: for every such device of the
# installed descriptions, preprocessed assembly that includes it and uses a
# register and a field mask assembles without a message.  On the enhanced
# mid-range cores the include must not redefine fsr0/fsr1, the assembler's
# own FSR operands.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
bin="$ORVIK_STAGE/nyx/bin"
for p in nyxc asnyx; do
  [ -x "$bin/$p" ] || { echo "SKIP: $p is not staged"; exit 0; }
done
cd "$tmp" || exit 1
devices=$(sed -n 's/^\[\(NYX1[246][A-Z0-9]*\)\]$/\1/p' "$ORVIK_STAGE/nyx/dat/nyxc.ini")
[ -n "$devices" ] || fail "no NYX12/NYX14 device in the installed descriptions"
cat >y.as <<'SRC'
#include <zel.inc>
	psect	text,class=CODE,delta=2
	movlw	STATUS_C_MASK
	movwf	STATUS
SRC
for d in $devices; do
  mkdir "$d"
  out=$(cd "$d" && "$bin/nyxc" -Q --chip="$d" -P -C ../y.as 2>&1)
  # 1491: the default run-time options name a sub-option the device lacks.
  check "$d: zel.inc" "0|" "$?|$(msgnums <<<"$out" | sed -E "s/(^| )1491( |$)/ /g; s/^ +| +$//g")" || echo "$out"
  check "$d: object written" "yes" "$([ -s "$d/y.obj" ] && echo yes)"
done
e2e_summary nyxc_zel "NYX12/NYX14 assembly include"
