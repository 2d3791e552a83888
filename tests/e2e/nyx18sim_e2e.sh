#!/usr/bin/env bash
# nyx18sim from the command line: hand-made HEX and binary images (the stop
# line and status of each stop, --out, --dump, --sym, --irq, the usage and
# file errors), then programs assembled, linked and converted by the staged
# tools through asm_run (skipped while asnyx18 is not staged).
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
e2e_scratch
cd "$tmp" || exit 1
dev=-mcpu=NYX18ZQT1

# ---- Stops ----
sim_run $dev --hex=none.hex
check "missing HEX file" "2|" "$st|$(cat out)"

words_hex undef.hex 0000 0000 0000 0000 0000 0000 0000 0000 0015
sim_run $dev --hex=undef.hex
check "undefined word" "1|stop undefined instruction 0x0015 at 000010 pc=000010 cycles=8" "$st|$(cat out)"

words_hex loop.hex D7FF
sim_run $dev --hex=loop.hex --max-cycles=100
check "cycle limit" "1|stop cycle limit pc=000000 cycles=100" "$st|$(cat out)"

words_hex deep.hex DFFF
sim_run $dev --hex=deep.hex
check "stack overflow" "1|stop stack overflow pc=000000 cycles=62" "$st|$(cat out)"

# ---- --out, --dump and --sym ----
# movlw 0x12; movwf LATA; movlw 0x34; movwf 0x120 (banked, BSR 1); halt
words_hex out.hex 0E12 6E63 0101 0E34 6F20 0001
printf '0F63 _port\n0120 _var\n' >out.sym
sim_run $dev --hex=out.hex --sym=out.sym --out=LATA --out=_port --out=120 --dump=_var:2 --dump=LATA+1:1 --dump=0x11F:1
check "writes, stop and dumps" "0|LATA 0x12 @1
_port 0x12 @1
120 0x34 @4
stop halt pc=00000A cycles=5
_var = 34 a5
LATA+1 = 00
0x11F = a5" "$st|$(cat out)"
sim_run $dev --hex=out.hex --fill=0 --dump=0x121:1
check "--fill" "0|stop halt pc=00000A cycles=5
0x121 = 00" "$st|$(cat out)"

# ---- The image through srec_cat: the bytes the simulator loaded ----
# TBLPTR = 0; 22 times: tblrd*+, movff TABLAT to LATA; then halt.  The LATA
# lines are the program's own bytes as loaded.
words_hex self.hex 6ADF 6AE0 6AE1 0E16 6E20 0009 CFDD FF63 2E20 D7FB 0001
sim_run $dev --hex=self.hex --out=LATA
check "self read halts" "0" "$st"
sed -n 's/^LATA 0x\(..\) .*/\1/p' out | tr 'A-F\n' 'a-f ' >loaded.txt
cp out hex.out
if command -v srec_cat >/dev/null; then
  srec_cat self.hex -intel -o self.bin -binary
  check "srec_cat gives the loaded bytes" "$(xxd -p -c1 self.bin | tr '\n' ' ')" "$(cat loaded.txt)"
  sim_run $dev --bin=self.bin --out=LATA
  check "--bin runs as --hex" "$(cat hex.out)" "$(cat out)"
else
  echo "SKIP: srec_cat is not installed (package srecord)"
fi

# ---- Table reads above 64K (NYX18J02, 128K): TBLPTRU carried ----
# From 0x00FFFE four tblrd*+ cross into 0x10000; from 0x01FFFE two more
# leave TBLPTR at 0x020000 (copied to 0x30-0x32, upper byte first); then
# tblrd*- at 0x010000 reads there and steps back to 0x00FFFF, and tblrd+*
# steps up again before it reads.  Each TABLAT goes to LATA.
R="0009 CFDD FF63"
# shellcheck disable=SC2086
words_hex far.hex 0EFE 6EDF 0EFF 6EE0 6AE1 $R $R $R $R 0EFE 6EDF 0EFF 6EE0 0E01 6EE1 $R $R \
  CFE1 F030 CFE0 F031 CFDF F032 6ADF 6AE0 0E01 6EE1 000A CFDD FF63 000B CFDD FF63 0001 \
  @FFFE 2211 4433 @1FFFE 6655
