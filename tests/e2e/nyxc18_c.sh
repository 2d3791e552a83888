#!/usr/bin/env bash
# nyxc18 builds the C sample examples/blink.c on its own: preq, parn, the
# code generator's feature and main runs, the generated assembly, the
# start-up module it writes, both links, the HEX tools and the memory
# summary.  The image runs on the simulator from the reset vector; the
# map gets the function report; the default ELF output writes the HEX
# file and then blink.elf with DWARF, which readelf, llvm-dwarfdump and
# gdb read; -S stops at the assembly; an
# assembly module's references reach the code generator.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
bin="$ORVIK_STAGE/nyx/bin"
for p in nyxc18 preq parn cgnyx18 asnyx18 linkra romgen mergix nyx18sim; do
  [ -x "$bin/$p" ] || { echo "SKIP: $p is not staged"; exit 0; }
done
cd "$tmp" || exit 1
mkdir examples
cp "$ORVIK_SOURCE_DIR/examples/blink.c" examples/

# build NAME OPTION...: a fresh directory NAME holding examples/, where
# nyxc18 --chip=NYX18ZQ01 OPTION... examples/blink.c runs; its output in
# $out, its status in $st.
build() {
  local d=$1
  shift
  rm -rf "$d" && mkdir "$d" && cp -r examples "$d/"
  out=$(cd "$d" && timeout 120 "$bin/nyxc18" --chip=NYX18ZQ01 "$@" examples/blink.c 2>&1)
  st=$?
}

build I --output=intel
check "status" "0" "$st" || echo "$out"
# The port latch comes from the installed device header: no message.
check "messages" "" "$(msgnums <<<"$out")"
srec_info I/blink.hex -Intel >/dev/null 2>&1 || fail "srec_info rejects blink.hex"
[ -e I/blink.obj ] && fail "blink.obj was kept"
for f in blink.sym blink.qdb; do [ -s "I/$f" ] || fail "no $f"; done
grep -qx "Memory Summary:" <<<"$out" || fail "no memory summary"
for space in "Program space" "Data space"; do
  grep -qE "^    $space +used +[0-9A-F]+h \( *[1-9][0-9]*\) of " <<<"$out" || fail "no used $space in the summary"
done

# From reset through the start-up module and the C runtime's start into
# main, which lights the two LEDs in turn until the cycle limit.
run=$("$bin/nyx18sim" -mcpu=NYX18ZQ01 --hex=I/blink.hex --out=LATA --max-cycles=300 --fill=0xA5 2>&1 </dev/null)
rs=$?
check "simulated run" "1|LATA 0x01|LATA 0x02|LATA 0x01|LATA 0x02|stop cycle limit" \
  "$rs|$(printf '%s\n' "$run" | sed -n '1,4p;$p' | sed 's/ @[0-9]*$//; s/ pc=.*//' | paste -sd '|')"
check "writes alternate" "" "$(grep '^LATA' <<<"$run" | awk 'NR % 2 == 1 && $2 != "0x01" || NR % 2 == 0 && $2 != "0x02"')"

# The map the user names ends with the function report: each function's
# record, then the modules with their functions.
build M --output=intel -Mblink.map
check "map status" "0" "$st" || echo "$out"
report=$(sed -n '/^FUNCTION INFORMATION:$/,$p' M/blink.map 2>/dev/null)
[ -n "$report" ] || fail "the map has no FUNCTION INFORMATION"
grep -q '^ \*\+ function _main \*\+$' <<<"$report" || fail "no function record of _main"
modules=$(sed -n '/^MODULE INFORMATION$/,$p' <<<"$report")
grep -qE $'^\t\t_main +\t\tCODE ' <<<"$modules" || fail "MODULE INFORMATION does not name _main"
grep -qx "examples/blink.c" <<<"$modules" || fail "MODULE INFORMATION does not name the source"

