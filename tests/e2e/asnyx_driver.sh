#!/usr/bin/env bash
# asnyx's command line: device names in any case, the -E, -W, -C, -V and
# long options, a command file, input files after the options, and the
# recovery after a syntax error.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
source "$(dirname "$0")/lib/asnyx.bash"
cd "$tmp" || exit 1
printf 'psect text0,class=CODE,delta=2\nmovlw 0x1ff\nnop\n' >w.as
printf 'psect text0,class=CODE,delta=2\nbogus 1\nnop\n' >bad.as

# Each case: the arguments, a bar, the status, a bar, a text the messages
# hold (empty: no messages).
cases=(
  '--chip=nyx14zq01 --cfgdata=disabled w.as|0|'
  '--CHIP=nyx14zq01 --CfgData=disabled w.as|0|'
  '--bogus --ver|1|(168) unknown option "--bogus"'
  '-mcpu=NYX14ZQ01 -W-4 w.as|0|(1352) truncation of operand value (0x1ff) to 8 bits'
  '-mcpu=NYX14ZQ01 -W-4! w.as|1|(1352)'
  '-mcpu=NYX14ZQ01 --bogus w.as|1|(168) unknown option "--bogus"'
  "-mcpu=NYX14ZQ01 -C$ORVIK_SOURCE_DIR/data/dat/nyxc.ini w.as|0|"
  '-mcpu=nyx14zq01 -PYLON -NOTANOPTION w.as|0|'
  '-mcpu=NYX14ZQ01 bad.as|1|bad.as: 2: (876) syntax error'
)
drive() { rm -f w.obj bad.obj; "$asnyx" "$@" >out 2>err; st=$?; }
status_cases drive
[ ! -e bad.obj ] || fail "an object after a syntax error"
printf 'psect text0,class=CODE,delta=2\nbogus 1\nnop\nbogus 2\n' >bad2.as
drive -mcpu=NYX14ZQ01 bad2.as
check "after a syntax error the next line is read" "bad2.as: 2: (876) syntax error
bad2.as: 4: (876) syntax error" "$(cat err)"

# -E with a file name appends the messages to it; -E<digit> is a format.
"$asnyx" -mcpu=NYX14ZQ01 -E33 bad.as 2>err
[ -s err ] && fail "-E33: messages on stderr"
grep -qF '(876) syntax error' 33 || fail "-E33: messages in the file"
"$asnyx" -mcpu=NYX14ZQ01 -E33 bad.as 2>err
check "-E33 appends" 2 "$(grep -c '(876)' 33)"
[ -e 3 ] && fail "-E3 made a file"

# A command file; -Ver=1.0 is -V (line entries); a word with a dash after the
# first input file is an input file.
printf -- '-mcpu=NYX14ZQ01\n--cfgdata=disabled\n-Ver=1.0\n-Ocmd.obj\nw.as\n' >cmd
"$asnyx" @cmd 2>err
check "command file: status" 0 "$?"
"$records" cmd.obj | grep -q "^SYM .*$(printf w.as | xxd -p)" || fail "-Ver=1.0: no line entries"
"$asnyx" -mcpu=NYX14ZQ01 w.as -x.as 2>err
check "dash after the first file: status" 1 "$?"
grep -qF '(140) can'"'"'t open  file "-x.as"' err || fail "dash after the first file: $(cat err)"

e2e_summary asnyx_driver "asnyx driver"