sim_run -mcpu=NYX18J02 --hex=far.hex --out=LATA --dump=0x30:3 --dump=TBLPTRL:3
check "table reads across and above 64K" \
  "0|0x11 0x22 0x33 0x44 0x55 0x66 0x33 0x33|0x30 = 02 00 00|TBLPTRL = 00 00 01" \
  "$st|$(sed -n 's/^LATA \(0x..\) .*/\1/p' out | paste -sd' ')|$(grep ' = ' out | paste -sd'|')"

# ---- An interrupt ----
# 0: goto 0x20; 0x08: movlw 0; movlb 5; iorlw 0 (Z); incf 0x30; retfie 1;
# 0x20: bsf INTCON,GIE; movlw 0x66; movlb 2; L: bra L
words_hex irq.hex EF10 F000 @08 0E00 0105 0900 2A30 0011 @20 8ED0 0E66 0102 D7FF
sim_run $dev --hex=irq.hex --irq=50:high --max-cycles=300 --dump=0x30:1 --dump=WREG:1 --dump=STATUS:1 \
  --dump=BSR:1 --dump=INTCON:1
check "handler once, retfie 1 restores" "1|stop cycle limit pc=000026 cycles=301
0x30 = a6
WREG = 66
STATUS = 00
BSR = 02
INTCON = 80" "$st|$(cat out)"
sim_run $dev --hex=irq.hex --irq=50:high --trace --max-cycles=60
check "trace: one line per instruction, the handler at 0x08" "000008 0E00 W=00 STATUS=00 BSR=02" \
  "$(grep -m1 '^000008 ' err)"

