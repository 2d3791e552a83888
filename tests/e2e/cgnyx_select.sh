#!/usr/bin/env bash
# cgnyx's code selection of bytes and words seen from outside: each case
# (device # body # lines # text) compiles one function for a device and names the instruction lines its
# code must hold in order (| between lines) and a text no line may hold,
# at -Og9; the output then assembles with asnyx on that device, and so
# does that of -Og1.  The NYX12 cores
# take a literal of + through W, the NYX14 cores add it in W to a banked
# object, and every core adds W to an object of the common memory; objects
# of banks 1 to 3 get their bank selected by family.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg14.bash"
asnyx="$ORVIK_STAGE/nyx/bin/asnyx"
e2e_scratch
quals=(--cmode=mrb -QCu,0,const -QV,0,volatile -QP_s,0,bank0 -QX_s,0,bank1 -QY_s,0,bank2 -QZ_s,0,bank3)
decls='unsigned char x, y, r;\nsigned char s;\nunsigned int w, v;\nbank1 unsigned char b1;\nbank2 unsigned char b2;\nbank3 unsigned char b3;\nbank1 unsigned int w1;\nbank2 int i2;\nbit c;\nunsigned char f(void){ return x; }\nunsigned int fw(void){ return v + w; }\n'

# code NAME: the lines of _main's code, without its line labels, bar-joined.
code() {
  awk '/^_main:/{p=1;next} /__end_of_main:/{p=0} p' "$tmp/$1.as" | grep -v '^l[0-9]*:$\|^GLOBAL' |
    sed 's/^\t//; s/\t/ /g; s/ *;.*//' | paste -sd'|'
}

# assembles NAME DEVICE WHAT: asnyx takes NAME.as (with a stub that gives
# the temporaries) for the device and says nothing.
assembles() {
  printf '%s\n' 'psect stubtext,class=CODE,delta=2' 'btemp equ 0Ah' >"$tmp/$1.stub"
  cat "$tmp/$1.as" "$tmp/$1.stub" >"$tmp/$1.full.as"
  out=$(cd "$tmp" && timeout 20 "$asnyx" -mcpu="$2" --cfgdata=disabled "-C$cg14_ini" -O"$1.obj" "$1.full.as" 2>&1)
  check "$2 '$3' assembles" "" "$out"
}

k=0
while IFS='#' read -r dev body want not; do
  [ -n "$dev" ] || continue
  k=$((k + 1))
  name=c$k
  cg14_parn "$name" "${decls}void main(void){ $body }" "${quals[@]}" || continue
  cg14_run "$name" "$dev" -Og9
  check "$dev '$body' status" "0;" "$st;$(cat "$tmp/$name.err")" || continue
  got=$(code "$name")
  # The wanted lines in order, others between them allowed; a wanted line
  # is a pattern ("goto l*").
  rest="|$got|"
  IFS='|' read -ra lines <<<"$want"
  for l in "${lines[@]}"; do
    case "$rest" in
      *"|"$l"|"*) rest="|${rest#*"|"$l"|"}" ;;
      *) fail "$dev '$body': no line '$l' in order: $got"; break ;;
    esac
  done
  [ -z "$not" ] || case "|$got|" in *"$not"*) fail "$dev '$body': holds '$not': $got" ;; esac
  assembles "$name" "$dev" "$body -Og9"
  # At -Og1 too: no message, and asnyx takes it.
  cg14_run "$name" "$dev" -Og1
  check "$dev '$body' -Og1 status" "0;" "$st;$(cat "$tmp/$name.err")" || continue
  assembles "$name" "$dev" "$body -Og1"
