#!/usr/bin/env bash
# nyxc18 start-up: the version banner, an empty command line (standard input
# and a terminal), and the compiler information listings.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
# The input the runs name: an object, which no pass of the first stage
# takes, so the runs below start no pass (an input must exist to be classified).
touch "$tmp/a.obj"
nyxc18="$ORVIK_STAGE/nyx/bin/nyxc18"
banner=$'Corvane Tessaly Orvik C Compiler V2.31\nBuild date: Oct 12 2020\nCopyright (C) 2020 Corvane. All rights reserved.'

# run ARGS...: nyxc18 in $tmp with no input; all output in $out, status in $st.
run() {
  out=$(cd "$tmp" && "$nyxc18" "$@" </dev/null 2>&1)
  st=$?
}

run --ver
check "--ver" "$banner|0" "$out|$st"

run
check "empty command line" "$banner
Enter ORVIK --HELP for help
(902) no chip name specified; use \"ORVIK --CHIPINFO\" to see available chip names|1" "$out|$st"

out=$(cd "$tmp" && script -qec "$nyxc18" /dev/null 2>&1 </dev/null; echo "|$?")
check "empty command line on a terminal" "$banner
(880) invalid number of parameters. Use \"ORVIK --HELP\" for help
|1" "$(tr -d '\r' <<<"$out")"

dev="-Q -C --chip=NYX18ZQ01"
values=$'#define _COMMON_ 1\n#define _COMMON_ADDR_ 0\n#define _COMMON_SIZE_ 96\n#define _EEPROMSIZE 256\n#define ERRATA_4000_BOUNDARY\n#define _ERRATA_TYPES 1\n#define _FLASH_ERASE_SIZE 64\n#define _FLASH_WRITE_SIZE 32\n#define _HAS_INT24\n#define MIRABEL_C\n#define _NYX18\n#define _NYX18ZQ01\n#define __NYX18ZQ01\n#define __NYX18ZQ01__\n#define _NYX18ZQ_FAMILY_\n#define __NYXC18__\n#define __ORVIK\n#define __ORVIK__\n#define _RAMSIZE 4096\n#define _RIR_\n#define _ROMSIZE 65536\n#define __SIZEOF_CHAR__ 1\n#define __SIZEOF_DOUBLE__ 3\n#define __SIZEOF_FLOAT__ 3\n#define __SIZEOF_INT24__ 3\n#define __SIZEOF_INT__ 2\n#define __SIZEOF_LONG_DOUBLE__ 3\n#define __SIZEOF_LONG_LONG__ 4\n#define __SIZEOF_LONG__ 4\n#define __SIZEOF_SHORT_LONG__ 3\n#define __SIZEOF_SHORT__ 2\n#define __SIZEOF___INT24__ 3\n#define __TRADITIONAL18__ 1\n#define _VAST_CODE_\n#define X 1\n#define __ZEL\n#define __ZEL__'
# The same listing without values, as --info=defines writes it.
defines=$(sed -E 's/^(#define [^ ]+) .*/\1/' <<<"$values")
builtins=$'__builtin_enum_label\n__builtin_ittype\n__builtin_memcpy\n__builtin_software_breakpoint\n__builtin_unique_id\n_delay\n_delay3\n_delaywdt\n_nop\n__va_arg\n__va_start'
# Each case: the options after $dev, a bar, the expected output and status.
cases=(
  "--info=defvals -DX=1|$values|0"
  "--info=defines -DX=1|$defines|0"
  "--info=defines,defvals -DX=1|$defines|0"
  "--info=builtins|$builtins|0"
  "--info=defvals -DX=1 -DX=2|${values/X 1/X 2}|0"
  "--info=defines --infofile=/dev/full|(413) write error on \"/dev/full\"|1"
)
for c in "${cases[@]}"; do
  read -r -a args <<<"${c%%|*}"
  # shellcheck disable=SC2086
  run $dev "${args[@]}"
  check "info ${c%%|*}" "${c#*|}" "$out|$st"
done

# --infofile writes the file whole; the listing does not go to stdout.
run $dev --info=defines -DX=1 --infofile=info.h
check "--infofile" "|0|$defines" "$out|$st|$(cat "$tmp/info.h")"

# The help shortcut prints the option's help and applies nothing else: no
# device is asked for.
run --chip=help
check "help shortcut" "$banner"$'\n\n--chip: Select processor\n\nSelects the device to compile for.|0' "$out|$st"

# --time reports the stages of a run that gets past its set-up.
run $dev --time a.obj
check "--time" $'Compilation stage times:\nTOTAL     N.NN secs|0' "$(sed -E 's/[0-9]+\.[0-9]{2} secs/N.NN secs/' <<<"$out")|$st"

# The temporaries of a run share one private directory, removed at the end;
# -V shows each removal.
run -Q -V -C --chip=NYX18ZQ01 a.obj
names=$(sed -n 's/^rm //p' <<<"$out")
dirs=$(for n in $names; do dirname "$n"; done | sort -u)
check "temporaries in one directory" "3 1" "$(wc -w <<<"$names") $(wc -w <<<"$dirs")"
check "temporary shapes" "zel000001.as zel000002 zel000003" "$(for n in $names; do basename "$n"; done | tr '\n' ' ' | sed 's/ $//')"
[ -e "$dirs" ] && fail "the run directory $dirs was left behind"
# Copies of this test running at once (other build trees) take turns
# from here to the search below, so that no other copy's kept directory
# is made while this run runs.
exec 9>>/tmp/orvik_nyxc18_nodel.lock
flock -w 120 9
touch "$tmp/marker"
run -Q -V --nodel -C --chip=NYX18ZQ01 a.obj
touch "$tmp/marker2"
check "--nodel keeps the temporaries" "" "$(grep '^rm ' <<<"$out")"
# The kept directory: made by this run, holding the three names.  Other
# tests run nyxc18 at the same time, and their run directories live only
# while they run (longer under the sanitizer build and a loaded machine);
# another copy of this test keeps its own until it ends, so only the
# directories last changed while this run ran and holding exactly this
# run's three names are looked at (a run still compiling holds more), and
# of those the test waits, for at most half a minute, until one is left,
# this run's.
three() { [ "$(ls "$1" 2>/dev/null | tr '\n' ' ')" = "zel000001.as zel000002 zel000003 " ]; }
kept=$(find /tmp -maxdepth 1 -name 'zel*' -type d -newer "$tmp/marker" ! -newer "$tmp/marker2" -exec test -e '{}/zel000001.as' ';' -print)
for _ in $(seq 60); do
  kept=$(for d in $kept; do three "$d" && echo "$d"; done)
  [ "$(wc -w <<<"$kept")" -le 1 ] && break
  sleep 0.5
done
check "--nodel keeps the directory" "zel000001.as zel000002 zel000003" "$(ls $kept 2>/dev/null | tr '\n' ' ' | sed 's/ $//')"
exec 9>&-
e2e_cleanup+=($kept)

e2e_summary nyxc18_startup "nyxc18 start-up"