# ---- Usage and file errors: status 2, nothing run ----
printf ':0100000011EE\n:0100000011EF\n:00000001FF\n' >badsum.hex
printf ':020000040001F9\n:0100000011EE\n:00000001FF\n' >far.hex
printf 'F63 _port extra\n' >bad.sym
head -c 65537 /dev/zero >big.bin
usage=(
  "no device|--hex=loop.hex"
  "both images|$dev --hex=loop.hex --bin=loop.hex"
  "no image|$dev"
  "unknown device|-mcpu=NYX18NONE --hex=loop.hex"
  "not an NYX18 device|-mcpu=NYX14ZQ01 --hex=loop.hex"
  "no such -C path|$dev -C$tmp/nowhere --hex=loop.hex"
  "unknown option|$dev --hex=loop.hex --fast"
  "bad checksum|$dev --hex=badsum.hex"
  "record outside program memory|$dev --hex=far.hex"
  "binary image too long|$dev --bin=big.bin"
  "bad symbol file|$dev --hex=loop.hex --sym=bad.sym"
  "unknown --out name|$dev --hex=loop.hex --out=_nothing"
  "--out outside data memory|$dev --hex=loop.hex --out=1000"
  "--dump past data memory|$dev --hex=loop.hex --dump=FFF:2"
  "--dump without a size|$dev --hex=loop.hex --dump=LATA"
  "bad --irq level|$dev --hex=loop.hex --irq=5:middle"
  "bad --irq cycle|$dev --hex=loop.hex --irq=x:high"
  "--irq without a source on a vector-table device|-mcpu=NYX18ZQ03 --hex=loop.hex --irq=5:high"
  "bad --fill|$dev --hex=loop.hex --fill=256"
  "bad --max-cycles|$dev --hex=loop.hex --max-cycles=-1"
)
for u in "${usage[@]}"; do
  # shellcheck disable=SC2086
  sim_run ${u#*|}
  check "${u%%|*}" "2|" "$st|$(cat out)" || cat err
  [ -s err ] || fail "${u%%|*}: no reason on stderr"
done

# ---- Programs through the assembler, linker and romgen ----
if asm_ready; then
  # A 16 x 16 multiply by shifts and adds; the four product bytes go to LATA.
  cat >mul.as <<'SRC'
LATA    equ     0F63h
STATUS  equ     0FD8h
a0      equ     20h
a1      equ     21h
a2      equ     22h
a3      equ     23h
b0      equ     24h
b1      equ     25h
r0      equ     26h
r1      equ     27h
r2      equ     28h
r3      equ     29h
cnt     equ     2Ah
        psect   text,class=CODE,reloc=2
start:
        movlw   0EFh
        movwf   a0,c
        movlw   0BEh
        movwf   a1,c
        clrf    a2,c
        clrf    a3,c
        movlw   34h
        movwf   b0,c
        movlw   12h
        movwf   b1,c
        clrf    r0,c
        clrf    r1,c
        clrf    r2,c
        clrf    r3,c
        movlw   10h
        movwf   cnt,c
loop:
        bcf     STATUS,0,c
        rrcf    b1,f,c
        rrcf    b0,f,c
        bnc     skip
        movf    a0,w,c
        addwf   r0,f,c
        movf    a1,w,c
        addwfc  r1,f,c
        movf    a2,w,c
        addwfc  r2,f,c
        movf    a3,w,c
        addwfc  r3,f,c
skip:
        bcf     STATUS,0,c
        rlcf    a0,f,c
        rlcf    a1,f,c
        rlcf    a2,f,c
        rlcf    a3,f,c
        decfsz  cnt,f,c
        bra     loop
        movf    r0,w,c
        movwf   LATA,c
        movf    r1,w,c
        movwf   LATA,c
        movf    r2,w,c
        movwf   LATA,c
        movf    r3,w,c
        movwf   LATA,c
        halt
        end     start
SRC
  asm_run NYX18ZQT1 mul.as --- --out=LATA >run.out
  out=$(cat run.out)
  check "multiply: 0xBEEF * 0x1234 = 0x0D93968C" "0|LATA 0x8C|LATA 0x96|LATA 0x93|LATA 0x0D|stop halt" \
    "$st|$(printf '%s\n' "$out" | sed 's/ @[0-9]*$//; s/ pc=.*//' | tr '\n' '|' | sed 's/|$//')"
  (cd asm && "$linkra" -C0 -Ptext=0 -Ox.bin m1.obj) >/dev/null 2>&1 || fail "linkra -C0"
  sim_run $dev --bin=asm/x.bin --out=LATA
  check "multiply: --bin prints the same" "$out" "$(cat out)"

  # The detailed symbol file the driver has the linker write (-H+): its
  # names are found as those of the short one.
  printf 'psect data,class=COMRAM,space=1\nglobal _res\n_res: ds 1\npsect text,class=CODE,reloc=2\nglobal start\nstart: movlw 0x5A\n movwf _res,c\n halt\n end start\n' >det.as
  (cd asm && "$asnyx18" $dev --cfgdata=disabled -Odet.obj ../det.as && "$linkra" -Ptext=0 -Pdata=10h -H+det.sym -Odet.abs det.obj &&
    "$romgen" -I det.abs det.hex) >/dev/null 2>&1 || fail "detailed symbol file: the build"
  grep -qx '_res 10 0 COMRAM 1' asm/det.sym || fail "detailed symbol file: $(head -3 asm/det.sym)"
  sim_run $dev --hex=asm/det.hex --sym=asm/det.sym --out=_res
  check "detailed symbol file" "0|_res 0x5A @1|stop halt pc=000004 cycles=2" "$st|$(tr '\n' '|' <out | sed 's/|$//')"
  if command -v srec_cat >/dev/null; then
    srec_cat asm/x.hex -intel -o asm/sc.bin -binary
    check_file "srec_cat's image is the linker's" asm/x.bin asm/sc.bin
  fi

  # Conditional branches over 100, 150 and 1500 nops: one word, the
  # opposite condition over a bra, and over a goto; each target writes a
  # marker.
  {
    printf 'LATA equ 0F63h\n\tpsect text,class=CODE,reloc=2\nstart:\n\tbsf 0FD8h,2,c\n'
    m=0
    for n in 100 150 1500; do
      m=$((m + 1))
      printf '\tbz t%s\n\trept %Xh\n\tnop\n\tendm\nt%s:\n\tmovlw %s\n\tmovwf LATA,c\n' "$n" "$n" "$n" "$m"
    done
    printf '\thalt\n\tend start\n'
  } >bz.as
  for o in "" -O; do
    # shellcheck disable=SC2086
    asm_run NYX18ZQT1 bz.as -- $o --- --out=LATA >run.out
    out=$(cat run.out)
    check "branch sizing ${o:-without -O}" "0|LATA 0x01|LATA 0x02|LATA 0x03|stop halt" \
      "$st|$(printf '%s\n' "$out" | sed 's/ @[0-9]*$//; s/ pc=.*//' | tr '\n' '|' | sed 's/|$//')"
    cycles=$(printf '%s\n' "$out" | sed -n 's/.*cycles=//p')
    [ "${cycles:-999}" -lt 40 ] || fail "branch sizing ${o:-without -O}: the nops ran ($cycles cycles)"
  done
fi

e2e_summary nyx18sim_e2e "nyx18sim"
