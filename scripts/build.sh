#!/usr/bin/env bash
# build.sh [BUILD_DIR] [extra cmake args...]: configure and build, staging the
# install tree at BUILD_DIR/stage/orvik/v<version>; BUILD_DIR/orvik-stage.sh
# names the version and the staged tree.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build}; shift || true
cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -j "${ORVIK_JOBS:-$(nproc)}"
