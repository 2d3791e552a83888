#!/usr/bin/env bash
# cgnyx over the corpus of the first rows' forms (tests/fixtures/cg14/
# corpus1): every file, with its objects in COMMON and in each of banks 0
# to 3, compiles for every family's device at -Og1 and -Og9 with status 0
# and no message, and asnyx takes the output (with a stub for the
# temporaries the program end does not give yet) without a message.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg14.bash"
asnyx="$ORVIK_STAGE/nyx/bin/asnyx"
e2e_scratch
corpus="$ORVIK_FIXTURES/cg14/corpus1"
quals=(--cmode=mrb -QCu,0,const -QV,0,volatile -QP_s,0,bank0 -QX_s,0,bank1 -QY_s,0,bank2 -QZ_s,0,bank3)
cp "$corpus"/*.h "$tmp/"
printf '%s\n' 'psect stubtext,class=CODE,delta=2' 'btemp equ 0Ah' >"$tmp/stub.as"

for src in "$corpus"/*.c; do
  file=$(basename "$src" .c)
  for place in COMMON bank0 bank1 bank2 bank3; do
    name=${file}_$place
    def=()
    [ "$place" = COMMON ] || def=("-DQ=$place")
    cp "$src" "$tmp/$name.c"
    (cd "$tmp" && "$preq" "${def[@]}" "$name.c" "$name.i" &&
      "$parn" --cfgdata=disabled "${cg14_parnopts[@]}" "${quals[@]}" "$name.i" "$name.parn") ||
      { fail "preq/parn $name"; continue; }
    for dev in NYX12ZQ01 NYX12ZQ03 NYX14ZQ01 NYX16ZQ01; do
      for opt in -Og1 -Og9; do
        cg14_run "$name" "$dev" "$opt"
        check "$name $dev $opt" "0;" "$st;$(cat "$tmp/$name.err")" || continue
        cat "$tmp/$name.as" "$tmp/stub.as" >"$tmp/$name.full.as"
        out=$(cd "$tmp" && timeout 20 "$asnyx" -mcpu="$dev" --cfgdata=disabled "-C$cg14_ini" -O"$name.obj" "$name.full.as" 2>&1)
        check "$name $dev $opt assembles" "" "$out"
      done
    done
  done
done
e2e_summary cgnyx_corpus "cgnyx corpus"
