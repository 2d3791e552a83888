# Shared by the NYX12/NYX14 simulator's end-to-end scripts (sourced): the
# programs, a writer of hand-made HEX images and asm_run14, which takes
# assembly through asnyx, linkra (the code psect at word 0) and romgen to
# the simulator.
sim14="$ORVIK_STAGE/nyx/bin/nyx14sim"
asnyx="$ORVIK_STAGE/nyx/bin/asnyx"
linkra="$ORVIK_STAGE/nyx/bin/linkra"
romgen="$ORVIK_STAGE/nyx/bin/romgen"
. "$(dirname "${BASH_SOURCE[0]}")/hexwords.bash"

# words14_hex FILE [@ADDR] WORD...: an Intel HEX image of program words
# (two bytes each, at byte address 2 x word address) from word 0, or from
# the hexadecimal word address of each @ADDR on.
words14_hex() { hex_words "$1" 2 "${@:2}"; }

# sim14_run ARGS...: runs the simulator; stdout in $tmp/out, stderr in
# $tmp/err, the status in $st.
sim14_run() {
  "$sim14" "$@" >"$tmp/out" 2>"$tmp/err" </dev/null
  st=$?
}

# asm14_ready: true when the assembler, the linker and romgen are staged;
# else it says which is missing.
asm14_ready() {
  local p
  for p in "$asnyx" "$linkra" "$romgen"; do
    [ -x "$p" ] || { echo "SKIP: $(basename "$p") is not staged"; return 1; }
  done
}

# Further linker options (words) of asm_run14, e.g. -Pfar=800h for a psect
# far the text opens; default none.
asm14_link=""

# asm_run14 DEV TEXT [SIM-OPTION...]: TEXT (printf %b) in psect text (class
# CODE, delta 2) assembled by asnyx for DEV, linked with text at word 0
# (symbol file x.sym), made into x.hex by romgen and run; prints what the
# simulator printed, with its status in $st.  A failed step prints its
# messages and sets st to 99.  The files stay in $tmp/asm14.
asm_run14() {
  local dev=$1 text=$2 d=$tmp/asm14
  shift 2
  rm -rf "$d"; mkdir -p "$d"
  printf 'psect text,class=CODE,delta=2\n%b\n' "$text" >"$d/x.as"
  "$asnyx" -mcpu="$dev" -O"$d/x.obj" "$d/x.as" >"$d/as.out" 2>&1 || { cat "$d/as.out"; st=99; return; }
  # shellcheck disable=SC2086
  (cd "$d" && "$linkra" -Ptext=0 $asm14_link -Dx.sym -Ox.abs x.obj) >"$d/lk.out" 2>&1 ||
    { cat "$d/lk.out"; st=99; return; }
  (cd "$d" && "$romgen" -I x.abs x.hex) >"$d/rg.out" 2>&1 || { cat "$d/rg.out"; st=99; return; }
  "$sim14" -mcpu="$dev" --hex="$d/x.hex" --sym="$d/x.sym" "$@" 2>&1 </dev/null
  st=$?
}
