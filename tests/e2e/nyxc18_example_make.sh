#!/usr/bin/env bash
# examples/project built with its Makefile as the README shows: the first
# make compiles each source and links; a second has nothing to do; after a
# change to the header every source that includes it is compiled again, the
# link runs again and the HEX image changes; the image runs on the simulator.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
command -v make >/dev/null || { echo "SKIP: make is not installed"; exit 0; }
bin="$ORVIK_STAGE/nyx/bin"
cp -r "$ORVIK_SOURCE_DIR/examples/project" "$tmp/p" && cd "$tmp/p" || exit 1
mk() { make NYXC18="$bin/nyxc18" "$@" 2>&1; }
# compiled: the sources make compiled, in order.
compiled() { sed -n 's/.* --pass1 .* \([a-z]*\.c\)$/\1/p' <<<"$1" | paste -sd ' '; }

out=$(mk) || fail "first make: $out"
check "first make compiles" "main.c led.c timer.c" "$(compiled "$out")"
[ -s app.hex ] || fail "no app.hex"
grep -q "^FUNCTION INFORMATION:$" app.map 2>/dev/null || fail "app.map has no function report"
check "second make" "" "$(compiled "$(mk)")"
mk -q >/dev/null || fail "make -q: not up to date"
hex1=$(cat app.hex)
run=$("$bin/nyx18sim" -mcpu=NYX18ZQ01 --hex=app.hex --out=LATA --max-cycles=200 </dev/null 2>&1)
check "first image writes the port" "LATA 0x00" "$(grep -m1 '^LATA' <<<"$run" | sed 's/ @[0-9]*$//')"

sleep 1
sed -i 's/#define LED_PATTERN 0x01/#define LED_PATTERN 0x03/' hw.h
mk -q >/dev/null && fail "make -q: up to date after hw.h changed"
out=$(mk) || fail "rebuild: $out"
check "rebuild compiles" "main.c led.c timer.c" "$(compiled "$out")"
grep -q -- "-Oapp.hex" <<<"$out" || fail "the rebuild did not link"
[ "$(cat app.hex)" != "$hex1" ] || fail "app.hex did not change with hw.h"
mk -q >/dev/null || fail "make -q: not up to date after the rebuild"
# A source alone: only it is compiled again.
sleep 1
touch led.c
check "touched led.c" "led.c" "$(compiled "$(mk)")"

e2e_summary nyxc18_example_make "example Makefile"
