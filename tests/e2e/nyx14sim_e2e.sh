#!/usr/bin/env bash
# nyx14sim from the command line: programs assembled by asnyx, linked by
# linkra and imaged by romgen (asm_run14) on the three core families (each
# instruction, banks, pages, the stack depth, an interrupt), the HEX and
# binary images of one program, and the usage, file and stop statuses.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx14sim.bash"
e2e_scratch
cd "$tmp" || exit 1
[ -x "$sim14" ] || { echo "SKIP: nyx14sim is not staged"; exit 0; }
asm14_ready || exit 0

# run14 ARGS...: asm_run14 with its output in $out and its status in $st.
run14() {
  asm_run14 "$@" >run.out
  out=$(cat run.out)
}

# lines: the simulator's output without cycle counts and stop positions.
lines() { sed 's/ @[0-9]*$//; s/ pc=.*//' | paste -sd'|'; }

# ---- Exact counts ----
run14 NYX14ZQ01 ' clrf 0x20\n clrf 0x21\n clrf 0x22\nL: decfsz 0x20,f\n goto L\n decfsz 0x21,f
 goto L\n decfsz 0x22,f\n goto L\n sleep'
check "three nested 256-step loops" "0|stop sleep pc=000009 cycles=50463234" "$st|$out"
run14 NYX14ZQ01 ' movlw 3\n movwf 0x20\nL: decfsz 0x20,f\n goto L\n sleep'
check "a three-step loop" "0|stop sleep pc=000004 cycles=10" "$st|$out"

# ---- Every instruction of each family, results dumped ----
# NYX14: the byte, bit, literal and control words (retfie below).
mid=' movlw 0x0F\n movwf 0x20\n addlw 0x01\n movwf 0x30\n addwf 0x20,f\n movf 0x20,w\n movwf 0x31
 andlw 0xF0\n andwf 0x20,f\n swapf 0x20,w\n movwf 0x32\n iorlw 0x80\n iorwf 0x20,f\n xorlw 0xFF
 xorwf 0x20,w\n movwf 0x33\n sublw 0xF0\n movwf 0x34\n subwf 0x20,f\n comf 0x20,f\n incf 0x20,f
 decf 0x20,f\n decf 0x20,f\n bsf 3,0\n rlf 0x20,f\n rrf 0x20,f\n rrf 0x20,w\n movwf 0x35\n movf 0x20,w
 movwf 0x36\n clrf 0x37\n movlw 1\n movwf 0x21\n decfsz 0x21,f\n bsf 0x37,0\n incfsz 0x21,f\n bsf 0x37,1
 btfsc 0x21,0\n bsf 0x37,2\n btfss 0x21,0\n bsf 0x37,3\n bcf 0x37,1\n call sub\n movwf 0x38\n call sub2
 movwf 0x39\n clrw\n movwf 0x3A\n clrwdt\n nop\n goto done\nsub: retlw 0x42\nsub2: movlw 0x24\n return
done: sleep'
run14 NYX14ZQ01 "$mid" --dump=0x30:11 --dump=STATUS:1
check "NYX14 instructions" "0|stop sleep|0x30 = 10 1f 01 ef 01 b7 6e 04 42 24 00|STATUS = 1e" "$st|$(lines <<<"$out")"

# NYX12IE: the same without addlw and sublw, with option, tris and movlb.
base=' movlw 0x0F\n movwf 0x10\n movwf 0x11\n incf 0x11,f\n addwf 0x10,f\n movf 0x10,w\n movwf 0x12
 andlw 0xF0\n andwf 0x10,f\n swapf 0x10,w\n movwf 0x13\n iorlw 0x80\n iorwf 0x10,f\n xorlw 0xFF
 xorwf 0x10,w\n movwf 0x14\n subwf 0x10,f\n comf 0x10,f\n decf 0x10,f\n bsf 3,0\n rlf 0x10,f\n rrf 0x10,f
 rrf 0x10,w\n movwf 0x15\n movf 0x10,w\n movwf 0x16\n clrf 0x17\n movlw 1\n movwf 0x18\n decfsz 0x18,f
 bsf 0x17,0\n incfsz 0x18,f\n bsf 0x17,1\n btfsc 0x18,0\n bsf 0x17,2\n btfss 0x18,0\n bsf 0x17,3
 bcf 0x17,1\n call sub\n movwf 0x19\n call sub2\n movwf 0x1A\n movlw 0xC7\n option\n tris 6\n movlb 3
 movlw 0x77\n movwf 0x1B\n movlb 0\n clrw\n movwf 0x1C\n clrwdt\n nop\n goto done\nsub: retlw 0x42
