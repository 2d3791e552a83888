#!/usr/bin/env bash
# nyxc18's first stage: for a C source preq, its dependency run and the real
# parn with their exact command files, for an assembly source the assembler
# (passrec standing in for it) after preq under -P; the quoting of arguments
# in command files, and how failed, missing and switched-off passes end the
# build (with passrec standing in for the pass).
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/drvtree.bash"
e2e_scratch
cd "$tmp" || exit 1
printf 'int main(void){return 0;}\n' >blink.c
printf 'int f(void) { return ; ) }\n' >broken.c
mkdir D E
drvtree "$tmp/real"
real=$drvtree_nyxc18
drvtree "$tmp/rec" parn asnyx18
rec=$drvtree_nyxc18
dev="-Q --chip=NYX18ZQT1"

# The command file of the Nth run of a pass that a -V output names.
cmdfile() { grep -o "/nyx/bin/$1 @[^ ]*" | head -n "${2:-1}" | tail -n 1 | cut -d@ -f2; }
# The run directory a --nodel run kept, removed by done_with_kept (and at
# exit): other tests look for the run directories of their own --nodel runs.
done_with_kept() {
  rm -rf "${e2e_cleanup[@]}"
  e2e_cleanup=()
}
kept() {
  local f
  f=$(grep -o "/nyx/bin/[a-z0-9]* @[^ ]*" <<<"$1" | head -n 1 | cut -d@ -f2)
  [ -n "$f" ] && e2e_cleanup+=("$(dirname "$f")")
}

# --pass1: preq, preq -Lgcc --dep_nosys, then parn, each as its -V line says.
out=$("$real" $dev --pass1 --outdir=D -V --nodel blink.c 2>&1)
check "--pass1 status" "0" "$?"
kept "$out"
check "--pass1 passes" "preq preq parn" "$(grep -oE '/nyx/bin/(preq|parn) @' <<<"$out" | sed -E 's|.*/||; s| @||' | tr '\n' ' ' | sed 's/ $//')"
dep=$(cmdfile preq 2 <<<"$out")
check "dependency run" "-Lgcc --dep_nosys|D/blink.d" "$(grep -xE -- '-Lgcc|--dep_nosys' "$dep" | tr '\n' ' ' | sed 's/ $//; s/ /|/2' | sed 's/ --dep/ --dep/')|$(grep -x "D/blink.d" "$dep")"
check "intermediate code" "Version 3.2 Mirabel Software Intermediate Code" "$(head -n 1 D/blink.parn)"
check "preprocessed text" "int main(void){return 0;}" "$(grep main D/blink.pre)"
parn=$(cmdfile parn <<<"$out")
rows="-QCu,0,const -QN_,0,near -QI_,0,interrupt -QS_,0,persistent -QT_,0,inline -QQ,0,__pack -QR_,0,reentrant
-QR_,0,software -QJ_,0,nonreentrant -QJ_,0,compiled -QU,0,__discrete -QAx,0,__minkvg -QE_0,1479,eeprom
-QL_,0,low_priority -QH_,0,high_priority -Q00,1512,__invariant -Q00,1512,__stable -Q00,0,restrict -QW_s,0,bank0
-QX_s,0,bank1 -QY_s,0,bank2 -QZ_s,0,bank3 -QB_,0,bdata -QFu_,0,far -QPu,0,__rom -QMu,0,__ram"
want="--edf=$tmp/real/nyx/dat/en_msgs.txt --cmode=mrb -Tunsupported,s -Tdeprecated -Taddress,i --longlong=0 $rows
-v -N255 -u -fp --cfgdata=disabled --cfgmap=disabled -Gstrings,const -M -B -Y -r -J D/blink.pre D/blink.parn"
check "parser command file" "$(tr '\n' ' ' <<<"$want" | tr -s ' ')TEMP" \
  "$(sed '$s|.*/zel[0-9]*$|TEMP|' "$parn" | tr '\n' ' ' | sed 's/ TEMP $/ TEMP/')"

done_with_kept

