#!/usr/bin/env bash
# asnyx directives through the object: the bytes of DB, DW, DDW, DS, ORG,
# ALIGN and SET in program and data psects; MESSG and ERROR at output time
# (with -Q at the source line, else at the op's C position); a line marker's
# file and line in a syntax error; PROCESSOR against -mcpu; CONFIG words as
# the config and idloc psects from the staged configuration data; nesting
# past the parse-stack bound; and random input that must end in messages,
# never in a crash.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
source "$(dirname "$0")/lib/asnyx.bash"
cd "$tmp" || exit 1
cfgdata="$ORVIK_STAGE/nyx/dat/cfgdata/nyx14zq01.cfgdata"
# texts PSECT: "offset:data" of every TEXT record of the psect, in hexadecimal.
texts() {
  "$records" t.obj | awk -v p="$(printf '%s' "$1" | xxd -p)00" '$1 == "TEXT" && substr($3, 9, length(p)) == p {
    print substr($3, 1, 8) ":" substr($3, 9 + length(p)) }'
}

# Each case: the source lines (\n-separated), a bar, the TEXT records of
# text0 (program memory, delta 2).
cases=(
  'db 0x41,2\ndw 0x1234\nddw 0x12345678|00000000:41000200341278563412'
  'nop\norg 0x10\nnop|00000000:0000 20000000:0000'
  'x set 1\nmovlw x\nx set 2\nmovlw x|00000000:01300230'
  'db 1\nalign 4\ndb 2|00000000:010000000200'
  'db "A"\nds 2\ndw 5|00000000:4100 06000000:0500'
)
for c in "${cases[@]}"; do
  asm NYX14ZQ01 "$(printf "${c%|*}")"
  check "${c%|*}: status" 0 "$st"
  check "${c%|*}: messages" "" "$(cat err)"
  check "${c%|*}: records" "${c#*|}" "$(texts text0 | tr '\n' ' ' | sed 's/ $//')"
done

# A psect that names no delta has delta 1: ALIGN after an odd byte fills one
# byte, on every family (it used to fill with nothing, for ever).
for dev in NYX12ZQ01 NYX14ZQ01 NYX16ZQ01; do
  printf 'psect text,class=CODE,reloc=2\ndb 1\nalign 2\ndb 2\n' >t.as
  timeout 10 "$asnyx" -mcpu=$dev --cfgdata=disabled -Ot.obj t.as 2>err
  check "no delta, $dev: status" 0 "$?"
  check "no delta, $dev: records" "00000000:010002" "$(texts text | tr '\n' ' ' | sed 's/ $//')"
done

# A data psect (delta 1): DS leaves a gap, the record after it starts at 5.
printf 'psect d1,class=DATA,delta=1\ndb 1,2\nds 3\ndb 4\n' >t.as
"$asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled -Ot.obj t.as 2>err
check "d1: status" 0 "$?"
check "d1: records" "00000000:0102 05000000:04" "$(texts d1 | tr '\n' ' ' | sed 's/ $//')"
check "d1: the record at 5" "TEXT 8 0500000064310004" "$("$records" t.obj | grep '^TEXT 8 05')"

# MESSG and ERROR are reported when the object is written.
printf 'psect text0,class=CODE,delta=2\nnop\nnop\nnop\nmessg "hi"\nerror "bad"\n' >t.as
"$asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled -Q -Ot.obj t.as >out 2>err
check "messg -Q: status" 1 "$?"
check "messg -Q: output" "t.as: 5: hi
t.as: 6: (2067) bad" "$(cat out err)"
"$asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled -Ot.obj t.as >out 2>err
check "messg: status" 1 "$?"
# Without -Q a line without a C position is named by its source position.
check "messg: output" "t.as: 5: hi
t.as: 6: (2067) bad" "$(cat out err)"

# Each case: the source, a bar, the messages of the run (exit status 1).
cases=(
  '# 12 "<built-in>"\nbogus|t.as: 2: (876) syntax error'
  '# 12 "a.c"\nbogus|a.c: 12: (876) syntax error'
  'processor NYX16ZQ01|t.as: 1: (2070) device specified by the PROCESSOR directive conflicts with that set by the -mcpu option'
  'asmopt pop\npsect a,pad=2\npsect a,pad=4|t.as: 1: (1507) asmopt state popped when there was no pushed state (warning)
t.as: 3: (879) psect flag "pad" redefined'
)
for c in "${cases[@]}"; do
  printf "${c%%|*}\n" >t.as
  "$asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled -Ot.obj t.as >out 2>err
  check "${c%%|*}: status" 1 "$?"
  check "${c%%|*}: messages" "${c#*|}" "$(cat out err)"
