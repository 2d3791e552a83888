# Shared by the code generator's end-to-end scripts (sourced, after
# common.bash and e2e_scratch): C text to intermediate code through the
# staged preq and parn, runs of the test-target code generator and the
# reader's dump from its developer log.  Every file of a run NAME is
# $tmp/NAME.<ending>: .c the source, .parn the intermediate code, .as the
# output, .err stderr, .log the developer log.
cg="$ORVIK_STAGE/nyx/bin/cgnyx18-tt"
preq="$ORVIK_STAGE/nyx/bin/preq"
parn="$ORVIK_STAGE/nyx/bin/parn"
# The device and, as the driver passes them, its data memory classes: the
# frames of functions are placed in these spaces.
chip=(-PNYX18ZQ01 "-C$ORVIK_STAGE/nyx/dat/nyxc-18.ini" "-PMS1:data:0@COMRAM=0h-05Fh" "-PMS1:data:0@BANK0=060h-0FFh")

# cparn NAME TEXT [PARN-OPTION...]: $tmp/NAME.parn from TEXT (printf %b),
# written after a first comment line, so the text starts on line 2.
cparn() {
  local name=$1 text=$2
  shift 2
  printf '/* %s */\n%b\n' "$name" "$text" >"$tmp/$name.c"
  (cd "$tmp" && "$preq" "$name.c" "$name.i" && "$parn" --cfgdata=disabled "$@" "$name.i" "$name.parn") ||
    { fail "preq/parn $name"; return 1; }
}

# cgrun NAME [OPTION...] [INPUT...]: the code generator with the device,
# -A$tmp/NAME.as and the dump into $tmp/NAME.log; stderr in $tmp/NAME.err,
# the status in $st.
cgrun() {
  local name=$1
  shift
  rm -f "$tmp/$name.log"
  timeout 20 "$cg" "${chip[@]}" "--zeldebug=on,out:$tmp/$name.log" "-A$tmp/$name.as" "$@" 2>"$tmp/$name.err"
  st=$?
}

# dump NAME: the dump lines of the run's log, markers included.
dump() { sed -n '/^=== dump read ===$/,/^=== end ===$/p' "$tmp/$1.log" 2>/dev/null; }

# dumped NAME PATTERN: the dump lines matching the extended PATTERN.
dumped() { dump "$1" | grep -E -- "$2"; }
