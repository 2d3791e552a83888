#!/usr/bin/env bash
# asnyx source input: CRLF lines, the line after an INCLUDE, the case
# variants an include name is tried in, command-line files as one stream,
# the missing-newline warning at -W-1, a missing include file, and a word
# longer than the word buffer.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
source "$(dirname "$0")/lib/asnyx.bash"
cd "$tmp" || exit 1

# Runs asnyx on NYX14ZQ01 over the files given; status in $st, messages in err.
run() {
  "$asnyx" -mcpu=NYX14ZQ01 --cfgdata=disabled "$@" >/dev/null 2>err
  st=$?
}

# CRLF reads like LF: the same object bytes.
printf 'psect text0,class=CODE,delta=2\r\nmovlw 1\r\nmovlw 2\r\n' >crlf.as
printf 'psect text0,class=CODE,delta=2\nmovlw 1\nmovlw 2\n' >lf.as
run -Ocrlf.obj crlf.as
check "crlf: status" 0 "$st"
check "crlf: silent" "" "$(cat err)"
run -Olf.obj lf.as
cmp crlf.obj lf.obj || fail "crlf: bytes differ from lf"

# An INCLUDE at line 40: the error on the next main-file line names line 41.
# Foo.ASM is found as each of its case variants.
for found in foo.asm FOO.ASM Foo.asm; do
  rm -f foo.asm FOO.ASM Foo.asm
  printf 'movlw 7\n' >"$found"
  {
    echo 'psect text0,class=CODE,delta=2'
    for _ in $(seq 2 39); do echo 'movlw 1'; done
    echo 'include "Foo.ASM"'
    echo 'bogus'
  } >inc.as
  rm -f inc.obj
  run -Oinc.obj inc.as
  check "include $found: status" 1 "$st"
  check "include $found: line after" "inc.as: 41: (876) syntax error" "$(cat err)"
  [ ! -e inc.obj ] || fail "include $found: an object after an error"
  sed '$d' inc.as >inc2.as
  run -Oinc.obj inc2.as
  data=$(text inc.obj)
  check "include $found: included code" "0730" "${data: -4}"
done

# Three command-line files are one stream, each with its own lines.
printf 'psect text0,class=CODE,delta=2\n' >a1.as
printf 'movlw 1\nbad1\n' >a2.as
printf 'movlw 2\nbad2\n' >a3.as
run -Oa.obj a1.as a2.as a3.as
check "three files: messages" "a2.as: 2: (876) syntax error
a3.as: 2: (876) syntax error" "$(cat err)"
[ ! -e a.obj ] || fail "three files: an object after errors"
printf 'movlw 1\n' >a2.as
printf 'movlw 2\n' >a3.as
run -Oa.obj a1.as a2.as a3.as
check "three files: data" "01300230" "$(text a.obj)"

# A last line without a newline is a level -1 warning; a missing include
# file is error 140 at its line and the INCLUDE has no effect.
printf 'psect text0,class=CODE,delta=2\nmovlw 1\ninclude "x.inc"\nmovlw 2' >nonl.as
run -Ononl.obj nonl.as
check "missing include" 'nonl.as: 3: (140) can'"'"'t open include file "x.inc": No such file or directory' "$(cat err)"
run -W-1 -Ononl.obj nonl.as
check "-W-1: 337" "nonl.as: 4: (337) line does not have a newline on the end (warning)" "$(sed -n 2p err)"
[ ! -e nonl.obj ] || fail "missing include: an object after the error"

# A 2000-character name is cut to the word buffer after 829, once.
{
  echo 'psect text0,class=CODE,delta=2'
  printf 'x%.0s' $(seq 2000)
  echo ' equ 1'
  echo 'movlw 3'
} >long.as
run -Olong.obj long.as
check "long word: status" 1 "$st"
check "long word: message" "long.as: 2: (829) string too long" "$(cat err)"
[ ! -e long.obj ] || fail "long word: an object after the error"

e2e_summary asnyx_input "asnyx source input"
