#!/usr/bin/env bash
# The head of cgnyx's output on every NYX12/NYX14 device: the condition
# macros after the byte macros (and pushw/popw on the enhanced cores), the
# device include file that names pc and fsr0, and the header and macro
# block assembling with asnyx for the device.  Also the -P target words.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg14.bash"
e2e_scratch
cg14_parn t 'void main(void){}' || exit 1
asnyx="$ORVIK_STAGE/nyx/bin/asnyx"
proc="$ORVIK_STAGE/nyx/include/proc"

cond=$'clrc\tmacro\n\tbcf\t3,0\n\tendm\nclrz\tmacro\n\tbcf\t3,2\n\tendm\nsetc\tmacro\n\tbsf\t3,0\n\tendm
setz\tmacro\n\tbsf\t3,2\n\tendm\nskipc\tmacro\n\tbtfss\t3,0\n\tendm\nskipz\tmacro\n\tbtfss\t3,2\n\tendm
skipnc\tmacro\n\tbtfsc\t3,0\n\tendm\nskipnz\tmacro\n\tbtfsc\t3,2\n\tendm'
push=$'pushw\tmacro\n\tmovwi fsr1++\n\tendm\npopw\tmacro\n\tmoviw --fsr1\n\tendm'

# Each device: the run on the device alone (its description gives the
# banks), the macro lines after the byte macros up to the first line that
# is no macro's, and the header and macro block assembled with an "end".
for dev in NYX12ZQ01 NYX12ZQ02 NYX12ZQ03 NYX14ZQ01 NYX16ZQ01 NYX16ZQ02; do
  (cd "$tmp" && timeout 20 "$cg14" "-P$dev" "-C$cg14_ini" "-A$dev.as" t.parn) 2>"$tmp/$dev.err"
  check "$dev status" "0|" "$?|$(cat "$tmp/$dev.err")"
  macros=$(awk '/^dword1\t/ { on = 1; getline; getline; next }
    on && (body || /^[a-z]+\tmacro$/) { print; body = $0 != "\tendm"; next } on { exit }' "$tmp/$dev.as")
  want=$cond
  case $dev in NYX16*) want=$cond$'\n'$push ;; esac
  check "$dev macros" "$want" "$macros"
  [ -f "$proc/${dev,,}.cgen.inc" ] || fail "$dev: no ${dev,,}.cgen.inc"
  { awk '/^dword1\t/ { on = 1; print; getline; print; getline; print; next }
      on && !body && !/^[a-z]+\tmacro$/ { exit } { print } on { body = $0 != "\tendm" }' "$tmp/$dev.as"
    printf '\tend\n'; } >"$tmp/$dev.head.as"
  (cd "$tmp" && "$asnyx" "-mcpu=$dev" --cfgdata=disabled "-O$dev.obj" "$dev.head.as") >"$tmp/$dev.asm.out" 2>&1
  check "$dev assembles" "0|" "$?|$(cat "$tmp/$dev.asm.out")"
done

# The names the code generator writes and no description gives.
# On the enhanced cores fsr0 and fsr1 are the assembler's keywords: no
# equate names them.
check "nyx14zq01 names" "pc equ 0x2|status equ 0x3|fsr equ 0x4|fsr0 equ 0x4" \
  "$(for l in 'pc equ 0x2' 'status equ 0x3' 'fsr equ 0x4' 'fsr0 equ 0x4'; do
    grep -x "$l" "$proc/nyx14zq01.cgen.inc"; done | paste -sd'|')"
check "nyx12zq01 names" "pc equ 0x2|fsr0 equ 0x4" \
  "$(grep -E '^(pc|fsr0) equ ' "$proc/nyx12zq01.cgen.inc" | sort -r | paste -sd'|')"
check "nyx16zq01 names" "wreg equ 0x9|pc equ 0x2|fsr0l equ 0x4|0" \
  "$(for l in 'wreg equ 0x9' 'pc equ 0x2' 'fsr0l equ 0x4'; do grep -x "$l" "$proc/nyx16zq01.cgen.inc"; done |
    paste -sd'|')|$(grep -Ec '^fsr[01] equ ' "$proc/nyx16zq01.cgen.inc")"

# The -P words: each case the status, a bar, the message stderr holds
# (empty: none), a bar, the options.
while IFS='|' read -r want text args; do
  # shellcheck disable=SC2086
  cg14_run t NYX14ZQ01 $args
  check "[$args] status" "$want" "$st"
  if [ -n "$text" ]; then
    grep -qF -- "$text" "$tmp/t.err" || fail "[$args] stderr: $(head -3 "$tmp/t.err")"
  else
    check "[$args] stderr" "" "$(cat "$tmp/t.err")"
  fi
done <<'CASES'
0||-PFROSTLINE=12
0||-PFROSTLINE=
1|(680) bad format for -P option|-Pfrostline=1
1|(680) bad format for -P option|-PFROSTLINE=99999999999
CASES

e2e_summary cgnyx_macros "cgnyx macros and include files"
