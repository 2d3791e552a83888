#!/usr/bin/env bash
# Names a C module uses but another module defines: functions and objects
# of an assembly module, and of a second C module of the same run.  Each
# referenced external is declared global once, so the generated file
# assembles without a message and the program links and runs; an external
# that is declared but never used is not named at all (the linker would
# find nothing to bind it to).  A global function's label is declared once.
# Then the same through nyxc18: a C file and an assembly file.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
e2e_scratch
bin=$ORVIK_STAGE/nyx/bin
for p in preq parn cgnyx18 asnyx18 linkra romgen nyx18sim; do
  [ -x "$bin/$p" ] || { echo "SKIP: $p is not staged"; exit 0; }
done

# The assembly module: _asmset stores 42 into _y, _asmcopy copies _y into
# the port latch, _asmfn writes 9 there; _asmget returns 41 in W, _asmputw
# writes its byte argument (in W, the compiled model's first byte) to the
# latch, _asmputs the byte its caller pushed last (the reentrant model's
# argument, just below FSR1), _asmptrs the byte its pushed pointer aims at.
asm='\tprocessor\tNYX18ZQT1\n\tinclude "@INCDIR@/nyx18zqt1.cgen.inc"
\tpsect\tasmdata,class=BANK0,space=1,noexec\n\tglobal\t_y\n_y:\n\tds\t1
\tpsect\tasmtext,class=CODE,delta=1,reloc=2\n\tglobal\t_asmfn,_asmset,_asmcopy,_asmget,_asmputw,_asmputs,_asmptrs
_asmfn:\n\tmovlw\t9\n\tmovff\twreg,lata\n\treturn
_asmset:\n\tmovlw\t42\n\tmovff\twreg,_y\n\treturn
_asmcopy:\n\tmovff\t_y,lata\n\treturn
_asmget:\n\tmovlw\t41\n\treturn
_asmputw:\n\tmovff\twreg,lata\n\treturn
_asmputs:\n\tmovlw\t0FFh\n\tmovf\tplusw1,w,c\n\tmovff\twreg,lata\n\treturn
_asmptrs:\n\tmovlw\t0FEh\n\tmovff\tplusw1,fsr0l\n\tmovlw\t0FFh\n\tmovff\tplusw1,fsr0h\n\tmovff\tindf0,lata\n\treturn'
lata='volatile unsigned char LATA @ 0xF63;\n'

# Each case: name | stack models | C text | second C module ("-" for
# none) | the names that must have exactly one global line | what the run
# prints on LATA.  The functions of the assembly module are called under
# both stack models, from main and from a C function that main calls.
cases=(
  "call|compiled reentrant|${lata}extern void asmfn(void);\nvoid main(void) { asmfn(); }|-|_main _asmfn|LATA 0x09"
  "read|compiled reentrant|${lata}extern unsigned char y;\nextern void asmset(void);\nvoid main(void) { asmset(); LATA = y; }|-|_y _asmset|LATA 0x2A"
  "write|compiled reentrant|${lata}extern unsigned char y;\nextern void asmcopy(void);\nvoid main(void) { y = 0x11; asmcopy(); }|-|_y _asmcopy|LATA 0x11"
  "nested|compiled reentrant|${lata}extern void asmfn(void);\nstatic void c(void) { asmfn(); }\nvoid main(void) { c(); }|-|_asmfn|LATA 0x09"
  "argw|compiled|${lata}extern unsigned char asmget(void);\nextern void asmputw(unsigned char);\nunsigned char g;\nvoid main(void) { g = asmget(); asmputw(g + 1); }|-|_asmget _asmputw|LATA 0x2A"
  "ptrs|reentrant|${lata}extern void asmptrs(unsigned char *);\nunsigned char v = 0x33;\nvoid main(void) { asmptrs(&v); }|-|_asmptrs|LATA 0x33"
  "args|reentrant|${lata}extern unsigned char asmget(void);\nextern void asmputs(unsigned char);\nunsigned char g;\nvoid main(void) { g = asmget(); asmputs(g + 1); }|-|_asmget _asmputs|LATA 0x2A"
  "object|compiled reentrant|${lata}extern unsigned char y;\nvoid main(void) { y = 0x12; LATA = y; }|-|_main _y|LATA 0x12"
  "volatile|compiled reentrant|${lata}extern volatile unsigned char y;\nvoid main(void) { y = 0x13; LATA = y; }|-|_y|LATA 0x13"
  "unused|compiled reentrant|${lata}extern unsigned char nowhere;\nextern void nofn(void);\nvoid main(void) { LATA = 5; }|-|_main|LATA 0x05"
  "cmod|compiled reentrant|${lata}extern unsigned char g;\nextern void f(void);\nvoid main(void) { f(); LATA = g; }|unsigned char g;\nvoid f(void) { g = 3; }|_main _f|LATA 0x03"
)
# 2028: an external object's declaration names no bank.
c_quiet="1262 2028"
c_asm=$asm
for c in "${cases[@]}"; do
  IFS='|' read -r name models text more once want <<<"$c"
  c_more=""; [ "$more" = - ] || c_more=$more
  for model in $models; do
    c_run NYX18ZQT1 "$name-$model" "$text" "--stack=$model" --- --out=LATA
    got=$(printf '%s\n' "$c_out" | sed 's/ @[0-9]*$//; s/ pc=.*//' | paste -sd '|')
    check "$name ($model)" "0|$want|stop halt" "$st|$got"
    gen=$tmp/c_$name-$model/$name-$model.as
    counts=""
    for n in $once; do counts+="$n:$(grep -cE "^[[:space:]]*global[[:space:]]+$n\$" "$gen") "; done
    check "$name ($model) global lines" "$(for n in $once; do printf '%s:1 ' "$n"; done)" "$counts"
    check "$name ($model) unused externs" "0" "$(grep -ciE 'global[[:space:]]+_(nowhere|nofn)$' "$gen")"
    # A call of an assembly function is an arc of the call graph like any
    # other: the callee in the caller's list, the caller's hardware stack
    # level and, for the linker's placement of compiled frames, its FNCALL
    # line (the reentrant model's frames are not placed by the linker).
    [ "$name" = nested ] && caller=_c || caller=_main
    for f in $(grep -oE '\basm[a-z]+\(' <<<"$text" | tr -d '(' | sort -u); do
      [ "$model" = compiled ] &&
        check "$name ($model) FNCALL $f" "1" "$(grep -cE "^[[:space:]]*FNCALL[[:space:]]+$caller,_$f\$" "$gen")"
      check "$name ($model) $caller calls $f" "1" \
        "$(sed -n "/function $caller \*/,/This function is called by/p" "$gen" | grep -cE "^;;[[:space:]]+_$f\$")"
    done
    if grep -q 'asm[a-z]*(' <<<"$text"; then
      check "$name ($model) $caller stack level" "1" \
        "$(sed -n "/function $caller \*/,/This function calls/p" "$gen" | grep -cE 'Hardware stack levels required when called: +1$')"
    fi
  done
