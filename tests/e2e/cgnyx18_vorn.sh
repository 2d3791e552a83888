#!/usr/bin/env bash
# The NYX18 code generator in the Vorn dialect on NYX18ZQT1 (with the
# driver's memory-class words): the objects of an absolute udata section
# in a psect of the section's name, start-up clearing that section and
# copying an absolute idata section from its "_i" psect, and a name of
# inline assembly declared at the head and equated at the end.  The output
# assembles.  A relocatable section named to a memory class by "sec="
# lives in that class's space.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg.bash"
cg="$ORVIK_STAGE/nyx/bin/cgnyx18"
mapfile -t pms <"$(dirname "$0")/../fixtures/cg18/nyx18zqt1.pms"
chip=(-PNYX18ZQT1 "-C$ORVIK_STAGE/nyx/dat/nyxc-18.ini" "${pms[@]}")
e2e_scratch
cd "$tmp" || exit 1

cparn sec '#pragma udata buf=0x100\nunsigned char a[3];\nunsigned char b[5];\n#pragma idata ini=0x200\nunsigned char d = 7;\n#pragma udata\n#pragma idata\nunsigned char cnt;\nvoid main(void) {\n  cnt = 5;\n  _asm\n    movwf cnt, a\n  _endasm\n}' --cmode=vorn
cgrun sec --cmode=vorn --stack=compiled --runtime=init --runtime=clear "--cgen_inc=$ORVIK_STAGE/nyx/include/proc" sec.parn
check "status" "0" "$st"
check "section psect" "psect	buf,class=ABS1,space=1,delta=1,noexec
global __pbuf
__pbuf:
	global	_a
_a:" "$(sed -n '/^psect	buf,/,/^_a:/p' sec.as)"
check "section cleared" "; Clear objects allocated to Vorn Section: buf (8 bytes)
lfsr	0,__pbuf
movlw	8" "$(grep -A3 '^; Clear objects allocated to Vorn Section: buf' sec.as | grep -v '^	global')"
check "section copied" "1|1" \
  "$(grep -c '^; Initialize objects allocated to Vorn Section: ini (1 bytes)$' sec.as)|$(grep -c '^	movff	tablat, __pini+0' sec.as)"
check "inline assembly names" "global cnt, _cnt|cnt equ _cnt" \
  "$(grep -x 'global cnt, _cnt' sec.as)|$(grep -x 'cnt equ _cnt' sec.as)"
"$ORVIK_STAGE/nyx/bin/asnyx18" -mcpu=NYX18ZQT1 -Osec.obj sec.as >as.out 2>&1
check "assembles" "0|" "$?|$(cat as.out)"

# A relocatable section mapped to a memory class of its own: "sec=" keeps
# its comma inside the -P words; the objects go to that class's space and
# psect, and start-up clears the section in its bank.
cparn rel '#pragma udata fast\nunsigned char f1;\nunsigned char f2[2];\n#pragma udata\nunsigned char cnt;\nvoid main(void) {\n  cnt = 5;\n}' --cmode=vorn
cgrun rel "-PMS1:data:0@FASTRAM=0500h-051Fh" -Psec=fast,FASTRAM --cmode=vorn --stack=compiled --runtime=clear rel.parn
check "mapped section" "0|0|obj _f2 bss FASTRAM 2|obj _f1 bss FASTRAM 1" \
  "$st|$(grep -c '(680)' rel.err)|$(sed -n '/^=== dump wpa ===$/,/^=== end ===$/p' rel.log | grep '^obj _f[12] ' | cut -d' ' -f1-5 | paste -sd'|')"
check "mapped section psect" "psect	fast,class=FASTRAM,space=1,delta=1,noexec" "$(grep '^psect	fast,' rel.as)"
check "mapped section cleared" "; Clear objects allocated to Vorn Section: fast (3 bytes)
movlb	5
clrf	(__pfast+2)&0xffh,b" "$(grep -A4 '^; Clear objects allocated to Vorn Section: fast' rel.as | grep -v '^	global' | head -3)"

e2e_summary cgnyx18_vorn "NYX18 Vorn sections"
