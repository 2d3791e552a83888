#!/usr/bin/env bash
# asnyx18 -O keeps what programs do: random straight-line programs with
# skips, branches, bank selection, calls, a shared tail, code common to
# both ways of a branch and two-armed skips, each run in the
# simulator with and without -O; the values written to LATA (the four
# registers in both banks and the carry) must agree.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
source "$(dirname "$0")/lib/nyx18sim.bash"
cd "$tmp" || exit 1
asm_ready || exit 0

cat >gen.py <<'PY'
import random, sys
random.seed(int(sys.argv[1]))
regs = ["0x20", "0x21", "0x22", "0x23"]
lines = ["LATA equ 0F63h", "\tpsect text,class=CODE,reloc=2", "start:"]
for r in regs:
    lines += [f"\tmovlw {random.randint(0, 255)}", f"\tmovwf {r},c"]
pending, lab = [], 0
for i in range(random.randint(5, 25)):
    r, r2 = random.choice(regs), random.choice(regs)
    k = random.choice([0, 1, 0xFF, random.randint(0, 255)])
    d = random.choice(["w", "f"])
    b = random.randint(0, 7)
    ins = random.choice([
        f"movlw {k}", f"movwf {r},c", f"movf {r},w,c", f"addwf {r},{d},c", f"subwf {r},{d},c",
        f"andwf {r},{d},c", f"iorwf {r},{d},c", f"xorwf {r},{d},c", f"incf {r},{d},c", f"decf {r},{d},c",
        f"comf {r},{d},c", f"clrf {r},c", f"setf {r},c", f"addwfc {r},{d},c", f"rlcf {r},{d},c",
        f"rrncf {r},{d},c", f"rlncf {r},{d},c", "bcf 0FD8h,0,c", "bsf 0FD8h,0,c", f"andlw {k}", f"iorlw {k}",
        f"xorlw {k}", f"addlw {k}", f"btfsc {r},{b},c", f"btfss {r},{b},c",
        f"btfsc 0FD8h,{random.choice([0, 2])},c", f"btfss 0FD8h,{random.choice([0, 2])},c",
        f"movff {r},{r2}", f"swapf {r},{d},c", f"movff {r},0FF3h", f"movff 0FF3h,{r2}", "movlb 1", "movlb 0",
        f"movwf {r},b", f"movf {r},w,b", f"incf {r},f,b", "call sub1", "call sub2",
        f"decf {r},f,c\n\tbtfsc 0FD8h,2,c", f"incf {r},f,c\n\tbtfss 0FD8h,2,c",
        "incf 0x21,f,c\n\tdecf 0x22,f,c\n\tgoto Lend", f"movlw 1\n\taddwf {r},{d},c",
        f"movlw 0\n\tmovwf {r},c", f"movlw 0FFh\n\tandwf {r},{d},c",
        "HOIST", "ARMS", "HOIST", "ARMS", "HOIST", "ARMS", "HOIST", "ARMS", "HOIST", "ARMS", "incf 0x21,f,c\n\tdecf 0x22,f,c\n\tgoto Lend", "incf 0x21,f,c\n\tdecf 0x22,f,c\n\tgoto Lend", f"movff {r},0FF3h\n\tmovwf {r2},c", f"movf {r},w,c\n\txorlw 0FFh", f"tstfsz {r},c", f"cpfseq {r},c",
        f"decfsz {r},f,c", f"infsnz {r},w,c", "call sub3", f"iorlw 0", f"movwf {r},c\n\tmovf {r},w,c"])
    if ins == "HOIST":
        lab += 1
        br = random.choice(["bc", "bnc", "bz", "bnz", "bov"])
        c1 = random.choice([f"comf {r},f,c", f"rlncf {r},f,c", f"incf {r},f,c", f"addwf {r},f,c"])
        ins = f"{br} H{lab}\n\t{c1}\n\tincf {r2},f,c\n\tbra HM{lab}\nH{lab}:\n\t{c1}\n\tdecf {r2},f,c\nHM{lab}:"
    elif ins == "ARMS":
        lab += 1
        a = random.choice([("movlw 3", "movlw 9"), (f"bcf {r},3,c", f"bsf {r},3,c"), (f"movwf {r},c", f"clrf {r},c")])
        ins = f"btfsc {r2},{b},c\n\tgoto A{lab}\n\t{a[0]}\n\tgoto AM{lab}\nA{lab}:\n\t{a[1]}\nAM{lab}:"
    if random.random() < 0.15:
        lab += 1
        pending.append(lab)
        ins = random.choice([f"goto L{lab}", f"bz L{lab}", f"bc L{lab}", f"bnz L{lab}"])
    lines.append("\t" + ins)
    if pending and random.random() < 0.3:
        lines.append(f"L{pending.pop(0)}:")
lines += [f"L{p}:" for p in pending] + ["Lend:"]
for bank in ("b", "c"):
    lines.append("\tmovlb " + ("1" if bank == "b" else "0"))
    for r in regs:
        lines += [f"\tmovf {r},w,{bank}", "\tmovwf LATA,c"]
