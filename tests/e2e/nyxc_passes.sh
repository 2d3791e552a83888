#!/usr/bin/env bash
# nyxc's options of every pass, read from the command files -V names: an
# assembly-only build that makes a whole HEX file with the staged assembler,
# linker, romgen and mergix, the link placement of the families, the
# object-to-hex fill, the checksum and serial number, the code generator's
# and parser's words (passrec as cgnyx) and the debug converter's (passrec
# as quillon).
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/drvtree.bash"
e2e_scratch
cd "$tmp" || exit 1
drvtree "$tmp/tree"
nyxc=$drvtree_nyxc
printf 'psect text,class=CODE,delta=2\nstart: movlw 5\nend start\n' >t.as
printf 'int x;\nvoid main(void) { x = 1; }\n' >c.c
nrt=--runtime=-clear,-init,-clib,+no_startup,-cinc,-clink,-cmacros

# The words of every run of PASS (each run's words after a "==" line) in a
# build with these arguments; the build's status goes to the file status.
runs() {
  local pass=$1 out f
  shift
  rm -rf run && mkdir run run/tmp && cp t.as c.c run/
  out=$(cd run && TMPDIR="$tmp/run/tmp" "$nyxc" -Q -V --nodel "$@" 2>&1)
  echo $? >"$tmp/status"
  for f in $(grep -o "/nyx/bin/$pass @[^ ]*" <<<"$out" | cut -d@ -f2); do
    echo "=="
    cat "$f"
  done
}
has() { grep -qxF -- "$2" <<<"$1" || fail "$3: no \"$2\""; }
hasnt() { ! grep -qxF -- "$2" <<<"$1" || fail "$3: \"$2\" given"; }

# ---- assembly-only build
out=$(runs asnyx --chip=NYX14ZQ01 $nrt --output=intel t.as)
check "assembly-only build: status" 0 "$(cat "$tmp/status")"
# movlw 5 as one program word, then the end record.  linkra places CODE's
# psects from the top of the first range, which the smaller program classes
# overlap.
check "assembly-only build: HEX file" "0530BC :00000001FF" \
  "$(tr -d '\r' <run/t.hex | sed -E '1s/^:020FFE00//' | paste -sd' ')"
srec_info run/t.hex -Intel >/dev/null 2>&1 || fail "srec_info rejects t.hex"
for w in -mcpu=NYX14ZQ01 -R2000 -I -no_bankop -no_gotobits --prog=00h-07FFhx4; do has "$out" "$w" asnyx; done
for w in -pylon -no_split; do hasnt "$out" "$w" asnyx; done
has "$(runs asnyx --chip=NYX14ZQ01 $nrt --output=intel --opt=none t.as)" -no_split "asnyx with --opt=none"
out=$(runs linkra --chip=NYX14ZQ01 $nrt --output=intel t.as)
for w in -ACONFIG=02007h-02007h -DCONFIG=2 -AIDLOC=02000h-02003h -DIDLOC=2 -AEEDATA=00h-0FFh/02100h -DEEDATA=2 \
  -DCODE=2 -DSTRCODE=2 -DSTRING=2 -DCONST=2 -DENTRY=2; do
  has "$out" "$w" linkra
done
hasnt "$out" -k linkra
out=$(runs mergix --chip=NYX14ZQ01 $nrt --output=intel t.as)
has "$out" -addressing=2 mergix
check "mergix: no break" "" "$(grep -- '^-break' <<<"$out")"

# ---- link placement under clink, without a start-up module (whose
# reset_vec psect the link then misses: only the words are read)
lrt=--runtime=-clear,-init,-clib,+no_startup,-cinc,+clink,-cmacros
link() { runs linkra $lrt --output=intel "$@" t.as; }
out=$(link --chip=NYX12ZQ01)
for w in -preset_vec=01ffh,reset_wrap=0h,init,end_init,cinit,clrtext -ppowerup=CODE -pfunctab=ENTRY -pstrings=-STRING -k; do
  has "$out" "$w" "NYX12ZQ01 link"
done
check "NYX12ZQ01 link: no cinit" "" "$(grep -- '^-pcinit' <<<"$out")"
out=$(link --chip=NYX14ZQ01)
for w in -preset_vec=00h,intentry,init,end_init -pcinit=CODE; do has "$out" "$w" "NYX14ZQ01 link"; done
has "$(link --chip=NYX14ZQ01 --codeoffset=200)" -preset_vec=0200h,intentry,init,end_init "code offset"
has "$(link --chip=NYX14ZQ01 --codeoffset=200 --runtime=+download)" -preset_vec=0200h,intentry=0204h,init,end_init \
  "code offset and download"

# A mid-range device of its own: a calibration RETLW at the top of 800h
# words, and neither CONFIG nor IDLOC keys.
dfp="$tmp/dfp"
mkdir -p "$dfp/nyx/dat"
printf '%s\n' ARCH=NYX14 '[OSCFIX]' MAKE=CORVANE PROCID=14F4 ROMSIZE=800 PCBITS=B PAGESIZE=800 BANKS=4 BANKSELBITS=2 \
  BANKSIZE=80 RAMBANK=20-7F COMMON=70-7F OSCCAL=8F OSCHOW=RETLW STACKDEPTH=8 >"$dfp/nyx/dat/nyxc.ini"