done

# CONFIG: each case: the items, a bar, the messages, a bar, the TEXT
# records of the config and idloc psects.
cases=(
  'FOSC = HS||config:0e400000:fa2f'
  'IDLOC0 = 0x12||idloc:00400000:1200'
  'default_configs = always|(1311) missing configuration setting for config word 0x2007; using default (warning)|config:0e400000:ff2f'
  'FOSC = FOO|t.as: 1: (1363) unknown configuration setting/register (FOSC = FOO) used
(1311) missing configuration setting for config word 0x2007; using default (warning)|'
  'pad_punits = maybe|t.as: 1: (1361) syntax error in configuration argument|'
)
for c in "${cases[@]}"; do
  items=${c%%|*} rest=${c#*|}
  printf 'psect text0,class=CODE,delta=2\nnop\nconfig %s\n' "$items" >t.as
  rm -f t.obj
  "$asnyx" -mcpu=NYX14ZQ01 --cfgdata="$cfgdata" -Ot.obj t.as >out 2>err
  check "config $items: messages" "${rest%|*}" "$(sed 's/^t.as: 3:/t.as: 1:/' err)"
  got=""
  for p in config idloc; do
    [ -e t.obj ] && for r in $(texts $p); do got+="$p:$r "; done
  done
  got=${got% }
  check "config $items: records" "${rest##*|}" "$got"
done
printf 'nop\n' >t.as
"$asnyx" -mcpu=NYX14ZQ01 --cfgdata="$cfgdata" -Ot.obj t.as
"$records" t.obj | grep -q 'config\|idloc' && fail "no CONFIG: a config psect was written"
printf 'psect text0,class=CODE,delta=2\nconfig FOSC = HS\n' >t.as
"$asnyx" -mcpu=NYX14ZQ01 --cfgdata="$cfgdata" -Ot.obj t.as
check "config: the TEXT record" "TEXT 13 0e400000636f6e66696700fa2f" "$("$records" t.obj | grep 'TEXT 13')"
check "config: psect flags abs, ovrld, global" "PSECT 9 d000636f6e66696700" "$("$records" t.obj | grep '^PSECT 9')"

# Nesting past the bound of the parse stack is an error, not a cut-off object.
awk 'BEGIN { s = "movlw "; for (i = 0; i < 12000; i++) s = s "("; s = s "1";
             for (i = 0; i < 12000; i++) s = s ")"; print s }' >t.as
"$asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled -Ot.obj t.as >out 2>err
check "12000 parentheses: status" 1 "$?"
check "12000 parentheses: message" "t.as: 1: (877) yacc stack overflow" "$(cat err)"

# Random input: messages and exit status 1, never a signal.  Bytes of every
# value, and words of the language mixed with punctuation.
for seed in 1 2 3; do
  LC_ALL=C awk -v seed=$seed 'BEGIN { srand(seed);
    split("nop movlw psect db dw org align equ set if else endif macro endm global config list opt fnsize dabs # $ ( ) , = : ; \" 0x12 fsr0 ++ -- [ ] 1f 2b", w, " ");
    for (i = 0; i < 50000; i++) {
      r = int(rand() * 4);
      if (r == 0) printf "%c", int(rand() * 256); else if (r == 1) printf "%s", w[int(rand() * length(w)) + 1];
      else if (r == 2) printf " "; else printf (rand() < 0.1 ? "\n" : "%c"), int(32 + rand() * 95);
    } }' >r.as
  "$asnyx" -mcpu=NYX16ZQ01 --cfgdata="$cfgdata" --emax=1000000 -Or.obj r.as >out 2>err
  st=$?
  check "random $seed: status" 1 "$st"
  [ -s err ] || fail "random $seed: no messages"
  grep -q 'AddressSanitizer\|runtime error' err && fail "random $seed: sanitizer report"
done

e2e_summary asnyx_directives "asnyx directives"
