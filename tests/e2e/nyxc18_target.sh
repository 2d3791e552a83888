#!/usr/bin/env bash
# nyxc18's NYX18 predefined macros in the --info=defvals listing: each case
# is a command line, a bar and the definitions the listing must hold.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
nyxc18="$ORVIK_STAGE/nyx/bin/nyxc18"

zq01="__NYX18ZQ01 __NYX18ZQ01__ _NYX18ZQ01 __ZEL __ORVIK _HAS_INT24 __SIZEOF_CHAR__=1 __SIZEOF_SHORT__=2
 __SIZEOF_INT__=2 __SIZEOF_SHORT_LONG__=3 __SIZEOF_INT24__=3 __SIZEOF___INT24__=3 __SIZEOF_LONG__=4
 __SIZEOF_LONG_LONG__=4 __SIZEOF_FLOAT__=3 __SIZEOF_DOUBLE__=3 __SIZEOF_LONG_DOUBLE__=3 _ROMSIZE=65536
 _RAMSIZE=4096 _EEPROMSIZE=256 _FLASH_ERASE_SIZE=64 _FLASH_WRITE_SIZE=32 _COMMON_=1 _COMMON_ADDR_=0
 _COMMON_SIZE_=96 ERRATA_4000_BOUNDARY _ERRATA_TYPES=1 _NYX18ZQ_FAMILY_ __TRADITIONAL18__=1 _NYX18
 __NYXC18__ _RIR_"
cases=(
  "-Q --chip=NYX18ZQ01 --info=defvals|$zq01"
  "-Q --chip=NYX18ZQ01 --std=c99 --info=defvals|__SIZEOF_LONG_LONG__=8"
  "-Q --chip=NYX18J02 --info=defvals|__EXTMEM=1966080 __J_PART _NYX18X _NYX18J_FAMILY_"
)
fail=0
for c in "${cases[@]}"; do
  args=${c%%|*}
  want=${c#*|}
  # shellcheck disable=SC2086
  out=$("$nyxc18" $args 2>&1)
  status=$?
  [ "$status" -eq 0 ] || { echo "FAIL $args: status $status"; fail=$((fail + 1)); continue; }
  for m in $want; do
    name=${m%%=*}
    line="#define $name"
    [ "$name" != "$m" ] && line="$line ${m#*=}"
    grep -qxF "$line" <<<"$out" || { echo "FAIL $args: no '$line'"; fail=$((fail + 1)); }
  done
done
[ "$fail" -eq 0 ] || { echo "$fail nyxc18 target case(s) failed"; exit 1; }
echo "nyxc18 target macros: ok"