mkdir -p "$dfp/nyx/dat/cfgdata" && cp "$tmp/tree/nyx/dat/cfgdata/nyx14zq01.cfgdata" "$dfp/nyx/dat/cfgdata/oscfix.cfgdata"
out=$(link --dfp="$dfp" --chip=OSCFIX)
has "$out" -posccal=07FFh "calibration word"
has "$(runs mergix --dfp="$dfp" --chip=OSCFIX $nrt,+download --output=intel t.as)" -FILL=0x3FFF@0:0x7FE,data \
  "calibration word kept by the boot-loader fill"
check "mid-range breaks" "-break=2000 -break=2007" \
  "$(runs mergix --dfp="$dfp" --chip=OSCFIX $nrt --output=intel t.as | grep -- '^-break' | paste -sd' ')"

# ---- object-to-hex fill of a binary image (the second romgen run)
fill() { runs romgen --chip=$1 $nrt --output=intel,bin "${@:2}" t.as | awk '/^==/{n++} n==2' | grep -- '^-F' | paste -sd' '; }
check "binary fill NYX14ZQ01" -F03FFFh "$(fill NYX14ZQ01)"
check "binary fill NYX12ZQ01" -F00FFFh "$(fill NYX12ZQ01)"
check "binary fill 3FFF@0-7FF" -F03FFFh "$(fill NYX14ZQ01 --fill=3FFF@0-7FF)"
check "binary fill 0x3FFF@0:0x7FF" -F03FFFh "$(fill NYX14ZQ01 --fill=0x3FFF@0:0x7FF)"
check "binary fill off" "" "$(fill NYX14ZQ01 --fill=off)"

# ---- checksum and serial number
ck() { runs "$1" --chip=$2 $nrt --output=intel "${@:3}" t.as; }
out=$(ck mergix NYX14ZQ01 --checksum=0-7FD@7FE)
has "$out" -ck=0-7FD@7FE+0w-2t34g2p0r0s0.1 "checksum on NYX14ZQ01"
has "$out" -fill=0x3FFF@0x0:0x7FD "checksum fill"
has "$(ck linkra NYX14ZQ01 --checksum=0-7FD@7FE)" -ACODE=00h-07FDh,0800h-0FFFhx3 "checksum reservation"
has "$(ck mergix NYX12ZQ01 --checksum=0-1FD@1FE)" -ck=0-1FD@1FE+0w-2t08g2p0r0s0.1 "checksum on NYX12ZQ01"
has "$(ck mergix NYX14ZQ01 --checksum=0-7FD@7FE,code=12)" -ck=0-7FD@7FE+0w-2t12.1g2p0r0s0.1 "checksum with the user's code"
has "$(ck linkra NYX14ZQ01 --serial=1234@3FE)" -ACODE=00h-03FDh,03FFh-07FFh,0800h-0FFFhx3 "serial reservation"
has "$(ck mergix NYX14ZQ01 --serial=1234@3FE)" -serial=1234@3FE "serial"

# ---- code generator and parser (passrec as cgnyx)
cg() {
  runs cgnyx --chip=NYX14ZQ01 -S "$@" c.c | awk '/^==/{n++} n==1' | grep -E -- '^(-Og|-MIEEE|--runtime=stackcall$)' | paste -sd' '
}
check "stack check" -Og9k "$(cg --runtime=+stack_check)"
check "stack check and space" -Og9sk "$(cg --runtime=+stack_check --opt=s)"
check "space" -Og9s "$(cg --opt=s)"
check "C99 sizes" "-Og9 -MIEEE_DBL -MIEEE_FLT" "$(cg --std=c99)"
check "stackcall" "-Og9 --runtime=stackcall" "$(cg --runtime=+stackcall)"
check "parser words" "-Gstrings,const -M -B -J -Y -r -RI --constauto" \
  "$(runs parn --chip=NYX14ZQ01 -S c.c | awk '/^==/{n++} n==1' | grep -xE -- '-(Gstrings,const|M|B|J|Y|r|RI|-constauto)' | paste -sd' ')"
check "C99 front end words" "-Xclang --constauto" \
  "$(runs clang --chip=NYX14ZQ01 -S --std=c99 c.c | tail -n 2 | paste -sd' ')"
out=$(cd run && "$nyxc" -Q --chip=NYX14ZQ01 -S --runtime=+oscval:2x c.c 2>&1)
check "oscval not hexadecimal" "1|(1236) invalid argument to --runtime: 2x" "$?|$out"

# ---- debug converter (passrec as quillon)
out=$(runs quillon --chip=NYX14ZQ01 $nrt t.as)
for w in --code-delta=2 --dwarf-addr-size=2 --eeprom-spaces=3; do has "$out" "$w" quillon; done
has "$(runs quillon --chip=NYX14ZQ01 $nrt --output=ccof t.as)" -k "quillon ccof"
# A failing pass ends the build with 1.
rm -rf run && mkdir run && cp t.as run/
out=$(cd run && PASSREC_STATUS_quillon=1 "$nyxc" -Q --chip=NYX14ZQ01 $nrt t.as 2>&1)
check "failing debug converter" "1|(908) exit status = 1" "$?|$out"
e2e_summary nyxc_passes "nyxc pass options"