done <<'CASES'
NYX14ZQ01#r = x + 5;#movlw 5|addwf _x,w|movwf _r#
NYX14ZQ01#r = b1 + 5;#bsf status, 5|movf _b1,w|addlw 5|movwf _r#movlw 5
NYX12ZQ03#r = x + 5;#movlw 5|addwf _x,w|movwf _r#addlw
NYX12ZQ01#r = x + 5;#movlw 5|addwf _x,w|movwf _r#addlw
NYX16ZQ01#r = x + 5;#movlw 5|addwf _x,w|movwf _r#
NYX16ZQ01#r = b1 + 5;#addlw 5|movwf _r#movlw 5
NYX14ZQ01#r = x + 1;#incf _x,w|movwf _r#
NYX12ZQ01#r = x + 1;#incf _x,w|movwf _r#
NYX14ZQ01#r = x - y;#movf _y,w|subwf _x,w|movwf _r#
NYX12ZQ01#r = x - 7;#movlw 249|addwf _x,w|movwf _r#
NYX14ZQ01#r = x & y;#movf _x,w|andwf _y,w|movwf _r#
NYX12ZQ01#r = x | 0x30;#movlw 48|iorwf _x,w|movwf _r#
NYX14ZQ01#r = x | 0x30;#movf _x,w|iorlw 48|movwf _r#
NYX14ZQ01#r = x ^ y;#movf _x,w|xorwf _y,w|movwf _r#
NYX14ZQ01#r = ~x;#movf _x,w|xorlw 0ffh|movwf _r#
NYX14ZQ01#r = 0; y = 9;#clrf _r|movlw 9|movwf _y#
NYX14ZQ01#r += x; y -= x; r &= x; y |= x; r ^= x;#movf _x,w|addwf _r,f|movf _x,w|subwf _y,f|movf _x,w|andwf _r,f|movf _x,w|iorwf _y,f|movf _x,w|xorwf _r,f#
NYX14ZQ01#r++; y--;#incf _r,f|decf _y,f#
NYX14ZQ01#s = s + 3;#movlw 3|addwf _s,w|movwf _s#
NYX14ZQ01#w = v;#movf _v,w|movwf _w|movf _v+1,w|movwf _w+1#
NYX14ZQ01#w = 0x1234;#movlw 034h|movwf _w|movlw 012h|movwf _w+1#
NYX12ZQ01#w = 0;#clrf _w|clrf _w+1#
NYX14ZQ01#w += v;#movf _v,w|addwf _w,f|btfsc status,0|incf _w+1,f|movf _v+1,w|addwf _w+1,f#
NYX14ZQ01#w -= 0x0102;#movlw 02h|subwf _w,f|btfss status,0|decf _w+1,f|movlw 01h|subwf _w+1,f#
NYX14ZQ01#w ^= v; w |= 0x8001;#movf _v,w|xorwf _w,f|movf _v+1,w|xorwf _w+1,f|movlw 01h|iorwf _w,f|movlw 080h|iorwf _w+1,f#
NYX14ZQ01#w++;#incf _w,f|btfsc status,2|incf _w+1,f#
NYX14ZQ01#if (x == y) r = 0;#movf _y,w|xorwf _x,w|btfss status,2|clrf _r#
NYX14ZQ01#if (x != 3) r = 0;#movlw 3|xorwf _x,w|btfsc status,2|clrf _r#
NYX14ZQ01#if (x < 5) r = 0;#movlw 5|subwf _x,w|btfsc status,0|clrf _r#
NYX14ZQ01#if (x >= y) r = 0;#movf _y,w|subwf _x,w|btfss status,0|clrf _r#
NYX14ZQ01#if (w == 0x1234) r = 1;#movlw 034h|xorwf _w,w|btfss status,2|movlw 012h|xorwf _w+1,w|btfss status,2|movlw 1|movwf _r#
NYX14ZQ01#if (w < v) r = 1;#movf _v+1,w|subwf _w+1,w|btfss status,2|goto u*|movf _v,w|subwf _w,w|u*:|btfsc status,0|movlw 1|movwf _r#
NYX14ZQ01#while (r != 0) r--;#decf _r,f|movf _r,f|btfss status,2#
NYX14ZQ01#for (;;) r++;#incf _r,f|goto l*#
NYX14ZQ01#f(); r = f();#fcall _f|fcall _f|movwf _r#
NYX14ZQ01#b1 = x; b2 = b1; b3 = 0;#movf _x,w|bsf status, 5|bcf status, 6|movwf _b1|movf _b1,w|bcf status, 5|bsf status, 6|movwf _b2|bsf status, 5|bsf status, 6|clrf _b3#
NYX12ZQ03#b1 = x; b2 = b1; b3 = 0;#movf _x,w|movlb 1|movwf _b1|movf _b1,w|movlb 2|movwf _b2|movlb 3|clrf _b3#
NYX16ZQ01#b1 = x; b2 = b1;#movf _x,w|movlb 1|movwf _b1|movf _b1,w|movlb 2|movwf _b2#
NYX14ZQ01#w1 += w;#movf _w,w|bsf status, 5|addwf _w1,f|btfsc status,0|incf _w1+1,f#
NYX12ZQ01#r = -x;#movf _x,w|movwf btemp+0|comf btemp+0,f|incf btemp+0,w|movwf _r#
NYX14ZQ01#r = s >> x;#rrf btemp+*,f|decfsz btemp+0,f#
NYX14ZQ01#w = fw();#fcall _fw|movf ?_fw,w|movwf btemp+*|movf (?_fw+1),w|movwf btemp+*|movwf _w|movwf _w+1#
NYX14ZQ01#if (s < -5) r = 1;#movf _s,w|xorlw 80h|addlw 128-(-5)|btfsc status,0#
NYX12ZQ03#if (s >= 7) r = 1;#movlw 80h|subwf btemp+*,w|btfss status,0#addlw
NYX14ZQ01#if (s < 0) r = 1; if (i2 >= 0) r = 2;#btfss _s,7|bcf status, 5|bsf status, 6|btfsc _i2+1,7#
NYX14ZQ01#c = 1; c = 0;#bsf (_c/8),(_c)&7|bcf (_c/8),(_c)&7#
NYX14ZQ01#w += v + w1; w &= ~v;#addwf _w,f|btfsc status,0|incf _w+1,f|addwf _w+1,f|comf btemp+*,f|andwf _w,f|andwf _w+1,f#
NYX14ZQ01#w = v + w1;#bsf status, 5|movf _w1,w|movwf btemp+2|movf _v,w|addwf btemp+4,f|incf btemp+5,f|movwf _w+1#
CASES

# A returned word goes to the function's parameter block, low byte first.
fwfile=$(grep -l '^_fw:' "$tmp"/c*.as | head -n 1)
got=$(awk '/^_fw:/{p=1;next} /__end_of_fw:/{p=0} p' "${fwfile:-/dev/null}" | grep -o 'movwf.?_fw.*' | paste -sd'|')
check "word return to the parameter block" $'movwf	?_fw|movwf	?_fw+1' "$got"

# A statement no row takes is 712 with no output file, never silence.
while IFS='#' read -r dev body; do
  [ -n "$dev" ] || continue
  k=$((k + 1))
  name=c$k
  cg14_parn "$name" "${decls}void main(void){ $body }" "${quals[@]}" || continue
  rm -f "$tmp/$name.as"
  cg14_run "$name" "$dev" -Og9
  check "$dev '$body' has no row" "1;712;no output" "$st;$(msgnums "$tmp/$name.err");$([ -e "$tmp/$name.as" ] && echo output || echo no output)"
done <<'CASES'
NYX12ZQ01#r = x * y;
NYX14ZQ01#r = x / y;
NYX14ZQ01#w = w % v;
NYX14ZQ01#c = x;
CASES
e2e_summary cgnyx_select "cgnyx selection"
