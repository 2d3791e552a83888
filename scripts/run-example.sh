#!/usr/bin/env bash
# Install what is missing, build and stage the toolchain, and run the main
# job: the NYX18 driver builds the C sample examples/blink.c into a HEX
# image and an ELF/DWARF debug file, running the preprocessor, the parser, the code generator, the
# assembler on the generated code and on the start-up module it writes,
# both links, the HEX tools and the debug converter, and prints the memory
# summary.  The job
# runs in a scratch directory holding a copy of examples/, so that the
# command reads as typed and the outputs stay out of the source tree.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh" "$top/build"
. "$top/build/orvik-stage.sh"
stage=$ORVIK_STAGE
echo "Staged install tree: $stage"
find "$stage" -maxdepth 3 | sed "s|^$top/||" | sort

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$top/examples" "$work/"
echo
echo "== nyxc18 --chip=NYX18ZQ01 examples/blink.c"
(cd "$work" && "$stage/nyx/bin/nyxc18" --chip=NYX18ZQ01 examples/blink.c)
echo "== blink.hex"
cat "$work/blink.hex"
echo "== readelf -h -S blink.elf"
readelf -h -S "$work/blink.elf"
