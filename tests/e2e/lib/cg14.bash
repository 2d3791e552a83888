# Shared by cgnyx's end-to-end scripts (sourced, after common.bash and
# e2e_scratch): C text to intermediate code through the staged preq and
# parn with the parser options the NYX12/NYX14 driver passes, and runs of
# cgnyx with a device, its configuration file and the -PMS memory classes
# of tests/fixtures/cg14/<device>.pms.  Every file of a run NAME is
# $tmp/NAME.<ending>: .c the source, .parn the intermediate code, .as the
# output, .err stderr.
cg14="$ORVIK_STAGE/nyx/bin/cgnyx"
preq="$ORVIK_STAGE/nyx/bin/preq"
parn="$ORVIK_STAGE/nyx/bin/parn"
cg14_ini="$ORVIK_STAGE/nyx/dat/nyxc.ini"
cg14_parnopts=(-Gstrings,const -M -B -J -Y -r -RI --constauto)

# cg14_parn NAME TEXT [PARN-OPTION...]: $tmp/NAME.parn from TEXT (printf %b),
# written after a first comment line, so the text starts on line 2.
cg14_parn() {
  local name=$1 text=$2
  shift 2
  printf '/* %s */\n%b\n' "$name" "$text" >"$tmp/$name.c"
  (cd "$tmp" && "$preq" "$name.c" "$name.i" &&
    "$parn" --cfgdata=disabled "${cg14_parnopts[@]}" "$@" "$name.i" "$name.parn") ||
    { fail "preq/parn $name"; return 1; }
}

# cg14_chip DEVICE: the words of -P, -C and the device's memory classes.
cg14_chip() {
  local dev=$1 pms="$ORVIK_FIXTURES/cg14/${1,,}.pms"
  [ -f "$pms" ] || { fail "no memory classes for $dev"; return 1; }
  chip14=("-P$dev" "-C$cg14_ini")
  mapfile -t -O 2 chip14 <"$pms"
}

# cg14_run NAME DEVICE [OPTION...]: cgnyx on $tmp/NAME.parn with the device
# and -A$tmp/NAME.as, run in $tmp; stderr in $tmp/NAME.err, the status in $st.
cg14_run() {
  local name=$1 dev=$2
  shift 2
  cg14_chip "$dev" || { st=99; return; }
  (cd "$tmp" && timeout 20 "$cg14" "${chip14[@]}" "$@" "-A$name.as" "$name.parn") 2>"$tmp/$name.err"
  st=$?
}
