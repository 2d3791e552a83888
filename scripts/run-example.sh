#!/usr/bin/env bash
# Install what is missing, build and stage the toolchain, and run the main
# job on the samples in examples/ as far as the toolchain goes today: the C
# preprocessor and the C parser, as the NYX18 driver runs them, giving the
# intermediate-code file of examples/blink.c; and the NYX18 driver building
# the assembly program examples/blink18.as into a HEX image (assembler,
# start-up module, both links, the HEX tools and the memory summary).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh" "$top/build"
. "$top/build/orvik-stage.sh"
stage=$ORVIK_STAGE
echo "Staged install tree: $stage"
find "$stage" -maxdepth 3 | sed "s|^$top/||" | sort
"$stage/nyx/bin/preq" --ver

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The architecture macros and the '#if sizeof' type sizes the driver gives
# the preprocessor, and the dialect and configuration data it gives the parser.
preq_opts=(-D__ZEL -D__ORVIK -D_HAS_INT24 -D__TRADITIONAL18__=1 -D_NYX18
           -SP3,3,3,3,3,3,3 -S1,2,2,3,4,3,3)
parn_opts=(--cmode=mrb "--cfgdata=$stage/nyx/dat/cfgdata/nyx18zq01.cfgdata")
echo
echo "== preq ${preq_opts[*]} examples/blink.c blink.i"
"$stage/nyx/bin/preq" "${preq_opts[@]}" "$top/examples/blink.c" "$work/blink.i"
echo "== parn ${parn_opts[*]} blink.i blink.parn"
"$stage/nyx/bin/parn" "${parn_opts[@]}" "$work/blink.i" "$work/blink.parn"
echo "== blink.parn"
cat "$work/blink.parn"

echo
echo "== nyxc18 --chip=NYX18ZQ01 --output=intel --outdir=out blink18.as"
mkdir "$work/out"
(cd "$work" && "$stage/nyx/bin/nyxc18" --chip=NYX18ZQ01 --output=intel --outdir=out "$top/examples/blink18.as")
echo "== out/blink18.hex"
cat "$work/out/blink18.hex"
