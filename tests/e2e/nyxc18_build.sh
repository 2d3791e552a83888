#!/usr/bin/env bash
# nyxc18 builds an assembly program with the staged asnyx18, linkra, romgen
# and mergix and the default runtime: the prelink and the final link around
# the start-up module, a HEX image that srec_info accepts, and the image run
# on the simulator from the reset vector through the start-up code into the
# program's start_initialization and _main.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
bin="$ORVIK_STAGE/nyx/bin"
for p in asnyx18 linkra romgen mergix nyx18sim; do
  [ -x "$bin/$p" ] || { echo "SKIP: $p is not staged"; exit 0; }
done
cd "$tmp" || exit 1
mkdir E
# What the code generator's output gives the link: the parameter psect with
# its FNCONF, the C runtime's entry and a variable in banked RAM.
cat >m.as <<'SRC'
	PSECT	rparam,class=COMRAM,space=1,noexec
	GLOBAL	__Lrparam
	FNCONF	rparam,??,?
	GLOBAL	___rparam_used
	___rparam_used EQU 1
	GLOBAL	___param_bank
	___param_bank EQU 0
	psect	bss,class=RAM,space=1,noexec
_count:	ds	1
LATA	equ	0F63h
	psect	text,class=CODE,delta=1,reloc=2
	global	_main
_main:
	movlw	5
	movwf	LATA,c
	movlb	_count >> 8
	clrf	_count,b
	incf	_count,f,b
	movf	_count,w,b
	movwf	LATA,c
	return
	psect	cinit,class=CODE,delta=1,reloc=2
	global	start_initialization
start_initialization:
	call	_main
	halt
SRC
out=$(timeout 60 "$bin/nyxc18" --chip=NYX18ZQT1 --output=intel --outdir=E --runtime=+keep -V m.as 2>&1)
st=$?
check "status" "0" "$st" || echo "$out"
# words N: the arguments of the Nth linkra run, one a line.
words() { grep "/nyx/bin/linkra @" <<<"$out" | sed -n "${1}p" | sed -E 's/^[^[]*\[ (.*) \]$/\1/' | tr ' ' '\n'; }
check "two links" "2" "$(grep -c '/nyx/bin/linkra @' <<<"$out")"
for w in -w9 --disl=596:off --norlf; do
  words 1 | grep -qxF -- "$w" || fail "prelink lacks $w"
  words 2 | grep -qxF -- "$w" && fail "final link has $w"
done
words 2 | grep -qE '^-ASTACK=0[0-9A-F]+h-0[0-9A-F]+h$' || fail "final link has no stack range"
srec_info E/m.hex -Intel >/dev/null 2>&1 || fail "srec_info rejects m.hex"
# A kept start-up module is assembled with its listing, named after the
# program.
check "files" "m.hex m.hxl m.qdb m.startup.as m.startup.lst m.startup.obj m.startup.rlf m.sym" "$(cd E && echo *)"

su=$(cat E/m.startup.as 2>/dev/null)
for part in $'\t; Auto-generated runtime startup code for final link stage.\n' $'\tprocessor\tNYX18ZQT1\n' \
  "/nyx/include/proc/nyx18zqt1.cgen.inc\"" $'\tpsect\tconst,class=CONST,delta=1,reloc=2,noexec\n' \
  $'\tpsect\treset_vec\nreset_vec:\n' $'\n\tpsect\tinit\nstart:\n' \
  $'\tgoto start_initialization\t;jump to C runtime clear & initialization\n' $'\n\tend\tstart'; do
  [[ "$su" == *"$part"* ]] || fail "startup.as lacks: $part"
done
[[ "$su" == *$'\tstacklo\tequ\t0\n'* ]] && fail "the final start-up module has no stack range"

# Reset vector, start, start_initialization, _main: the two writes, then halt.
run=$("$bin/nyx18sim" -mcpu=NYX18ZQT1 --hex=E/m.hex --out=LATA 2>&1 </dev/null)
check "simulated run" "0|LATA 0x05|LATA 0x01|stop halt" \
  "$?|$(printf '%s\n' "$run" | sed 's/ @[0-9]*$//; s/ pc=.*//' | paste -sd '|')"

# A device with a vector table: interrupt flags 4, so the reset vector jumps
# to start, and powerup and init follow it in CODE.  The code generator ends
# every program with the intsave_regs psect that the linker options place.
sed 's/^\tpsect\tbss,class=RAM,space=1,noexec$/\tpsect\tintsave_regs,class=BIGRAM,space=1,noexec\n&/' m.as >v.as
rm -rf E && mkdir E
out=$(timeout 60 "$bin/nyxc18" --chip=NYX18ZQ03 --output=intel --outdir=E --runtime=+keep v.as 2>&1)
check "vectored status" "0" "$?" || echo "$out"
[[ "$(cat E/v.startup.as 2>/dev/null)" == *$'reset_vec:\n\t; No powerup routine\n\tglobal start\n\n; jump to start\n\tgoto start\n'* ]] ||
  fail "vectored: the reset vector does not jump to start"
run=$("$bin/nyx18sim" -mcpu=NYX18ZQ03 --hex=E/v.hex --out=LATA 2>&1 </dev/null)
check "vectored run" "0|LATA 0x05|LATA 0x01|stop halt" \
  "$?|$(printf '%s\n' "$run" | sed 's/ @[0-9]*$//; s/ pc=.*//' | paste -sd '|')"

