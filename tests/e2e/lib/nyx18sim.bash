# Shared by the simulator's end-to-end scripts (sourced): the programs, a
# writer of hand-made HEX images, a run helper and asm_run, which takes NYX18
# assembly through asnyx18, linkra (the psect text at address 0) and romgen
# to the simulator.
sim="$ORVIK_STAGE/nyx/bin/nyx18sim"
asnyx18="$ORVIK_STAGE/nyx/bin/asnyx18"
linkra="$ORVIK_STAGE/nyx/bin/linkra"
romgen="$ORVIK_STAGE/nyx/bin/romgen"
. "$(dirname "${BASH_SOURCE[0]}")/hexwords.bash"

# words_hex FILE [@ADDR] WORD...: an Intel HEX image of 16-bit words from
# address 0, or from the hexadecimal byte address of each @ADDR on.
words_hex() { hex_words "$1" 1 "${@:2}"; }

# sim_run ARGS...: runs the simulator; stdout in $tmp/out, stderr in
# $tmp/err, the status in $st.
sim_run() {
  "$sim" "$@" >"$tmp/out" 2>"$tmp/err" </dev/null
  st=$?
}

# asm_ready: true when the assembler, the linker and romgen are staged; else
# it says which is missing.
asm_ready() {
  local p
  for p in "$asnyx18" "$linkra" "$romgen"; do
    [ -x "$p" ] || { echo "SKIP: $(basename "$p") is not staged"; return 1; }
  done
}

# asm_run DEV SOURCE... [-- ASM-OPTION...] [--- SIM-OPTION...]: assembles the
# sources for DEV (each a file), links them with the psect text at address
# 0 (symbol file x.sym), writes x.hex with romgen and runs it; prints what
# the simulator printed, with the status in $st.  A failed step prints its
# messages and sets st to 99.  The files stay in $tmp/asm.
asm_run() {
  local dev=$1 srcs=() aopts=() sopts=() mode=src a
  shift
  for a in "$@"; do
    case $mode:$a in
      *:---) mode=sim ;;
      src:--) mode=asm ;;
      src:*) srcs+=("$a") ;;
      asm:*) aopts+=("$a") ;;
      sim:*) sopts+=("$a") ;;
    esac
  done
  local d=$tmp/asm objs=() s i=0
  rm -rf "$d"; mkdir -p "$d"
  for s in "${srcs[@]}"; do
    i=$((i + 1))
    "$asnyx18" -mcpu="$dev" "${aopts[@]}" -O"$d/m$i.obj" "$s" >"$d/as.out" 2>&1 ||
      { cat "$d/as.out"; st=99; return; }
    objs+=("$d/m$i.obj")
  done
  (cd "$d" && "$linkra" -Ptext=0 -Dx.sym -Ox.abs "${objs[@]}") >"$d/lk.out" 2>&1 ||
    { cat "$d/lk.out"; st=99; return; }
  (cd "$d" && "$romgen" -I x.abs x.hex) >"$d/rg.out" 2>&1 || { cat "$d/rg.out"; st=99; return; }
  "$sim" -mcpu="$dev" --hex="$d/x.hex" --sym="$d/x.sym" "${sopts[@]}" 2>&1 </dev/null
  st=$?
}

# c_setup: the scratch directory of a whole-program test, or a skip
# (status 0) when the chain c_run drives is not staged.
c_setup() {
  e2e_scratch
  local p
  for p in preq parn cgnyx18 asnyx18 linkra romgen nyx18sim; do
    [ -x "$ORVIK_STAGE/nyx/bin/$p" ] || { echo "SKIP: $p is not staged"; exit 0; }
  done
}


