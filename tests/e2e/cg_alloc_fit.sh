#!/usr/bin/env bash
# Global allocation near a full RAM with both code generators on their
# devices' memory classes (cgnyx on NYX16ZQ01: COMMON of 14 bytes free for
# objects and 32 banks of 80; cgnyx18 on NYX18ZQT1: banks of 160 and
# 14 x 256).  A unit that fits is placed with no space holding more than its
# size; one that does not is 1250 with status 1 and no output.  The packed
# units fill all banks but one to a byte short of full and leave those
# bytes to one-byte objects: the weight order places the small objects
# first and the size order last, so objects move from pass to pass.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
bin="$ORVIK_STAGE/nyx/bin"

# unit NAME SPEC...: $tmp/NAME.c of one global byte array per size, each
# written by main.  SPEC is SIZE, SIZExCOUNT, or mixN/M: N arrays of sizes
# 1 to M in a fixed mixed order.
unit() {
  local name=$1 w i n=0 sizes=()
  shift
  for w in "$@"; do
    case $w in
    mix*/*)
      local cnt=${w#mix} m=${w#*/}
      cnt=${cnt%/*}
      for ((i = 0; i < cnt; i++)); do sizes+=($(((i * 37 + i / 7) % m + 1))); done ;;
    *x*) for ((i = 0; i < ${w#*x}; i++)); do sizes+=("${w%x*}"); done ;;
    *) sizes+=("$w") ;;
    esac
  done
  {
    for w in "${sizes[@]}"; do echo "unsigned char g$((n++))[$w];"; done
    echo "void main(void) {"
    for ((i = 0; i < n; i++)); do echo "  g$i[0] = $((i % 256));"; done
    echo "}"
  } >"$tmp/$name.c"
}

# run NAME CG: preq, parn and the code generator CG (cgnyx or cgnyx18) on
# $tmp/NAME.c with the dump in $tmp/NAME.log; the status in $st.
run() {
  local name=$1 popts chip pms
  if [ "$2" = cgnyx ]; then
    popts=(-Gstrings,const -M -B -J -Y -r -RI --constauto)
    chip=(-PNYX16ZQ01 "-C$bin/../dat/nyxc.ini")
    pms="$ORVIK_FIXTURES/cg14/nyx16zq01.pms"
  else
    popts=()
    chip=(-PNYX18ZQT1 "-C$bin/../dat/nyxc-18.ini" --stack=compiled)
    pms="$ORVIK_FIXTURES/cg18/nyx18zqt1.pms"
  fi
  mapfile -t -O "${#chip[@]}" chip <"$pms"
  (cd "$tmp" && "$bin/preq" "$name.c" "$name.i" &&
    "$bin/parn" --cfgdata=disabled "${popts[@]}" "$name.i" "$name.parn") || { st=99; return; }
  (cd "$tmp" && timeout 60 "$bin/$2" "${chip[@]}" "--zeldebug=on,out:$name.log" "-A$name.as" "$name.parn") \
    2>"$tmp/$name.err"
  st=$?
}

# overfull NAME: the sized spaces of the last pass dump that hold more
# than their size, as NAME:USED/SIZE.
overfull() {
  awk '/^=== dump wpa ===$/ { over = "" }
    $1 == "space" && $4 > 0 && $5 > $4 { over = over " " $2 ":" $5 "/" $4 }
    END { print substr(over, 2) }' "$tmp/$1.log" 2>/dev/null
}

# Each case: name; code generator; status; message numbers; unit.
while IFS=';' read -r name cg st_want nums spec; do
  read -ra words <<<"$spec"
  unit "$name" "${words[@]}"
  run "$name" "$cg"
  if [ "$st_want" = 0 ]; then
    got="$st;$(msgnums "$tmp/$name.err");$([ -s "$tmp/$name.as" ] && echo output);$(overfull "$name")"
    want="0;;output;"
  else
    got="$st;$(msgnums "$tmp/$name.err");$([ -e "$tmp/$name.as" ] && echo output)"
    want="$st_want;$nums;"
  fi
  check "$name ($cg)" "$want" "$got" || cat "$tmp/$name.err"
done <<'CASES'
banks and COMMON exactly full;cgnyx;0;;79x31 80 14 1x31
one byte over;cgnyx;1;1250;79x31 80 14 1x32
many small;cgnyx;0;;2x400
mixed sizes that fit;cgnyx;0;;mix60/64
mixed sizes over the RAM;cgnyx;1;1250;mix100/64
banks exactly full;cgnyx18;0;;255x14 160 1x14
one byte over;cgnyx18;1;1250;255x14 160 1x15
many small;cgnyx18;0;;3x1000
mixed sizes that fit;cgnyx18;0;;mix55/128
mixed sizes over the RAM;cgnyx18;1;1250;mix60/128
CASES

e2e_summary cg_alloc_fit "global allocation near a full RAM"