# A high-priority interrupt routine: the prelink's symbols give intcode a
# size, so the final link places it at the high vector and the reset vector
# jumps to start.  start_initialization enables the interrupts before it
# halts; the interrupt the simulator raises runs the routine.
sed 's/^\thalt$/\tbsf\t0FD0h,7,c\n\tbsf\t0FF2h,7,c\n\tnop\n\tnop\n\tnop\n\tnop\n\thalt/' m.as >i.as
printf '\tpsect\tintcode,class=CODE,delta=1,reloc=2\n\tmovlw\t9\n\tmovwf\tLATA,c\n\tretfie\tf\n' >>i.as
rm -rf E && mkdir E
out=$(timeout 60 "$bin/nyxc18" --chip=NYX18ZQT1 --output=intel --outdir=E -V i.as 2>&1)
check "interrupt status" "0" "$?" || echo "$out"
check "interrupt vectors" "-preset_vec=00h,intcode,intcodelo,powerup,init|-preset_vec=00h,intcode=08h,intcodelo,powerup,init" \
  "$(words 1 | grep -- -preset_vec)|$(words 2 | grep -- -preset_vec)"
run=$("$bin/nyx18sim" -mcpu=NYX18ZQT1 --hex=E/i.hex --out=LATA --irq=16:high 2>&1 </dev/null)
check "interrupt run" "0|LATA 0x05|LATA 0x01|LATA 0x09|stop halt" \
  "$?|$(printf '%s\n' "$run" | sed 's/ @[0-9]*$//; s/ pc=.*//' | paste -sd '|')"

# Configuration words by the driver: the program's __CFG_ symbol (a name
# without "$" takes the symbol's value as the setting's literal) programs
# WDTE; the final start-up module places the unit of CONFIG2H (org inside
# the config psect) and the image holds both of its bytes.
sed 's/^_count:/\tGLOBAL\t__CFG_WDTE\n__CFG_WDTE\tEQU\t0\n_count:/' m.as >c.as
rm -rf E && mkdir E
out=$(timeout 60 "$bin/nyxc18" --chip=NYX18ZQ01 --pragmaconfig=driver --runtime=+keep,-config --output=intel --outdir=E -V c.as 2>&1)
check "config status" "0" "$?" || echo "$out"
words 2 | grep -qxF -- -pconfig=CONFIG || fail "final link lacks -pconfig=CONFIG"
grep -qF "(1311) missing configuration setting for config word 0x300002; using default" <<<"$out" || fail "no 1311: $out"
su=$(cat E/c.startup.as 2>/dev/null)
[[ "$su" == *$'\n; Config register CONFIG2H @ 0x300003\n;\tWatchdog timer\n;\tWDTE = 0x0, user specified literal\n'* ]] ||
  fail "startup.as lacks the CONFIG2H listing"
check "config image" $':020000040030CA\n:020002001F1EBF' "$(grep -A1 '^:02000004' E/c.hex | tail -n 2)"
srec_info E/c.hex -Intel >/dev/null 2>&1 || fail "srec_info rejects c.hex"

# The summaries of an assembly-only build without a start-up module: the
# stack space hidden (a compiled stack, no reentrant code), SFR out of the
# data space, the EEPROM space pruned on NYX18ZQT1; the HEX digests, the
# psect map, the same summary from the kept map, and the memory XML.
mkdir T && cd T || exit 1
printf 'psect text,class=CODE,reloc=2\nstart: movlw 5\nend start\n' >t.as
rt="--runtime=-clear,-init,-clib,+no_startup,-cinc,-clink,-cmacros"
summary='Memory Summary:
    Program space        used     2h (     2) of 10000h bytes   (  0.0%)
    Data space           used     0h (     0) of   F00h bytes   (  0.0%)
    Configuration bits   used     0h (     0) of     7h words   (  0.0%)
    ID Location space    used     0h (     0) of     8h bytes   (  0.0%)'
out=$(timeout 60 "$bin/nyxc18" --chip=NYX18ZQT1 "$rt" --output=intel --summary=+sha1,+sha256,+psect -Mt.map t.as 2>&1)
check "summary status" "0" "$?" || echo "$out"
check "summary" $'\n'"$summary" "$(grep -B1 -A5 '^Memory Summary:' <<<"$out")"
check "HEX SHA1" "HEX SHA1: $(sha1sum t.hex | cut -d' ' -f1)" "$(grep '^HEX SHA1: ' <<<"$out")"
check "HEX SHA256" "HEX SHA256: $(sha256sum t.hex | cut -d' ' -f1)" "$(grep '^HEX SHA256: ' <<<"$out")"
grep -q '^Psect Usage Map:$' <<<"$out" && grep -qE '^ text  \| Program and library code \|' <<<"$out" || fail "no psect map with text: $out"
out=$("$bin/nyxc18" --chip=NYX18ZQT1 --memmap=t.map 2>&1)
check "--memmap status" "0" "$?"
check "--memmap summary" "$summary" "$(sed -n '/^Memory Summary:/,/^$/p' <<<"$out" | sed '/^$/d')"
"$bin/nyxc18" --chip=NYX18ZQT1 "$rt" --output=intel --summary=+xml t.as >/dev/null 2>&1
xmllint --noout memory.xml || fail "memory.xml is not well-formed"
x() { xmllint --xpath "string(//memory[@name=\"$1\"]/$2)" memory.xml | tr -d '\n'; }
check "memory.xml" "65536 2 65534 bytes 3840" "$(x program length) $(x program used) $(x program free) $(x program units) $(x data length)"
"$bin/nyxc18" --chip=NYX18ZQT1 "$rt" --output=intel --summary=+xmlfull --summarydir=out.xml t.as >/dev/null 2>&1
check "xmlfull names by description" 'name="Configuration bits"|name="Data space"|name="ID Location space"|name="Program space"' \
  "$(grep -o 'name="[A-Z][^"]*"' out.xml | sort -u | paste -sd '|')"
cd ..

e2e_summary "nyxc18 build" "nyxc18 build"