# c_run DEV NAME TEXT [CG-OPTION...] [--- SIM-OPTION...]: C TEXT (printf %b)
# through preq, parn and cgnyx18 (with the device's data memory classes of
# $ORVIK_FIXTURES/cg18/<dev>.pms and the staged register definitions),
# asnyx18 with and without its optimizer, the test start-up module
# $ORVIK_FIXTURES/cg18/startup.as, linkra with the classes and psect
# placements of <dev>.link and the parameter psect the program end names,
# romgen and the simulator, with the RAM filled with 0xA5.  Both images
# run; c_out holds what the simulator printed for the plain one and st its
# status, and the case fails when the optimized one printed otherwise
# (cycle counts and stop positions aside).  A
# step that fails, and any message of the code generator other than the
# listed warnings ($c_quiet, message numbers, default none) or of the
# assembler, puts its messages in c_out and sets st to 99.  Files stay in
# $tmp/c_NAME.  A non-empty $c_more (C text, printf %b) is a second C
# module of the same code generator run; a non-empty $c_asm (assembly
# text, printf %b, with @INCDIR@ as in the start-up module) is one more
# module, assembled on its own and linked after the program.  $c_extra
# (words) names C files, such as runtime sources, compiled as further
# modules of the same code generator run (their directories are on every
# module's include path); with $c_extralib set to 1 they are packed into
# a library (tests/tools/libwrite, each module listing the functions it
# defines) that the run is given instead.
c_quiet=""
c_more=""
c_extra=""
c_extralib=0
c_asm=""
c_out=""
# Options for parn (words), e.g. --longlong=on; default none.
c_parnopts=""
# The memory classes: $ORVIK_FIXTURES/cg18/$c_classes.pms and .link
# instead of the device's own (e.g. nyx18j02hi, its constants above 64K).
c_classes=""
# Options for preq (words), e.g. -DNAME; default none.
c_preqopts=""
# Intermediate-code libraries (paths, words) the code generator is given
# after the modules, e.g. a staged runtime library; default none.
c_libs=""
c_run() {
  local dev=$1 name=$2 text=$3 copts=() sopts=() mode=cg a
  shift 3
  for a in "$@"; do
    case $mode:$a in
      *:---) mode=sim ;;
      cg:*) copts+=("$a") ;;
      sim:*) sopts+=("$a") ;;
    esac
  done
  local lc d=$tmp/c_$name fx=$ORVIK_FIXTURES/cg18 bin=$ORVIK_STAGE/nyx/bin
  lc=$(tr '[:upper:]' '[:lower:]' <<<"$dev")
  rm -rf "$d"; mkdir -p "$d"
  printf '%b\n' "$text" >"$d/$name.c"
  local parns=("$name.parn") extra=()
  if [ -n "$c_more" ]; then
    printf '%b\n' "$c_more" >"$d/${name}_2.c"
    parns+=("${name}_2.parn")
  fi
  # The headers of the install tree, as the driver names them.
  local x k=0 incs=("-I$ORVIK_STAGE/nyx/include")
  for x in $c_extra; do
    k=$((k + 1))
    incs+=("-I$(dirname "$x")")
    cp "$x" "$d/${name}_x$k.c"
    parns+=("${name}_x$k.parn")
  done
  if [ -n "$c_asm" ]; then
    printf '%b\n' "$c_asm" | sed "s#@INCDIR@#$ORVIK_STAGE/nyx/include/proc#" >"$d/${name}_m.as"
    extra=("${name}_m.obj")
  fi
  local pms=() link=() w
  while read -r w; do pms+=("$w"); done <"$fx/${c_classes:-$lc}.pms"
  while read -r w; do link+=("$w"); done <"$fx/${c_classes:-$lc}.link"
  local p
  for p in "${parns[@]}"; do
    (cd "$d" && "$bin/preq" "-D__$dev" ${c_preqopts:+$c_preqopts} "${incs[@]}" "${p%.parn}.c" "${p%.parn}.i" && "$bin/parn" --cfgdata=disabled ${c_parnopts:+$c_parnopts} "${p%.parn}.i" "$p") \
      >"$d/front.out" 2>&1 || { c_out=$(cat "$d/front.out"); st=99; return; }
  done
  if [ "$c_extralib" = 1 ] && [ "$k" -gt 0 ]; then
    local mods=() m
    for m in "${parns[@]:${#parns[@]}-k}"; do
      mods+=("$m:$m:$(sed -n 's/^\[v \([^ ]*\) `(.* ef.*/0:\1/p' "$d/$m" | paste -sd' ')")
    done
    (cd "$d" && "$bin/libwrite" rt.lpp "${mods[@]}") >"$d/lib.out" 2>&1 || { c_out=$(cat "$d/lib.out"); st=99; return; }
    parns=("${parns[@]:0:${#parns[@]}-k}" rt.lpp)
  fi
  (cd "$d" && timeout 60 "$bin/cgnyx18" "-P$dev" "-C$ORVIK_STAGE/nyx/dat/nyxc-18.ini" "${pms[@]}" --cfgdata=disabled \
    "--cgen_inc=$ORVIK_STAGE/nyx/include/proc" -Pcp=2 -Perrata=0x0 --runtime=init --runtime=clear "${copts[@]}" \
    "-A$name.as" "${parns[@]}" $c_libs) >"$d/cg.out" 2>&1 || { c_out=$(cat "$d/cg.out"); st=99; return; }
  local n
  for n in $(msgnums "$d/cg.out"); do
    [[ " $c_quiet " == *" $n "* ]] || { c_out=$(cat "$d/cg.out"); st=99; return; }
  done
  sed "s#@INCDIR@#$ORVIK_STAGE/nyx/include/proc#; s#@DEVICE@#$dev#; s#@device@#$lc#" "$fx/startup.as" >"$d/startup.as"
  local param=-prparam=COMRAM bank
  if ! grep -qE '^	___rparam_used EQU 1$' "$d/$name.as"; then
    bank=$(sed -n 's/^	___param_bank EQU \([0-9]*\)$/\1/p' "$d/$name.as")
    param=-pparam$bank=BANK$bank
  fi
  # The vectors, as the driver places them: on a device without a vector
  # table the interrupt code the program has sits at its fixed vector
  # (high priority 8 bytes, low priority 0x18 bytes above the reset vector);
  # with a table (the program sets its base) only the reset vector is fixed.
  local hi="" lo="" i
  grep -qE '^psect	intcode(,|$)' "$d/$name.as" && hi==08h
  grep -qE '^psect	intcodelo(,|$)' "$d/$name.as" && lo==018h
  for i in "${!link[@]}"; do
    case ${link[$i]} in
      -preset_vec=*)
        if grep -q '^psect	ivt0x' "$d/$name.as"; then
          link[$i]=-preset_vec=00h
          link+=(-ppowerup=CODE,init)
        else
          link[$i]=-preset_vec=00h,intcode$hi,intcodelo$lo,powerup,init
        fi ;;
    esac
  done
  local img out=() o
  for img in plain opt; do
    o=(); [ $img = opt ] && o=(-O)
    (cd "$d" && "$bin/asnyx18" "-mcpu=$dev" "${o[@]}" "-o$img.obj" "$name.as" && "$bin/asnyx18" "-mcpu=$dev" \
      -ostartup.obj startup.as && { [ -z "$c_asm" ] || "$bin/asnyx18" "-mcpu=$dev" "-o${name}_m.obj" "${name}_m.as"; }) \
      >"$d/as.out" 2>&1
    [ $? -eq 0 ] && [ ! -s "$d/as.out" ] || { c_out=$(cat "$d/as.out"); st=99; return; }
    (cd "$d" && "$bin/linkra" "${link[@]}" "$param" "-D$img.sym" "-O$img.abs" startup.obj "$img.obj" "${extra[@]}" &&
      "$bin/romgen" -I "$img.abs" "$img.hex") >"$d/lk.out" 2>&1 || { c_out=$(cat "$d/lk.out"); st=99; return; }
    out+=("$("$bin/nyx18sim" "-mcpu=$dev" "--hex=$d/$img.hex" "--sym=$d/$img.sym" --fill=0xA5 "${sopts[@]}" 2>&1 </dev/null;
      echo "status $?")")
  done
  # The optimizer may shorten the code: positions and cycle counts may
  # differ, what the program did may not.
  local a0 a1
  a0=$(sed 's/ pc=[0-9A-Fa-fx]*//; s/ cycles=[0-9]*//; s/ @[0-9]*$//' <<<"${out[0]}")
  a1=$(sed 's/ pc=[0-9A-Fa-fx]*//; s/ cycles=[0-9]*//; s/ @[0-9]*$//' <<<"${out[1]}")
  [ "$a0" = "$a1" ] || fail "$name: the optimized image ran otherwise: ${out[1]}"
  st=${out[0]##*status }
  c_out=${out[0]%$'\n'status *}
}

