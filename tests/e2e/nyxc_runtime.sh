#!/usr/bin/env bash
# nyxc's C runtime in a build: the libraries the code generator reads, the
# feature lines of its summary run, the runtime sources of each stage, the
# placeholder runtime of the install reaching the link on every device, and
# the memory summary of a map file.  passrec stands in for cgnyx: its first
# run (the summary run) hands over a fixture feature list, its later runs a
# fixture assembly file.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/drvtree.bash"
e2e_scratch
cd "$tmp" || exit 1
drvtree "$tmp/tree" cgnyx
nyxc=$drvtree_nyxc
src="$tmp/tree/nyx/sources"
printf 'int x;\nvoid main(void) { x = 1; }\n' >c.c
printf 'psect text,class=CODE,delta=2\nstart: movlw 5\nend start\n' >t.as
: >none.txt

# build FEATURES ARGS...: a build of c.c with that feature list in run/,
# its -V output in run/out and its status in run/status.
build() {
  local features=$1
  shift
  rm -rf run && mkdir run && cp c.c run/ || return 1
  (cd run && PASSREC_LOG="$tmp/run/log" PASSREC_FIXTURE_cgnyx="$tmp/$features:$tmp/t.as" \
    "$nyxc" -Q -V "$@" c.c >out 2>&1; echo $? >status)
}
# The words of the code generator's run N (1 the summary run, 2 the main one).
cgrun() { awk -v n="$1" '/^== cgnyx$/{k++; next} /^== /{k=0} k==n' run/log; }
# The runtime sources the build compiled or assembled, in order, relative
# to the runtime source directory ("!" before one outside it).
sources() {
  grep -oE "[^ ]*/nyx/sources/[^ ]*\.(c|as)" run/out |
    awk -v c90="$src/c90/" -v c99="$src/c99/" '!seen[$0]++ {
      if (index($0, c90) == 1) print substr($0, length(c90) + 1)
      else if (index($0, c99) == 1) print "c99:" substr($0, length(c99) + 1)
      else print "!" $0 }' | paste -sd' '
}

# ---- the libraries of the code generator's main run
build none.txt --chip=NYX14ZQ01 -S
lib="$tmp/tree/nyx/lib/c90"
check "C90 libraries" "$lib/nyx-intlib-d24-sz.lpp $lib/nyx-stdlib-d24-sz.lpp" "$(cgrun 2 | grep -- '-[a-z]*lib-d' | paste -sd' ')"
build none.txt --chip=NYX16ZQ01 -S --std=c99 --opt=speed
check "C99 libraries at speed" "c99/nyx-intlib-d32-sp.lpp c99/nyx-stdlib-d32-sp.lpp" \
  "$(cgrun 2 | grep -o -- 'c99/nyx-[a-z]*lib-d.*' | paste -sd' ')"

# ---- runtime sources of stage 0, one build per row: ARGS | SOURCES
while IFS='|' read -r args want; do
  build none.txt -S $args
  check "stage 0 $args: status" 0 "$(cat run/status)"
  check "stage 0 $args" "$want" "$(sources)"
done <<'EOF_CASES'
--chip=NYX12ZQ01|
--chip=NYX14ZQ01|nyx/__eeprom.c
--chip=NYX16ZQ01|nyx/compiler_support.c
--chip=NYX16ZQ02|nyx/__eeprom.c nyx/compiler_support.c
--chip=NYX16ZQ01 --debugger=frostline|nyx/frostline/__dc16.c nyx/frostline/__spi16.c nyx/compiler_support.c
--chip=NYX16ZQ01 --runtime=+flp|nyx/profile/__flp_nyx14e_send_entry.as nyx/profile/__flp_nyx14e_send_exit.as nyx/compiler_support.c
--chip=NYX16ZQ01 --std=c99|c99:nyx/compiler_support.c
EOF_CASES
# The profiling sources are preprocessed before they are assembled.
build none.txt -S --chip=NYX16ZQ01 --runtime=+flp
check "profiling sources preprocessed" "preq asnyx preq asnyx" \
  "$(grep -E "/nyx/bin/(preq|asnyx) .*__flp_nyx14e_send_e" run/out | grep -oE '/nyx/bin/[a-z]+' | sed 's|.*/||' | awk '!(NR>1 && $0==last){print} {last=$0}' | paste -sd' ')"

# ---- feature lines
printf 'any_eeprom_read___ 1\nany_eeprom_write___ 0\n' >eeread.txt
build eeread.txt --chip=NYX14ZQ01 -S
check "EEPROM read only: sources" "nyx/__eeprom.c nyx/__eeread.c" "$(sources)"
printf 'any_eeprom_read___ 0\nany_eeprom_write___ 1\n' >eewrite.txt
build eewrite.txt --chip=NYX14ZQ01 -S
check "EEPROM write only: sources" "nyx/__eeprom.c nyx/__eewrite.c" "$(sources)"