sub2: movlw 0x24\n return\ndone: sleep'
run14 NYX12ZQ03 "$base" --dump=0x11:12 --dump=0x7B:2
check "NYX12IE instructions" "0|stop sleep|0x11 = 10 1e 01 ef ae 5c 04 01 42 24 a5 00|0x7B = 77 a5" \
  "$st|$(lines <<<"$out")"

# NYX14E: the further words.  FSR0 walks 0x20.., FSR1 reads program words.
enh=' movlw 0xF0\n movwf 0x20\n movlw 0x0F\n bsf 3,0\n addwfc 0x20,f\n movlw 0x01\n subwfb 0x20,f
 movlw 0x81\n movwf 0x21\n lslf 0x21,f\n movwf 0x22\n lsrf 0x22,f\n movwf 0x23\n asrf 0x23,f
 movlw 0x20\n movwf 4\n clrf 5\n moviw fsr0++\n movwf 0x24\n moviw ++fsr0\n movwf 0x25\n moviw fsr0--
 moviw --fsr0\n movwf 0x26\n movlw 0x5C\n movwi 7[fsr0]\n addfsr fsr0,3\n movwi ++fsr0\n movwi fsr0++
 movwi --fsr0\n movwi fsr0--\n addfsr fsr0,-2\n moviw 2[fsr0]\n movwf 0x2A\n movlw low(tab)\n movwf 6
 movlw high(tab) | 0x80\n movwf 7\n moviw 1[fsr1]\n movwf 0x2B\n movlb 2\n movlw 0x66\n movwf 0x30
 movlb 0\n movlw 1\n brw\n bsf 0x2C,0\n bra over\n bsf 0x2C,1\nover: movlp high(far)\n movlw low(far)
 callw\n movwf 0x2D\n pagesel $\n sleep\ntab: retlw 0x11\n retlw 0x99\nfar: retlw 0x3C'
run14 NYX16ZQ01 "$enh" --fill=0 --dump=0x20:14 --dump=0x130:1
check "NYX14E instructions" "0|stop sleep|0x20 = ff 02 40 c0 5c 40 ff 5c 00 00 c0 99 00 3c|0x130 = 66" \
  "$st|$(lines <<<"$out")"

# ---- Banks, pages and the stack ----
asm14_link=-Pfar=800h
run14 NYX14ZQ01 ' fcall sub\n movwf 0x20\n movlw 0x11\n banksel 0x40\n movwf 0x40\n movlw 0x22
 banksel 0xC0\n movwf 0xC0\n movlw 0x33\n banksel 0x140\n movwf 0x140\n movlw 0x44\n banksel 0x1C0
 movwf 0x1C0\n sleep\n psect far,class=CODE,delta=2\nsub: movlw 0x5A\n return' \
  --out=0x20 --out=0x40 --out=0xC0 --out=0x140 --out=0x1C0
check "fcall to 0x800 and banksel over four banks (NYX14)" \
  "0|0x20 0x5A|0x40 0x11|0xC0 0x22|0x140 0x33|0x1C0 0x44|stop sleep" "$st|$(lines <<<"$out")"
asm14_link=-Pfar=600h
run14 NYX12ZQ03 ' fcall sub\n movwf 0x10\n movlw 0x11\n banksel 0x30\n movwf 0x30\n movlw 0x22
 banksel 0x50\n movwf 0x50\n movlw 0x33\n banksel 0x70\n movwf 0x70\n movlw 0x44\n banksel 0x0C
 movwf 0x0C\n sleep\n psect far,class=CODE,delta=2\nsub: retlw 0x5A' \
  --out=0x10 --out=0x30 --out=0x50 --out=0x70 --out=0x6C
check "fcall to page 3 and banksel over four banks (NYX12IE)" \
  "0|0x10 0x5A|0x30 0x11|0x50 0x22|0x70 0x33|0x6C 0x44|stop sleep" "$st|$(lines <<<"$out")"
asm14_link=""
run14 NYX16ZQ02 ' movlw 0x11\n banksel 0x1FA0\n movwf 0x1FA0\n movlw 0x22\n banksel 0x10A0\n movwf 0x10A0\n sleep' \
  --out=0x1FA0 --out=0x10A0 --out=0xA0 --dump=BSR:1