# c_runCases DEV: runs every row of the array "cases" (NAME|C TEXT|SIMULATOR
# OPTIONS|DUMPS, the dumps joined by "|") under both stack models, plain and
# at -Og9, on DEV, and checks status 0 and the dumps of each run.  A NAME of
# "name:OPTION" runs only with that code generator option ("name:" only
# plain), "name/MODEL" only under that stack model.
c_runCases() {
  local dev=$1 model opt c name text sim want got copt
  for model in compiled reentrant; do
    for opt in "" -Og9; do
      for c in "${cases[@]}"; do
        IFS='|' read -r name text sim want <<<"$c"
        [[ $name == */* && $name != */$model ]] && continue
        name=${name%/*}
        [[ $name == *:* && ${name#*:} != "$opt" ]] && continue
        name=${name%%:*}
        copt=()
        [ -n "$opt" ] && copt=("$opt")
        want=${c#*|*|*|}
        # shellcheck disable=SC2086
        c_run "$dev" "$name-$model$opt" "$text" "--stack=$model" "${copt[@]}" --- $sim
        got=$(printf '%s\n' "$c_out" | grep -v '^stop ' | paste -sd '|')
        # shellcheck disable=SC2053
        [[ "$st|$got" == 0\|$want ]] || check "$name ($model$opt)" "0|$want" "$st|$got"
      done
    done
  done
}
