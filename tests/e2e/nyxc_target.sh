#!/usr/bin/env bash
# nyxc and its NYX12/NYX14 module: the banner, the device lists (test
# devices and other families' devices left out, test devices still
# selectable), the option rows of this family, the C90 library fallback of
# C99 builds, and bad input refused with its message before any pass runs,
# leaving no file and no temporary behind.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/drvtree.bash"
e2e_scratch
cd "$tmp" || exit 1
drvtree "$tmp/tree"
nyxc=$drvtree_nyxc
export PASSREC_LOG="$tmp/log"

out=$("$nyxc" --ver 2>&1); st=$?
check "--ver" "$("$ORVIK_STAGE/nyx/bin/nyxc18" --ver 2>&1)|0" "$out|$st"

banner=$("$nyxc" --ver 2>&1)
names=$'NYX12ZQ01\nNYX12ZQ02\nNYX12ZQ03\nNYX14ZQ01\nNYX16ZQ01\nNYX16ZQ02'
shown=$'NYX12ZQ01:200:1\nNYX12ZQ02:400:2\nNYX12ZQ03:800:4\nNYX14ZQ01:2000:4\nNYX16ZQ01:4000:20\nNYX16ZQ02:8000:40'
out=$("$nyxc" --chipinforaw 2>&1); st=$?
check "--chipinforaw" "$(sed 's/$/:/' <<<"$names")|0" "$out|$st"
out=$("$nyxc" --chipinfo 2>&1); st=$?
check "--chipinfo" "$banner"$'\n;name:romsize:numbanks\n'"$shown|0" "$out|$st"

# A test device of the description directory is listed nowhere and can be built for.
mkdir -p zqv/dfp/nyx && cp -r "$ORVIK_STAGE/nyx/dat" zqv/dfp/nyx/dat
ini=zqv/dfp/nyx/dat/nyxc.ini
chmod u+w "$ini"
sed -n '/^\[NYX14ZQ01\]/,/^$/p' "$ini" | sed 's/^\[NYX14ZQ01\]/[ZQV99]/' >zqv/section
cat zqv/section >>"$ini"
cd zqv || exit 1
out=$("$nyxc" --dfp=dfp --chipinforaw 2>&1); st=$?
check "ZQV99: --chipinforaw" "$(sed 's/$/:/' <<<"$names")|0" "$out|$st"
out=$("$nyxc" --dfp=dfp --chipinfo 2>&1); st=$?
check "ZQV99: --chipinfo" "$banner"$'\n;name:romsize:numbanks\n'"$shown|0" "$out|$st"
out=$("$nyxc" --dfp=dfp --chipinfohtml 2>&1); st=$?
check "ZQV99: --chipinfohtml" "0|0|" "$st|$(grep -ci zqv99 chipinfo.html)|$(ls chips | grep -i zqv)"
out=$("$nyxc" --dfp=dfp -Q -C --chip=ZQV99 --info=defines 2>&1); st=$?
check "ZQV99: selected" "0" "$st" || echo "$out"
cd "$tmp" || exit 1

# Each case: name | arguments | status | messages (numbers) | a text the output holds.
# Every one stops before a pass and leaves only t.c.
printf 'void main(void) {}\n' >t.c
cases=(
  "other family|-C --chip=NYX18ZQ01 t.c|1|922|(922) chip \"NYX18ZQ01\" not present in chipinfo file \"$tmp/tree/nyx/dat/nyxc.ini\""
  "no such device|-C --chip=NYX99 t.c|1|922|chip \"NYX99\" not present"
  "vorn dialect|-C --chip=NYX14ZQ01 --ccmode=vorn t.c|1|923|unknown suboption \"vorn\""
  "ram wider than a bank|-C --chip=NYX14ZQ01 --ram=+20-BF t.c|1|1053|additional RAM ranges larger than bank size"
  "ram outside the banks|-C --chip=NYX14ZQ01 --ram=+220-23F t.c|1|1054|additional RAM range out of bounds"
  "malformed range|-C --chip=NYX14ZQ01 --ram=+20-2G t.c|1|906|bad \"--ram\" memory option specification"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name args want nums text <<<"$c"
  rm -rf run "$tmp/log" && mkdir run && cp t.c run/ && mkdir run/tmp
  read -ra words <<<"$args"
  out=$(cd run && TMPDIR="$tmp/run/tmp" "$nyxc" "${words[@]}" 2>&1)
  st=$?
  check "$name: status and messages" "$want|$nums" "$st|$(msgnums <<<"$out")" || echo "$out"
  [[ "$out" == *"$text"* ]] || fail "$name: no \"$text\" in: $out"
  check "$name: files" "t.c tmp||" "$(cd run && ls | paste -sd' ')|$(ls run/tmp)|$(cat "$tmp/log" 2>/dev/null)"
done

# The option rows of this family.
out=$("$nyxc" -Q --chip=NYX14ZQ01 --runtime=stack_check --info=defines 2>&1); st=$?
check "--runtime=stack_check" "0" "$st" || echo "$out"
out=$("$nyxc" --help=ccmode 2>&1)
check "--help=ccmode" \
  $' *  mrb                  Mirabel C\n    qcl                  Quorum C Layer\n    iar                  IAR ARM Compiler' \
  "$(grep -E '^ [ *]  [a-z]' <<<"$out" | grep -v default)"
out=$("$nyxc" --help=runtime 2>&1)
check "--help=runtime: order" "no_startup stack_check osccal" \
  "$(sed -nE 's/^ [ *]  ([a-z_0-9]+).*/\1/p' <<<"$out" | grep -A1 -B1 -x stack_check | paste -sd' ')" || echo "$out"
check "--help=runtime: no text" "    stack_check          " "$(grep -E '^ [ *]  stack_check' <<<"$out")"

# C99 builds fall back to the C90 library where the core family has no C99 one.
# The plain message 2049 carries no number: its text is counted.
c90='C99 compliant libraries are currently not available for baseline or mid-range devices, or for enhanced mid-range devices using a reentrant stack; using C90 libraries'
for c in "NYX14ZQ01 --std=c99|1" "NYX12ZQ02 --std=c99|1" "NYX16ZQ01 --std=c99|0" "NYX16ZQ02 --std=c99|0" \
  "NYX14ZQ01|0" "NYX14ZQ01 --std=c99 --runtime=+c90lib|0" "NYX14ZQ01 --std=c99 --runtime=-clib|0"; do
  IFS='|' read -r args count <<<"$c"
  read -ra words <<<"$args"
  out=$("$nyxc" -Q -C --chip="${words[@]}" --info=defines 2>&1); st=$?
  check "$args: status, 2049 and other messages" "0|$count|" "$st|$(grep -cxF "$c90" <<<"$out")|$(msgnums <<<"$out")" ||
    echo "$out"
done
e2e_summary nyxc_target "nyxc target"