lines += ["\tmovlw 0", "\tbtfsc 0FD8h,0,c", "\tmovlw 1", "\tmovwf LATA,c", "\thalt"]
lines += ["sub1:", "\tincf 0x21,f,c", "\tretlw 5", "sub2:", "\tmovf 0x22,w,c", "\taddlw 3", "\treturn", "sub3:", "\tmovlw 7", "\tcall sub2", "\treturn", "\tend start"]
print("\n".join(lines))
PY

# The values written, without the cycle counts (the optimised code is faster).
written() { sed 's/ @[0-9]*$//; s/ pc=.*//'; }
for seed in $(seq 1 25); do
  python3 gen.py "$seed" >p.as
  plain=$(asm_run NYX18ZQT1 p.as --- --out=LATA | written)
  opt=$(asm_run NYX18ZQT1 p.as -- -O --- --out=LATA | written)
  check "program $seed" "$plain" "$opt"
done

# Chained compares, one skip and goto per byte, as the code generator
# writes them for multi-byte equality: each program writes 1 (equal) or 2
# (not equal) to LATA for each compare, so a lost byte or a compare that
# always or never jumps shows.  Each case: name|body; "~" separates lines.
cmp() {  # cmp A0 B0 A1 B1 A2 B2: three bytes compared, constants in W
  printf 'movlw %s~xorlw %s~btfss 0FD8h,2,c~goto N%s~movlw %s~xorlw %s~btfss 0FD8h,2,c~goto N%s~movlw %s~xorlw %s~btfss 0FD8h,2,c~goto N%s~movlw 1~bra M%s~N%s: movlw 2~M%s: movwf LATA,c' \
    "$1" "$2" "$7" "$3" "$4" "$7" "$5" "$6" "$7" "$7" "$7" "$7"
}
chains=(
  "constants, high bytes zero|$(cmp 0x34 0x34 0 0 0 0 a)~$(cmp 0x34 0x35 0 0 0 0 b)~$(cmp 0x34 0x34 0x12 0x13 0 0 c)~$(cmp 0x34 0x34 0 0 0 1 d)"
  "constants, all bytes|$(cmp 1 1 2 2 3 3 a)~$(cmp 1 1 2 2 3 4 b)~$(cmp 0 0 0 0 0 0 c)~$(cmp 0 0 0 0 0 0x80 d)"
  "registers against a constant|movlw 5~movwf 0x20,c~clrf 0x21,c~clrf 0x22,c~movf 0x20,w,c~xorlw 5~btfss 0FD8h,2,c~goto Na~movf 0x21,w,c~xorlw 0~btfss 0FD8h,2,c~goto Na~movf 0x22,w,c~xorlw 0~btfss 0FD8h,2,c~goto Na~movlw 1~bra Ma~Na: movlw 2~Ma: movwf LATA,c~incf 0x22,f,c~movf 0x20,w,c~xorlw 5~btfss 0FD8h,2,c~goto Nb~movf 0x21,w,c~xorlw 0~btfss 0FD8h,2,c~goto Nb~movf 0x22,w,c~xorlw 0~btfss 0FD8h,2,c~goto Nb~movlw 1~bra Mb~Nb: movlw 2~Mb: movwf LATA,c"
  "a compare in a loop|clrf 0x20,c~L3: movlw 0x34~xorlw 0x34~btfss 0FD8h,2,c~goto Na~movlw 0~xorlw 0~btfss 0FD8h,2,c~goto Na~incf 0x20,f,c~movf 0x20,w,c~xorlw 3~btfss 0FD8h,2,c~goto L3~Na: movf 0x20,w,c~movwf LATA,c"
  "skips chained on different bits|movlw 5~movwf 0x20,c~clrf 0x21,c~btfsc 0x21,0,c~btfsc 0x20,0,c~goto Na~btfsc 0x20,1,c~goto Na~movlw 1~bra Ma~Na: movlw 2~Ma: movwf LATA,c~incf 0x21,f,c~btfss 0x21,0,c~btfss 0x20,1,c~goto Nb~btfss 0x20,2,c~goto Nb~movlw 1~bra Mb~Nb: movlw 2~Mb: movwf LATA,c"
  "subwf into W negated|movlw 5~movwf 0x20,c~movlw 9~subwf 0x20,w,c~negf wreg,c~movwf LATA,c~addlw 1~movwf LATA,c"
)
for c in "${chains[@]}"; do
  IFS='|' read -r name body <<<"$c"
  printf 'LATA equ 0F63h\n\tpsect text,class=CODE,reloc=2\nstart:\n%s\n\thalt\n\tend start\n' "${body//\~/$'\n'}" >c.as
  plain=$(asm_run NYX18ZQT1 c.as --- --out=LATA | written)
  opt=$(asm_run NYX18ZQT1 c.as -- -O --- --out=LATA | written)
  check "$name" "$plain" "$opt"
  [ -n "$plain" ] || check "$name: writes LATA" "some" ""
done

e2e_summary asnyx18_optim_sim "asnyx18 optimizer in the simulator"