check "banksel to banks 63 and 33 (NYX14EX)" "0|0x1FA0 0x11|0x10A0 0x22|stop sleep|BSR = 21" "$st|$(lines <<<"$out")"
calls=""
for i in $(seq 1 17); do calls+=" call l$i\\nl$i: "; done
run14 NYX16ZQ01 "$calls sleep"
check "17 nested calls overflow 16 levels" "1|stop stack overflow pc=000010 cycles=32" "$st|$out"
run14 NYX12ZQ01 ' call a\na: call b\nb: call c\nc: sleep'
check "3 nested calls overflow 2 levels" "1|stop stack overflow pc=000002 cycles=5" "$st|$out"

# ---- Interrupts ----
# Without shadows (NYX14) and on a baseline core, whose run starts at its
# last word: the handler at word 4 marks 0x70 (0x10) once.
irq=' goto start\n org 4\n incf 0x70,f\n retfie\nstart: clrf 0x70\n bsf 0x0B,7\nL: btfss 0x70,0\n goto L
 sleep'
run14 NYX14ZQ01 "$irq" --irq=20 --out=0x70 --dump=INTCON:1
check "an interrupt on NYX14" "0|0x70 0x00|0x70 0x01|stop sleep|INTCON = 80" "$st|$(lines <<<"$out")"
run14 NYX12ZQ03 "${irq//0x70/0x10}" --irq=20 --out=0x10 --dump=INTCON:1
check "an interrupt on NYX12IE" "0|0x10 0x00|0x10 0x01|stop sleep|INTCON = 80" "$st|$(lines <<<"$out")"

# With shadows (NYX14E): W, STATUS and BSR come back.
irq=' goto start\n org 4\n clrw\n bcf 3,0\n movlb 3\n bsf 0x70,0\n retfie\nstart: clrf 0x70\n movlw 0x3C
 bsf 3,0\n bsf 0x0B,7\nL: btfss 0x70,0\n goto L\n movwf 0x0D\n movf 3,w\n movwf 0x0C\n sleep'
run14 NYX16ZQ01 "$irq" --irq=50 --out=PORTA --out=PORTB --out=0x70 --dump=INTCON:1
check "an interrupt at cycle 50" "0|0x70 0x00|0x70 0x01|PORTB 0x3C|PORTA 0x1D|stop sleep|INTCON = 80" "$st|$(lines <<<"$out")"
asm_run14 NYX16ZQ01 "$irq" --irq=50 --trace >trace.txt
grep -q '^000004 0103 W=3C STATUS=1D BSR=00' trace.txt || fail "the handler starts at word 4: $(grep -m1 '^000004' trace.txt)"
# Without GIE the request waits forever.
run14 NYX16ZQ01 "${irq/ bsf 0x0B,7\\n/}" --irq=50 --max-cycles=1000
check "no interrupt without GIE" "1|stop cycle limit" "$st|$(lines <<<"$out")"

# ---- A 16-bit multiply as HEX and as binary ----
# 0x1234 x 0x5678 by shifts and adds, the four bytes of 0x06260060 to PORTB.
mul=' movlw 0x34\n movwf 0x20\n movlw 0x12\n movwf 0x21\n movlw 0x78\n movwf 0x22\n movlw 0x56\n movwf 0x23
 clrf 0x24\n clrf 0x25\n clrf 0x26\n clrf 0x27\n movf 0x20,w\n movwf 0x28\n movf 0x21,w\n movwf 0x29
 clrf 0x2A\n clrf 0x2B\n movlw 16\n movwf 0x2C\nloop: bcf 3,0\n rrf 0x23,f\n rrf 0x22,f\n btfss 3,0
 goto noadd\n movf 0x28,w\n addwf 0x24,f\n movf 0x29,w\n btfsc 3,0\n incfsz 0x29,w\n addwf 0x25,f
 movf 0x2A,w\n btfsc 3,0\n incfsz 0x2A,w\n addwf 0x26,f\n movf 0x2B,w\n btfsc 3,0\n incfsz 0x2B,w
 addwf 0x27,f\nnoadd: bcf 3,0\n rlf 0x28,f\n rlf 0x29,f\n rlf 0x2A,f\n rlf 0x2B,f\n decfsz 0x2C,f
 goto loop\n movf 0x24,w\n movwf 6\n movf 0x25,w\n movwf 6\n movf 0x26,w\n movwf 6\n movf 0x27,w
 movwf 6\n sleep'
