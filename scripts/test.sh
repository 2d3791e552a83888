#!/usr/bin/env bash
# Install what is missing, build the plain and the sanitizer configurations
# with warnings as errors, and run every test in both.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
jobs=${ORVIK_JOBS:-$(nproc)}
bash "$top/scripts/build.sh" "$top/build" -DORVIK_WERROR=ON
(cd "$top/build" && ctest --output-on-failure -j "$jobs")
bash "$top/scripts/build.sh" "$top/build-asan" -DORVIK_WERROR=ON -DORVIK_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
(cd "$top/build-asan" && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs")