# The default output is ELF: the same HEX file, then the debug converter
# writes blink.elf with DWARF, which readelf, llvm-dwarfdump and gdb read
# without complaint, also from an optimised build.  The code generator gives
# main's first instruction the line of its declaration (13).
for tool in readelf llvm-dwarfdump gdb; do
  command -v $tool >/dev/null || { echo "FAIL $tool is not installed (scripts/install-deps.sh)"; exit 1; }
done
for mode in E:default O:speed; do
  d=${mode%%:*} opt=${mode#*:}
  if [ "$opt" = default ]; then build "$d"; else build "$d" --opt=$opt; fi
  check "ELF $opt: status, no 637" "0|" "$st|$(grep -o '(637)' <<<"$out")" || echo "$out"
  [ -s "$d/blink.elf" ] || fail "ELF $opt: no blink.elf"
  [ "$opt" = default ] && { cmp -s I/blink.hex "$d/blink.hex" || fail "the ELF build wrote another blink.hex"; }
  readelf -a -W "$d/blink.elf" >/dev/null 2>"$d/re.err"
  check "ELF $opt: readelf -a -W status and stderr" "0|" "$?|$(cat "$d/re.err")"
  check "ELF $opt: llvm-dwarfdump --verify" "0|No errors." "$(llvm-dwarfdump --verify "$d/blink.elf" >"$d/v.out" 2>&1; echo $?)|$(tail -1 "$d/v.out")"
  main=$(awk '$1 == "_main" {print tolower($2)}' "$d/blink.sym")
  check "ELF $opt: gdb reads the line, types and address" \
    "Line 13 of \"$tmp/$d/examples/blink.c\" starts at address 0x$main <main>|type = unsigned char|Symbol \"LATA\" is static storage at address 0xf63.|type = volatile unsigned char" \
    "$(gdb -batch -nx -ex 'info line main' -ex 'ptype pattern' -ex 'info address LATA' -ex 'ptype LATA' "$d/blink.elf" 2>/dev/null | sed 's/ and ends at .*//' | paste -sd '|')"
done

# -S keeps the generated assembly and ends there: no object, no link.
build S --output=intel -S
check "-S status" "0" "$st" || echo "$out"
grep -q '^_main:' S/blink.as 2>/dev/null || fail "-S left no assembly of main"
for f in blink.obj blink.hex blink.sym; do [ -e "S/$f" ] && fail "-S wrote $f"; done

# An assembly module calls a C function that main never calls.  The
# symbols the objects reference and the function records the assembler
# wrote reach the code generator, which keeps the function; the referenced
# symbols also reach the assembler; the program links.
mkdir X
printf 'unsigned char g;\nvoid helper(void) { g = 7; }\nvoid main(void) { }\n' >X/m.c
printf '\tpsect\ttext,class=CODE,delta=1,reloc=2\n\tglobal\t_asmfn,_helper\n\tFNSIZE\t_asmfn,2,0\n\tFNCALL\t_asmfn,_helper\n_asmfn:\n\tcall\t_helper\n\treturn\n' >X/a.as
out=$(cd X && timeout 120 "$bin/nyxc18" --chip=NYX18ZQ01 --output=intel -V m.c a.as 2>&1)
check "mixed status" "0" "$?" || echo "$out"
# objnames PASS TEXT: the -B, -N and -Q words of the PASS run whose words
# hold TEXT (an extended pattern), on one line.
objnames() {
  grep -E "/nyx/bin/$1 @.*$2" <<<"$out" | sed -E 's/^[^[]*\[ (.*) \]$/\1/' | tr ' ' '\n' |
    grep -E '^-(B_|N|Q_)' | paste -sd ' '
}
check "code generator names" "-B_helper -N_asmfn:2:0 -Q_asmfn:_helper" "$(objnames cgnyx18 ' -D([^ ]*/)?m\.sdb ')"
check "assembler names" "-B_helper" "$(objnames asnyx18 '[ /]m\.as \]$')"
grep -q '^_helper ' X/m.sym 2>/dev/null || fail "_helper is not linked"

e2e_summary nyxc18_c "C build"