asm_run14 NYX14ZQ01 "$mul" --out=PORTB >hex.out
check "multiply (HEX)" "0|PORTB 0x60|PORTB 0x00|PORTB 0x26|PORTB 0x06|stop sleep" "$st|$(lines <hex.out)"
if command -v srec_cat >/dev/null; then
  srec_cat asm14/x.hex -intel -o x.bin -binary
  sim14_run -mcpu=NYX14ZQ01 --bin=x.bin --out=PORTB
  check "multiply (binary) prints as the HEX run" "0|$(cat hex.out)" "$st|$(cat out)"
  # The words the simulator ran are the image's bytes 2n (low) and 2n + 1.
  "$sim14" -mcpu=NYX14ZQ01 --bin=x.bin --trace 2>&1 >/dev/null | awk '{ print $1, $2 }' | LC_ALL=C sort -u >ran.txt
  od -An -tx1 -v x.bin | tr -s ' ' '\n' | sed '/^$/d' | paste -d' ' - - |
    awk '{ printf "%06X %s%s\n", NR - 1, toupper($2), toupper($1) }' >image.txt
  differ=$(LC_ALL=C join -v1 ran.txt image.txt | head -3)
  if [ ! -s ran.txt ] || [ -n "$differ" ]; then fail "the words run are not the image's: $differ"; fi
else
  echo "SKIP: srec_cat is not installed (package srecord)"
fi

# ---- Usage, file and stop statuses ----
sim14_run -mcpu=NYX14ZQ01 --hex=none.hex
check "missing HEX file" "2|" "$st|$(cat out)"
words14_hex ok.hex 0063
sim14_run -mcpu=NYX18ZQ01 --hex=ok.hex
check "an NYX18 device" "2|nyx14sim: NYX18ZQ01: not an NYX12 or NYX14 device" "$st|$(cat err)"
words14_hex wide.hex 4000
sim14_run -mcpu=NYX14ZQ01 --hex=wide.hex
check "a word wider than 14 bits: status" "2" "$st"
grep -q "wider than 14 bits" err || fail "a word wider than 14 bits: $(cat err)"
words14_hex self.hex 2800
sim14_run -mcpu=NYX14ZQ01 --hex=self.hex --max-cycles=100
check "goto \$ with a cycle limit" "1|stop cycle limit pc=000000 cycles=100" "$st|$(cat out)"
words14_hex erased.hex 3FFF
sim14_run -mcpu=NYX14ZQ01 --hex=erased.hex
check "a lone 3FFF" "1|stop undefined instruction 0x3FFF at 000000 pc=000000 cycles=0" "$st|$(cat out)"
cases=(
  "-mcpu=NYX12ZQ02 --hex=ok.hex --irq=10|NYX12ZQ02 takes no interrupts"
  "-mcpu=NYX12ZQ01 --hex=ok.hex --irq=10|NYX12ZQ01 takes no interrupts"
  "-mcpu=NYX14ZQ01 --hex=ok.hex --irq=x|--irq needs CYCLE"
  "-mcpu=NYX14ZQ01 --hex=ok.hex --dump=0x1F0:17|--dump runs past data memory"
  "-mcpu=NYX14ZQ01 --hex=ok.hex --out=0x200|lies outside data memory"
  "-mcpu=NYX14ZQ01 --hex=ok.hex --bin=ok.hex|give one of --hex=FILE and --bin=FILE"
  "-mcpu=NYX99 --hex=ok.hex|unknown device NYX99"
)
for c in "${cases[@]}"; do
  # shellcheck disable=SC2086
  sim14_run ${c%%|*}
  check "${c%%|*}: status and output" "2|" "$st|$(cat out)"
  grep -qF -- "${c#*|}" err || fail "${c%%|*}: message: $(cat err)"
done

# --sym: an enhanced core's linear address names its banked cell.
printf '2050 _buf\n0000 start\n' >lin.sym
words14_hex lin.hex 3077 0021 00A0 0063
sim14_run -mcpu=NYX16ZQ01 --hex=lin.hex --sym=lin.sym --out=_buf --dump=_buf:1
check "a linear symbol" "0|_buf 0x77 @2|stop sleep pc=000003 cycles=3|_buf = 77" "$st|$(paste -sd"|" out)"

e2e_summary nyx14sim_e2e "nyx14sim"