# The passes of a run in order from its -V lines, clang's with its mode.
passes() {
  grep -E "^$tmp/[a-z]+/nyx/bin/[a-z0-9]+ @" | while read -r path rest; do
    name=${path##*/}
    mode=""
    [ "$name" = clang ] && mode=$(grep -oE ' -(E|S) ' <<<"$rest" | head -n 1 | tr -d ' ')
    printf '%s ' "$name$mode"
  done | sed 's/ $//'
}
# C99 through the clang stand-in; --asmlist adds the preprocessed text and
# blendr's source lines; --blendr lists the C90 source first; --scandep runs
# only the two dependency runs.
for c in "--std=c99|clang-S" "--std=c99 --asmlist|clang-E clang-S blendr" "--scandep|preq preq" \
  "--blendr|blendr preq preq parn"; do
  read -r -a args <<<"${c%%|*}"
  rm -f "$tmp/log"
  out=$(PASSREC_LOG="$tmp/log" "$real" $dev --pass1 -V --outdir=E "${args[@]}" blink.c 2>&1)
  st=$?
  check "passes of ${c%%|*}" "0|${c#*|}" "$st|$(passes <<<"$out")"
  [ "${c%%|*}" = --std=c99 ] && c99head=$(head -n 1 E/blink.parn) && rm E/blink.parn
done
check "C99 intermediate code" "Version 3.2 Mirabel Software Intermediate Code" "$c99head"
check "blendr's arguments" "== blendr|blink.c|E/blink.lst" "$(tr '\n' '|' <"$tmp/log" | sed 's/|$//')"

# A device with configuration data: the parser gets its data and map files.
out=$("$real" -Q --chip=NYX18ZQ01 --pass1 --outdir=D -V --nodel blink.c 2>&1)
kept "$out"
parn=$(cmdfile parn <<<"$out")
check "configuration data" "--cfgdata=$tmp/real/nyx/dat/cfgdata/nyx18zq01.cfgdata|--cfgmap=$tmp/real/nyx/dat/cfgmap/nyx18zq01.cfgmap" \
  "$(grep -E -- '^--cfg(data|map)=' "$parn" | tr '\n' '|' | sed 's/|$//')"
done_with_kept

# --pre: the preprocessed text on standard output.
check "--pre" "int main(void){return 0;}" "$("$real" $dev --pre blink.c 2>&1 | grep main)"

# Quoting: the command file carries blanks, quotes and backslashes through.
out=$("$real" $dev --pre -V --nodel '-DMSG="a b"' '-DP=c:\x\' -Z-dM blink.c 2>&1)
kept "$out"
pre=$(cmdfile preq <<<"$out")
check "quoted lines" '"-DMSG=\"a b\""|-DP=c:\\x\\' "$(grep -xF -e '"-DMSG=\"a b\""' -e '-DP=c:\\x\\' "$pre" | tr '\n' '|' | sed 's/|$//')"
check "bodies in the dump" '#define MSG "a b"|#define P c:\x\' "$(grep -E '^#define (MSG|P) ' <<<"$out" | sort | tr '\n' '|' | sed 's/|$//')"
done_with_kept
out=$("$real" $dev --pass1 -V "-DA=1
2" blink.c 2>&1)
st=$?
check "newline in an argument" '(898) argument of preq cannot be written to its command file: "-DA=1\n2"|1|0' \
  "$(grep 898 <<<"$out")|$st|$(grep -c '/nyx/bin/' <<<"$out")"

# --proto: the parser's raw list becomes the prototype header.
mkdir P
printf 'int f(int a) { return a; }\nstatic void g(void) {}\n' >pr.c
"$real" $dev --pass1 --proto --outdir=P pr.c >/dev/null 2>&1
check "prototype header" "/* Prototypes from pr.c */|extern signed int f();|static void g();" \
  "$(grep -xE '/\* Prototypes from pr.c \*/|extern signed int f\(\);|static void g\(\);' P/pr.pro | tr '\n' '|' | sed 's/|$//')"
# A pass the user gave options of its own reports on the run's own standard
# error; otherwise the passes follow the driver onto standard output.
for c in "|parser on stdout" "-Z-DX=1|parser on stderr"; do
  out=$("$real" $dev --pass1 --outdir=P ${c%|*} broken.c 2>/dev/null)
  check "pass-through ${c%|*}" "${c#*|}" "$(grep -q '(345)' <<<"$out" && echo parser on stdout || echo parser on stderr)"
done

# With passrec as parn.
export PASSREC_LOG="$tmp/log"
printf 'Version 3.2 Mirabel Software Intermediate Code\n' >fixture.parn
out=$(PASSREC_STATUS_parn=3 "$rec" $dev --pass1 --outdir=E blink.c 2>&1)
st=$?
check "failing pass" "(908) exit status = 3|1" "$(grep 908 <<<"$out")|$st"
out=$(PASSREC_STATUS_parn=3 "$rec" $dev --pass1 --exefailmsg blink.c 2>&1)
check "--exefailmsg" "PARN-FAILED[ parn @" "$(grep -o 'PARN-FAILED\[ parn @' <<<"$out")"
# A failed parse under --pass1 takes its output away, unless --nodel.
for c in "|gone" "--nodel|kept"; do
  rm -rf F && mkdir F
  out=$("$real" $dev --pass1 --outdir=F -V ${c%|*} broken.c 2>&1)
  st=$?
  kept "$out"
  check "failed parse ${c%|*}" "${c#*|}|1" "$([ -f F/broken.parn ] && echo kept || echo gone)|$st"
  done_with_kept
done
out=$(PASSREC_STATUS_parn=2 "$rec" $dev --pass1 --time blink.c 2>&1)
st=$?
check "--time on a failing build" "Compilation stage times:|TOTAL|1" \
  "$(grep -c '^Compilation stage times:$' <<<"$out" | sed 's/^1$/Compilation stage times:/')|$(grep -oE '^TOTAL +[0-9]+\.[0-9]{2} secs$' <<<"$out" | cut -c1-5)|$st"
rm -f "$tmp/log"
out=$("$rec" $dev --pass1 --setoption=parn,off blink.c 2>&1)
st=$?
check "--setoption=parn,off" "0|" "$st|$(sed -n 's/^== //p' "$tmp/log" 2>/dev/null)"
rm -f "$tmp/log"
out=$("$rec" $dev --pass1 --getoption=parn,opts.txt blink.c 2>&1)
st=$?
check "--getoption=parn" "0||" "$st|$(cat "$tmp/log" 2>/dev/null)|$(cat opts.txt)"
rm "$tmp/rec/nyx/bin/parn"
out=$("$rec" $dev --pass1 blink.c 2>&1)
st=$?
check "missing pass" "(900) exec failed: $tmp/rec/nyx/bin/parn|1" "$(grep 900 <<<"$out")|$st"

# An assembly source: asnyx18's exact command file and -V line; the object
# is the file the assembler writes.
printf ' nop\n' >t.as
printf 'object\n' >fixture.obj
rm -f "$tmp/log"
out=$(PASSREC_FIXTURE_asnyx18="$tmp/fixture.obj" "$rec" --chip=NYX18ZQT1 -C -V --nodel --outdir=D t.as 2>&1)
st=$?
kept "$out"
want="== asnyx18|--edf=$tmp/rec/nyx/dat/en_msgs.txt|--cmode=mrb|-v|--cfgdata=disabled|-no_trans|-C$tmp/rec/nyx/dat/nyxc-18.ini"
want="$want|-ver=V2.31|--opt=|-mcpu=NYX18ZQT1|--errata=0|-oD/t.obj|t.as"
check "assembler command file" "$want|0|object" "$(tr '\n' '|' <"$tmp/log" | sed 's/|$//')|$st|$(cat D/t.obj)"
check "assembler -V line" "$tmp/rec/nyx/bin/asnyx18 @ t.as ]" \
  "$(grep -o "^$tmp/rec/nyx/bin/asnyx18 @" <<<"$out") $(grep -o ' t.as ]$' <<<"$out" | cut -c2-)"
done_with_kept
# The same through the real assembler: an object of the NYX18 machine.
drvtree "$tmp/realas"
rm -rf D/t.obj
"$drvtree_nyxc18" -Q --chip=NYX18ZQT1 -C --outdir=D t.as >/dev/null 2>&1
st=$?
check "real assembler" "0|IDENT" "$st|$("$ORVIK_STAGE/nyx/bin/objrecords" D/t.obj 2>/dev/null | awk 'NR == 1 { print $1 }')"
# -P: the real preq first (no language header for assembly), then the assembler on its output.
rm -f "$tmp/log"
out=$("$rec" -Q --chip=NYX18ZQT1 -C -P -V --outdir=D t.as 2>&1)
st=$?
pre=$(grep "/nyx/bin/preq @" <<<"$out" | head -n 1)
check "-P" "0|-N255|no include|D/t.pre" "$st|$(grep -o -- ' -N255 ' <<<"$pre" | tr -d ' ')|$(grep -q -- '--include=' <<<"$pre" && echo include || echo no include)|$(tail -n 1 "$tmp/log")"
# A failed assembly leaves no object behind.
rm -f D/t.obj
PASSREC_STATUS_asnyx18=1 PASSREC_FIXTURE_asnyx18="$tmp/fixture.obj" "$rec" -Q --chip=NYX18ZQT1 -C --outdir=D t.as >/dev/null 2>&1
st=$?
check "failed assembly" "1|no object" "$st|$([ -e D/t.obj ] && echo object || echo no object)"

# A USB description becomes C that preq and parn take (with a stand-in of the
# runtime's header); its errors fail the build, and the C is compiled all the same.
mkdir usbinc U
printf 'typedef struct\n{\n\tUSB_CONST unsigned char *device, * USB_CONST *configurations, * USB_CONST *strings;\n\tUSB_CONST unsigned short *conf_sizes;\n\tunsigned char conf_cnt, string_cnt;\n} USB_descriptor_table;\n' >usbinc/mrusb.h
printf 'DEVICE d\nCONFIG c\nINTERFACE i\nENDPOINT 1\nENDENDPOINT\nENDINTERFACE\nENDCONFIG\nENDDEVICE\n' >ok.usb
sed 's/ENDPOINT 1/ENDPOINT 0/' ok.usb >e.usb
for c in "ok.usb|0|" "e.usb|1|e.usb: 4: (1237) endpoint 0 is pre-defined"; do
  IFS='|' read -r input want msg <<<"$c"
  out=$("$real" $dev --pass1 --outdir=U -Iusbinc "$input" 2>&1)
  st=$?
  check "USB $input" "$want|$msg|d_table|${input%.usb}.d" \
    "$st|$out|$(grep -o 'd_table' "U/${input%.usb}.parn" | head -n 1)|$(cd U && ls "${input%.usb}.d")"
done

# Code generation with passrec as cgnyx18 (its feature run writes the
# feature list a case gives) and as asnyx18 and archon.
drvtree "$tmp/cg" cgnyx18 asnyx18
cg=$drvtree_nyxc18
mkdir -p "$tmp/cg/nyx/sources/c90/common" G
printf 'int doprnt_stub;\n' >"$tmp/cg/nyx/sources/c90/common/doprnt.c"
# A library of one intermediate-code module, as archon would leave it.
printf '\x15\x00\x01\x00\x00\x00\x00\x00\x2f\x00\x00\x00\x00\x00\x00\x00doprnt.p\x00Version 3.2 Mirabel Software Intermediate Code\n' >lib.a
export PASSREC_FIXTURE_archon="$tmp/lib.a"
# The runs of each pass in order, from the log: "pass" or "pass:<argument
# that matters>" for the cgnyx18 --stack option and archon's key.
runs() { awk '/^== /{p=$2; printf "%s%s", (n++ ? " " : ""), p; next} p=="cgnyx18" && /^--stack=/{printf ":%s", $0} p=="archon" && $0=="r"{printf ":r"}' "$tmp/log"; }
for c in "printf\t5|--stack=compiled|cgnyx18:--stack=compiled archon:r cgnyx18:--stack=compiled asnyx18|-DPRINTF -DSPCSIGN -DFILL" \
  "any_interrupts___\t2\nany_duplicates___\t0|--stack=compiled|cgnyx18:--stack=compiled cgnyx18:--stack=compiled asnyx18|" \
  "any_reent___\t1|--stack=compiled|cgnyx18:--stack=compiled cgnyx18:--stack=hybrid asnyx18|"; do
  IFS='|' read -r list stack want macros <<<"$c"
  printf "$list\n" >features.txt
  rm -f "$tmp/log"
  out=$(PASSREC_FIXTURE_cgnyx18="$tmp/features.txt" "$cg" $dev -C -V --outdir=G "$stack" blink.c 2>&1)
  st=$?
  doprnt=$(grep "/nyx/bin/preq @.*doprnt.c" <<<"$out" | head -n 1)
  got=""
  for m in $macros; do grep -q -- " $m " <<<"$doprnt" && got="$got $m"; done
  check "features ${list//\\/\\\\}" "0|$want|$macros" "$st|$(runs)|${got# }"
done
# Profiling brings its runtime sources, compiled on demand after the user's:
# the C one joins the intermediate code, the assembly ones are preprocessed
# and assembled as runtime sources.
profile="$tmp/cg/nyx/sources/c90/nyx18/profile"
mkdir -p "$profile"
printf 'int flp_data;\n' >"$profile/__flp_nyx18_data.c"
for f in entry exit; do printf ' nop\n' >"$profile/__flp_nyx18_send_$f.as"; done
rm -f "$tmp/log"
printf 'any_interrupts___\t0\n' >features.txt
PASSREC_FIXTURE_cgnyx18="$tmp/features.txt" "$cg" $dev -C --runtime=+flp --outdir=G blink.c >/dev/null 2>&1
check "profiling runtime sources" "asnyx18 asnyx18 cgnyx18 cgnyx18 asnyx18|2|0|G/__flp_nyx18_send_exit.pre" \
  "$(runs | sed 's/:[^ ]*//g')|$(grep -c -x "G/__flp_nyx18_data.parn" "$tmp/log")|$(awk '/^== /{p=$2} p=="asnyx18"' "$tmp/log" | head -n 20 | grep -c -- -no_trans)|$(awk '/^== /{p=$2; n+=(p=="asnyx18"); next} p=="asnyx18" && n==2' "$tmp/log" | tail -n 1)"

# The two runs' device, memory and run options.
run_lines() { awk -v n="$1" '/^== /{p=$2; k+=(p=="cgnyx18"); next} p=="cgnyx18" && k==n' "$tmp/log"; }
feature=$(run_lines 1 | grep -xE -- '-w9|-fp|--volsfrs=.*|-PNYX18ZQT1|-PMS0:code:0@CODE=00h-0FFFFh|-Og9|-q' | tr '\n' ' ')
main=$(run_lines 2 | grep -xE -- '-w9|-fp|--volsfrs=.*|-PNYX18ZQT1|-PMS0:code:0@CODE=00h-0FFFFh|-Og9|-q' | tr '\n' ' ')
check "code generator runs" "-Og9 -q -w9 -PNYX18ZQT1 -PMS0:code:0@CODE=00h-0FFFFh -fp |-Og9 -q -PNYX18ZQT1 -PMS0:code:0@CODE=00h-0FFFFh --volsfrs=F60h-F62h,F69h-F6Ah,F6Ch-F6Ch,F72h-F72h,F76h-F77h " "$feature|$main"

# The main run takes the interrupt count of the list (the feature run has
# none to take); a failing code
# generator fails the build, with --exefailmsg naming it.
printf 'any_interrupts___\t2\n' >features.txt
rm -f "$tmp/log"
PASSREC_FIXTURE_cgnyx18="$tmp/features.txt" "$cg" $dev -C --outdir=G blink.c >/dev/null 2>&1
check "interrupt count" "--interrupts=2" "$(grep -o -- '^--interrupts=.*' "$tmp/log" | tr '\n' ' ' | sed 's/ $//')"
out=$(PASSREC_STATUS_cgnyx18=3 "$cg" $dev -C --exefailmsg --outdir=G blink.c 2>&1)
st=$?
check "failing code generator" "CGNYX18-FAILED[ cgnyx18 @|(908) exit status = 3|1" \
  "$(grep -o 'CGNYX18-FAILED\[ cgnyx18 @' <<<"$out")|$(grep 908 <<<"$out")|$st"
# An assembler switched off starts nothing.
rm -f "$tmp/log"
out=$("$cg" $dev -C -V --setoption=asnyx18,off --outdir=G t.as 2>&1)
st=$?
check "--setoption=asnyx18,off" "0|" "$st|$(cat "$tmp/log" 2>/dev/null)"

# Output libraries: of the intermediate code (the build stops before code
# generation), or of the objects.
for c in "--output=lpp blink.c|archon|r G/blink.lpp G/blink.parn" "-C --output=lib t.as|asnyx18 archon|r G/t.lib G/t.obj"; do
  read -r -a args <<<"${c%%|*}"
  rm -f "$tmp/log"
  "$cg" $dev --outdir=G "${args[@]}" >/dev/null 2>&1
  st=$?
  IFS='|' read -r _ want files <<<"$c"
  check "library ${c%%|*}" "0|$want|$files" "$st|$(runs | sed 's/:[^ ]*//g')|$(awk '/^== /{p=$2; next} p=="archon"' "$tmp/log" | sed -n '/^r$/,$p' | tr '\n' ' ' | sed 's/ $//')"
done

# The real code generator's assembly includes the device's file, which is installed.
drvtree "$tmp/realcg" asnyx18
mkdir H
"$drvtree_nyxc18" -Q --chip=NYX18ZQ01 -S --outdir=H blink.c >/dev/null 2>&1
inc=$(sed -n 's/^include "\(.*\)"$/\1/p' H/blink.as | head -n 1)
check "device include of the generated code" "nyx18zq01.cgen.inc|yes" "${inc##*/}|$([ -f "$inc" ] && echo yes || echo no)"

e2e_summary nyxc18_frontend "nyxc18 front-end"
