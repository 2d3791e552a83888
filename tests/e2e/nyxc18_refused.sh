#!/usr/bin/env bash
# A program nyxc18 refuses leaves no image, object or start-up module
# behind: a front-end error, a code-generator error (a local too large for
# any bank), an assembler error (inline assembly), a link that fails on an
# undefined symbol, and a link that fails after the start-up module was
# kept.  Each build ends with status 1 and a numbered message; the same
# directory then builds a sound program with every file it keeps.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
bin="$ORVIK_STAGE/nyx/bin"
for p in nyxc18 preq parn cgnyx18 asnyx18 linkra romgen mergix; do
  [ -x "$bin/$p" ] || { echo "SKIP: $p is not staged"; exit 0; }
done
cd "$tmp" || exit 1

# Each case: name | C text | the message number that refuses it.
cases=(
  "front|void main(void) { int x = ; }|195"
  "cg|unsigned char g;\nvoid main(void) { unsigned char l[300]; l[g] = 1; g = l[3]; }|1250"
  "asm|void main(void) { asm(\"bogus 5\"); }|876"
  "link|extern void f(void);\nvoid main(void) { f(); }|499"
  "linkdata|extern unsigned char x;\nvoid main(void) { x = 1; }|499"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name text num <<<"$c"
  rm -rf "$name" && mkdir "$name"
  printf '%b\n' "$text" >"$name/p.c"
  out=$(cd "$name" && timeout 120 "$bin/nyxc18" --chip=NYX18ZQ01 --output=intel p.c 2>&1)
  st=$?
  check "$name: status" 1 "$st"
  [[ " $(msgnums <<<"$out") " == *" $num "* ]] || fail "$name: no message $num: $out"
  check "$name: files left" "" "$(cd "$name" && ls -- *.hex *.obj *startup* 2>/dev/null | sort -u)"
done

# The directory of a refused build takes a sound program as it would any.
printf 'volatile unsigned char LATA @ 0xF63;\nvoid main(void) { LATA = 0x5A; }\n' >link/p.c
out=$(cd link && timeout 120 "$bin/nyxc18" --chip=NYX18ZQ01 --output=intel p.c 2>&1)
check "sound build: status" 0 "$?" || echo "$out"
check "sound build: files" "p.hex p.startup.as p.startup.lst p.startup.obj p.startup.rlf" \
  "$(cd link && ls -- *.hex *.obj *startup* 2>/dev/null | sort -u | paste -sd' ')"
e2e_summary nyxc18_refused "refused-build"
