#!/usr/bin/env bash
# asnyx macros and repeat blocks: the exact TEXT data of named macros,
# bracketed arguments, REPT, IRP and IRPC; the messages of a bad REPT
# count, a bad parameter list and an unended body; the expansion depth
# limit; and LOCAL names across two expansions.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
source "$(dirname "$0")/lib/asnyx.bash"
cd "$tmp" || exit 1

asm NYX14ZQ01 'm macro a,b
 movlw a
 movwf b
 endm
 m 5,0x20
 m <0x12>,0x21
 rept 3
 nop
 endm
 irp x,1,2
 movlw x
 endm
 irpc c,34
 movlw c
 endm'
check "expansions: status" 0 "$st"
check "expansions: silent" "" "$(cat err)"
check "expansions: data" "0530a0001230a1000000000000000130023003300430" "$(text)"

# Arguments (db pads each byte to a word): a missing one is empty, a third
# is dropped with the line, a comma inside brackets or after ! belongs to
# the argument, and ;; comments never reach the expansion.
asm NYX14ZQ01 'd macro a,b
 db a b ;; dropped
 endm
 d 1
 d 2,+1,9
 d <3,4>
 d 5!,6'
check "arguments: status" 0 "$st"
check "arguments: data" "010003000300040005000600" "$(text)"
check "arguments: messages" "" "$(cat err)"

# Definitions and calls that give messages: text, status, messages.
while IFS='|' read -r name src want_st want_err; do
  asm NYX14ZQ01 "$(printf '%b' "$src")"
  check "$name: status" "$want_st" "$st"
  check "$name: messages" "$(printf '%b' "$want_err")" "$(cat err)"
done <<'CASES'
rept -1|rept -1\nnop\nendm|1|t.as: 2: (799) REPT argument must be >= 0
parameter 1|m macro 1\nendm|1|t.as: 2: (427) syntax error in checksum list
unended body|m macro a\nnop|1|(791) end of file inside macro definition
self call|s macro\n s\n endm\n s|1|t.as: 5: (831) macro expansions nested too deeply
local parameter|m macro a\n local a\n endm|1|t.as: 3: (798) use of macro arguments in a LOCAL directive is illegal
local number|m macro\n local 1\n endm|1|t.as: 3: (797) syntax error in LOCAL argument
macro equ|m macro\n nop\n endm\nm equ 1|1|t.as: 5: (843) a macro name can't also be an EQU/SET symbol\nt.as: 5: (876) syntax error
redefined|m macro\n nop\n endm\nm macro\n clrw\n endm\n m|0|t.as: 7: (1260) macro "m" redefined (warning)
CASES
asm NYX14ZQ01 $'rept -1\nnop\nendm'
[ ! -e t.obj ] || fail "rept -1: an object after the error"

# 29 nested expansions work; a 30th is fatal.
src=""
for i in $(seq 1 29); do src+="m$i macro"$'\n'" m$((i + 1))"$'\n'" endm"$'\n'; done
src+=$'m30 macro\n movlw 9\n endm\n m2'
asm NYX14ZQ01 "$src"
check "depth 29: status" 0 "$st"
check "depth 29: data" "0930" "$(text)"
asm NYX14ZQ01 "$src"$'\n m1'
check "depth 30: status" 1 "$st"
check "depth 30: message" "t.as: 93: (831) macro expansions nested too deeply" "$(cat err)"

# LOCAL names: ??0000 and ??0001, each a label in text0 (the names are
# read back from the cross-reference file).
asm NYX12ZQ01 'n macro
 local l
l: goto l
 endm
 n
 n' -C
check "local: status" 0 "$st"
check "local: data" "000a010a" "$(text)"
check "local: relocations" "0000d97465787430000200d9746578743000" "$(record RELOC)"
check "local: names" "??0000 6
??0001 7" "$(grep '^??' t.crf | sort -u)"

e2e_summary asnyx_macros "asnyx macros"
