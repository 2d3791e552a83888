#!/usr/bin/env bash
# nyxc18 option and start-up messages: each case runs one command line and
# checks the message numbers it reports and the exit status.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
nyxc18="$ORVIK_STAGE/nyx/bin/nyxc18"
mkdir -p "$tmp/build" "$tmp/other"
# The inputs the runs name (an input must exist to be classified).
touch "$tmp/main.c" "$tmp/a.c"
mkdir -p "$tmp/b" && touch "$tmp/b/a.c"

dev="-Q -C --chip=NYX18ZQ01"
# Runs that end normally list the defines instead of building.
ok="$dev --info=defines"
# Each case: the command line, a bar, the message numbers, a bar, the status.
cases=(
  "$dev --opt=zz|923|1"
  "--chip|924|1"
  "-Q --chip=NYX18ZQ01 -Cx|925|1"
  "$dev --codeoffset=zz|928|1"
  "$dev --getoption=linkra|904|1"
  "$dev --setoption=xref,f|905|1"
  "$dev --getoption=linkra,a --setoption=linkra,b|895|1"
  "$dev -Obuild/app --outdir=other|1255|1"
  "$dev --objdir=nowhere|1180|1"
  "$dev --std=c99 --float=24|2047|1"
  "$dev|939|1"
  "$dev --msgdisable|924|1"
  "-Q --chip=NYX18ZQT1 --ram=none main.c|896|1"
  "-Q --chip=NYX18ZQ01 --ram=2000-20FF main.c|1054|1"
  "-Q --chip=NYX18ZQ01 --codeoffset=100 --checksum=0-FF@30000 main.c|1411|1"
  "-Q --chip=NYX18ZQ01 --rom=zz main.c|907|1"
  "-Q --chip=NYX18ZQ01 --info=defvals||0"
  "$dev a.c b/a.c|1296|1"
  "$ok --float=32 --double=24|1371|0"
  "$ok --ccmode=vorn|1374|0"
  "$ok --ccmode=vorne|1374|0"
  "$ok -N30|2046|0"
  "$ok -N=64||0"
  "$ok --forcebank|1414|0"
  "$ok --html|1428|0"
  "$ok --checksum=0-FF@100,code=3Q|1236|1"
  "$ok --checksum=0-7FFF@8000,width=-2,algorithm=2||0"
  "$ok --bogus --also|168 168|1"
  "$ok --strict|913|0"
  "$ok --mode=x|2055|0"
  "$ok --orvikcc --mode=x|2056|0"
  "$ok --output=elf:bad|1468|0"
  "$ok --msgdisable=1414 --forcebank||0"
)
for c in "${cases[@]}"; do
  line=${c%%|*}
  rest=${c#*|}
  read -r -a args <<<"$line"
  out=$(cd "$tmp" && "$nyxc18" "${args[@]}" </dev/null 2>&1)
  st=$?
  check "$line" "$rest" "$(msgnums <<<"$out")|$st"
done

# The C99 pre-scan reads the command line only: --std=c99 from the
# environment keeps the 24-bit defaults (so C99 refuses them), --ccmode makes
# both sizes 32-bit, and a later --float still wins over it.
for c in "|2047|1" "--ccmode=qcl||0" "--ccmode=qcl --float=24|2047|1" "--char=signed|2047|1"; do
  read -r -a args <<<"${c%%|*}"
  out=$(cd "$tmp" && ORVIK_OPTIONS=--std=c99 "$nyxc18" $ok "${args[@]}" </dev/null 2>&1)
  st=$?
  check "environment --std=c99 with ${c%%|*}" "${c#*|}" "$(msgnums <<<"$out")|$st"
done

# A warning message shows the Vorn texts.
out=$(cd "$tmp" && "$nyxc18" $ok --ccmode=vorn </dev/null 2>&1)
check "1374 text" '(1374) the compiler feature "Vorn compatibility mode" is no longer supported; reverted to Orvik C (warning)' \
  "$(grep 1374 <<<"$out")"

# Templates are expanded by the message module, never as a printf format.
out=$(cd "$tmp" && "$nyxc18" $ok --html "--warnformat=%n%n%s%%d" </dev/null 2>&1 | grep -v '^#')
check "template" '14281428"--html" is not supported; this feature will be ignored%d' "$out"

# ORVIK_OPTIONS comes first and the command line overrides it: the errata
# report names the device that won (NYX18LZQ01 has no errata).
for c in "NYX18LZQ01 NYX18ZQ01|Employing NYX18ZQ01 errata work-arounds:" "NYX18ZQ01 NYX18LZQ01|"; do
  read -r env cmd <<<"${c%%|*}"
  out=$(cd "$tmp" && ORVIK_OPTIONS="--chip=$env" "$nyxc18" -C --info=defines "--chip=$cmd" </dev/null 2>&1)
  check "environment $env, command line $cmd" "${c#*|}" "$(grep Employing <<<"$out")"
done

# A linker script in the Vorn dialect places the program itself: the range
# options only say that they are ignored, so a range outside the device draws
# no message.  Without the script or without the dialect the range is checked.
touch "$tmp/app.lkr"
vorn="$dev --ccmode=vorn app.lkr"
gating=(
  "$vorn --ram=2000-20FF|RAM/ROM option ignored, linker script in use"
  "$vorn --codeoffset=100 --checksum=0-FF@30000|RAM/ROM/serial/checksum option ignored, linker script in use"
  "$vorn --codeoffset=800|(1472) --CODEOFFSET option ignored: linker script in use (warning)"
  "$dev app.lkr --ram=2000-20FF|(1054) additional RAM range out of bounds"
  "$dev --ccmode=vorn --ram=2000-20FF|(1054) additional RAM range out of bounds"
)
for c in "${gating[@]}"; do
  read -r -a args <<<"${c%%|*}"
  out=$(cd "$tmp" && "$nyxc18" "${args[@]}" </dev/null 2>&1)
  check "${c%%|*}" "${c#*|}" "$(grep -xF "${c#*|}" <<<"$out")"
  case $c in
  *"$vorn"*) check "${c%%|*}: no range message" "" "$(grep -E '\((1054|1411)\)|^$' <<<"$out")" ;;
  esac
done
# The script itself is no input of this driver: fatal 894 before any pass.
out=$(cd "$tmp" && "$nyxc18" $dev app.lkr </dev/null 2>&1)
st=$?
check "a linker script input" '(894) unknown source file type "app.lkr"|1' "$(grep 894 <<<"$out")|$st"

e2e_summary nyxc18_messages "nyxc18 message"