done
c_asm=""; c_more=""

# An assembly function has no body to copy per interrupt level, so main-line
# and interrupt calls of one with parameters write one parameter block:
# 2830 names it, under the compiled model and the hybrid one, which places
# such blocks alike.  A call from one context only, one without parameters,
# the C function (copied, with its unnumbered notice) and the reentrant
# model (arguments on the stack) share nothing.  Each case: name | model |
# what main calls | what the high-priority interrupt function calls |
# messages | LATA.
hi_isr='void __interrupt(high_priority) hi(void) { %s }\n'
cases=(
  "shared|compiled|asmputw(g + 1);|asmputw(7);|2830|LATA 0x2A"
  "hybrid|hybrid|asmputw(g + 1);|asmputw(7);|2830|LATA 0x2A"
  "mainonly|compiled|asmputw(g + 1);|g = 7;|-|LATA 0x2A"
  "isronly|compiled|LATA = 0x2A;|asmputw(7);|-|LATA 0x2A"
  "noparam|compiled|asmfn();|asmfn();|-|LATA 0x09"
  "cfunc|compiled|cput(g + 1);|cput(7);|-|LATA 0x2A"
  "reent|reentrant|asmputs(g + 1);|asmputs(7);|-|LATA 0x2A"
)
c_quiet="1262 2028 2830"
c_asm=$asm
for c in "${cases[@]}"; do
  IFS='|' read -r name model inmain inisr want lat <<<"$c"
  text="${lata}extern void asmputw(unsigned char);\nextern void asmputs(unsigned char);\nextern void asmfn(void);\n"
  text+="unsigned char g = 41;\nvoid cput(unsigned char v) { LATA = v; }\n$(printf "$hi_isr" "$inisr")"
  text+="void main(void) { $inmain }"
  c_run NYX18ZQT1 "lv-$name" "$text" "--stack=$model" --- --out=LATA
  got=$(printf '%s\n' "$c_out" | sed 's/ @[0-9]*$//; s/ pc=.*//' | paste -sd '|')
  check "levels $name run" "0|$lat|stop halt" "$st|$got"
  msgs=$(msgnums "$tmp/c_lv-$name/cg.out" | tr ' ' '\n' | grep -vxE '1262|2028' | paste -sd ' ')
  check "levels $name messages" "${want/-/}" "$msgs"
  [ "$want" = 2830 ] && check "levels $name names the function" "1" \
    "$(grep -c '(2830) function "_asmputw" ' "$tmp/c_lv-$name/cg.out")"
  [ "$name" = cfunc ] && check "levels $name copied" "1" \
    "$(grep -c 'function "_cput" appears in multiple call graphs' "$tmp/c_lv-$name/cg.out")"
done
c_asm=""; c_quiet="1262 2028"

# nyxc18: the C file calls the assembly file's function and reads its
# object; the image writes the latch from main.
if [ -x "$bin/nyxc18" ]; then
  mkdir -p "$tmp/x" && cd "$tmp/x" || exit 1
  printf '%s' "$lata" | sed 's/\\n$//' >m.c
  printf 'extern unsigned char y;\nextern void asmset(void);\nvoid main(void) { asmset(); LATA = y; for (;;) ; }\n' >>m.c
  printf '%b\n' "$asm" | sed "s/NYX18ZQT1/NYX18ZQ01/; s/nyx18zqt1/nyx18zq01/; s#@INCDIR@#$ORVIK_STAGE/nyx/include/proc#" >a.as
  out=$(timeout 120 "$bin/nyxc18" --chip=NYX18ZQ01 --output=intel m.c a.as 2>&1)
  check "nyxc18 status" "0" "$?" || echo "$out"
  check "nyxc18 messages" "1262 2028" "$(msgnums <<<"$out")"
  run=$("$bin/nyx18sim" -mcpu=NYX18ZQ01 --hex=m.hex --out=LATA --max-cycles=2000 --fill=0xA5 2>&1 </dev/null)
  check "nyxc18 run" "LATA 0x2A" "$(grep '^LATA' <<<"$run" | sed 's/ @[0-9]*$//; s/ pc=.*//' | paste -sd '|')"
fi

e2e_summary nyx18_extern "external names"
