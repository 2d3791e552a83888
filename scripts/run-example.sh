#!/usr/bin/env bash
# Install what is missing, build and stage the toolchain, and run the main
# job on the sample in examples/ as far as the toolchain goes today.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh" "$top/build"
stage="$top/build/stage/orvik/v2.31"
echo "Staged install tree: $stage"
find "$stage" -maxdepth 3 | sed "s|^$top/||" | sort
"$stage/nyx/bin/zelprobe" banner