printf 'any_stackcall___ 0\n' >nostackcall.txt
build nostackcall.txt --chip=NYX14ZQ01 -S --runtime=+stackcall
check "stackcall off: summary run" "--runtime=stackcall" "$(cgrun 1 | grep -x -- --runtime=stackcall)"
check "stackcall off: main run" "" "$(cgrun 2 | grep -x -- --runtime=stackcall)"
printf 'any_stackcall___ 1\n' >stackcall.txt
build stackcall.txt --chip=NYX14ZQ01 -S
check "stackcall on: main run" "--runtime=stackcall" "$(cgrun 2 | grep -x -- --runtime=stackcall)"

# The reset-bits byte is BANK0's lowest free one, reserved once for two lines.
printf 'any_resetbits___ 1\nany_resetbits___ 1\n' >resetbits.txt
build resetbits.txt --chip=NYX14ZQ01 -S
check "resetbits: summary run" "-PMS1:data:0@BANK0=020h-06Fh" "$(cgrun 1 | grep -- '@BANK0=')"
check "resetbits: main run" "-PMS1:data:0@BANK0=021h-06Fh" "$(cgrun 2 | grep -- '@BANK0=')"

# Without a free byte in BANK0 the build fails (once for both lines).
build resetbits.txt --chip=NYX14ZQ01 -S --ram=default,-20-6F
check "resetbits without a free byte" "1|(2620) no free byte in BANK0 to keep the reset status bits" \
  "$(cat run/status)|$(grep -F '(2620)' run/out)"

# A line of an unknown name changes nothing in the main run.
build none.txt --chip=NYX14ZQ01 -S
cgrun 2 | grep -v /tmp/ >plain.words
printf 'any_unknown___ 1\nany_eeprom___ 1\n' >unknown.txt
build unknown.txt --chip=NYX14ZQ01 -S
cgrun 2 | grep -v /tmp/ >unknown.words
check_file "unknown feature line" plain.words unknown.words
check "unknown feature line: sources" "nyx/__eeprom.c" "$(sources)"

# A runtime source that cannot be read ends the build with the pass's 141.
mv "$src/c90/nyx/__eeread.c" "$tmp/eeread.c"
build eeread.txt --chip=NYX14ZQ01 -S
check "unreadable runtime source" "1|(141) can't open intput file \"$src/c90/nyx/__eeread.c\": No such file or directory" \
  "$(cat run/status)|$(grep -F '(141)' run/out)"
mv "$tmp/eeread.c" "$src/c90/nyx/__eeread.c"

# ---- the placeholder runtime: a C build of every installed device passes
# its runtime sources and reaches the link (which needs the start-up
# module's psects, so fails there).
for chip in $(sed -n 's/^\[\([A-Z0-9]*\)\]$/\1/p' "$tmp/tree/nyx/dat/nyxc.ini"); do
  build eeread.txt --chip=$chip --runtime=+no_startup --output=intel
  check "$chip reaches the link" "linkra" "$(grep -oE '/nyx/bin/linkra ' run/out | head -1 | grep -oE 'linkra')"
  check "$chip: no pass failed before the link" "" \
    "$(awk '/\/nyx\/bin\/linkra /{exit} /\([0-9]+\)/' run/out | grep -v '(1491)')"
done

# ---- the memory summary of a map file
rm -rf m && mkdir m && cp t.as m/ || exit 1
nrt=--runtime=-clear,-init,-clib,+no_startup,-cinc,-clink,-cmacros
(cd m && "$nyxc" --chip=NYX14ZQ01 $nrt --output=intel -Mt.map t.as >build.out 2>&1)
check "map build: status" 0 "$?"
out=$(cd m && "$nyxc" --chip=NYX14ZQ01 --memmap=t.map 2>&1)
check "memmap: status" 0 "$?"
check "memmap: the build's summary" "$(sed -n '/^Memory Summary:/,$p' m/build.out)" "$(sed -n '/^Memory Summary:/,$p' <<<"$out")"
grep -q "Program space        used     1h" <<<"$out" || fail "memmap: no program word counted"

# ---- the example program passes the front end
cp "$ORVIK_SOURCE_DIR/examples/blink14.c" . || exit 1
out=$("$nyxc" -Q --chip=NYX14ZQ01 --pass1 blink14.c 2>&1)
check "blink14.c front end" "0|" "$?|$out"
[ -s blink14.parn ] || fail "blink14.c: no intermediate code"
e2e_summary nyxc_runtime "nyxc runtime"
