#!/usr/bin/env bash
# Libraries made by the library writer (through the test-only libwrite) are
# read by the programs that take libraries: linkra pulls an asnyx18 object
# module for a name the program uses, cgnyx18-tt reads scrambled
# intermediate-code modules, both with a directory over 65535 bytes too;
# libwrite writes the format's bytes exactly; a write that fails leaves
# the old library in place (413, status 1).
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg.bash"
e2e_scratch
bin=$ORVIK_STAGE/nyx/bin
for p in libwrite asnyx18 linkra cgnyx18-tt preq parn; do
  [ -x "$bin/$p" ] || { echo "SKIP: $p is not staged"; exit 0; }
done
cd "$tmp" || exit 1

# Filler modules whose symbol lists push the directory past 64 KiB.
printf 'x' >fill.bin
long=$(printf 'n%.0s' $(seq 1 240))
filler=()
for k in $(seq 1 30); do
  syms=""
  for s in $(seq 1 10); do syms+="0:_${long}_${k}_$s "; done
  filler+=("f$k.obj:fill.bin:$syms")
done

# ---- linkra: the object module supplies _sub to main ----
asm() { "$bin/asnyx18" -mcpu=NYX18ZQ01 --cfgdata=disabled -W-9 -O"$1.obj" "$1.as" >"$1.out" 2>&1 || fail "asnyx18 $1: $(cat "$1.out")"; }
printf '\tglobal _sub\n\tpsect text,class=CODE,reloc=2\n_sub:\n\tmovlw 42h\n\treturn\n' >sub.as
printf '\tglobal _sub\n\tpsect text,class=CODE,reloc=2\n_main:\n\tcall _sub\n\tgoto _main\n' >main.as
asm sub
asm main
"$bin/libwrite" rt.lib sub.obj:sub.obj:0:_sub || fail "libwrite rt.lib"
"$bin/libwrite" big.lib "${filler[@]}" sub.obj:sub.obj:0:_sub || fail "libwrite big.lib"
# One module: directory 12 + 8 ("sub.obj") + 6 ("_sub" typed) = 26 bytes.
le() { printf '%02x%02x' $(($1 & 255)) $(($1 >> 8 & 255)); }
want=1a000100$(le 6)0100$(le "$(stat -c %s sub.obj)")000000000000$(printf 'sub.obj' | xxd -p)0000$(printf '_sub' | xxd -p)00
check "rt.lib bytes" "$want$(xxd -p sub.obj | tr -d '\n')" "$(xxd -p rt.lib | tr -d '\n')"
# The true directory size is what lies before the bodies (30 filler bytes
# and the object); the header keeps its low 16 bits.
dir=$(($(stat -c %s big.lib) - 4 - 30 - $(stat -c %s sub.obj)))
check "big.lib directory" "yes|$((dir & 65535))" "$([ "$dir" -gt 65535 ] && echo yes)|$(($(od -An -tu2 -N2 big.lib)))"

# Each case: name | library | status | message numbers | _sub's line of the
# symbol file | the image.  Without the library _sub is undefined (499, and
# no outputs); with it the module's code follows main's.
while IFS='|' read -r name lib want nums sub image; do
  args=(-C0 -Ptext=0 -D"$name.sym" -O"$name.bin" main.obj)
  [ -n "$lib" ] && args+=("$lib")
  "$bin/linkra" "${args[@]}" >"$name.out" 2>"$name.err"
  st=$?
  got=$(xxd -p "$name.bin" 2>/dev/null | tr -d '\n')
  [ "$st" = 0 ] || got=""
  check "linkra $name" "$want|$nums|$sub|$image" "$st|$(msgnums "$name.err")|$(grep -sw _sub "$name.sym")|$got"
done <<'CASES'
nolib||1|499||
lib|rt.lib|0||0008 _sub|04ec00f000ef00f0420e1200
big|big.lib|0||0008 _sub|04ec00f000ef00f0420e1200
CASES

# ---- cgnyx18-tt: scrambled intermediate-code modules ----
cparn cmain 'void f1(void);\nvoid main(void) { f1(); }'
cparn m1 'void f2(void);\nvoid f1(void) { f2(); }'
cparn m2 'void f2(void) {}'
"$bin/libwrite" two.lpp m1.parn:m1.parn:0:_f1 m2.parn:m2.parn:0:_f2 || fail "libwrite two.lpp"
"$bin/libwrite" bigc.lpp "${filler[@]}" m1.parn:m1.parn:0:_f1 m2.parn:m2.parn:0:_f2 || fail "libwrite bigc.lpp"
# The bodies are stored scrambled after their version line, which stays.
grep -qaF "$(sed -n 2p m2.parn)" two.lpp && fail "second line stored plain"
grep -qaF "$(sed -n 1p m2.parn)" two.lpp || fail "version line not stored plain"
for name in two bigc; do
  (cgrun "$name" cmain.parn "$name.lpp" && echo "$st" >"$name.st")
  check "cgnyx18-tt $name" "0||_main _f1 _f2 " \
    "$(cat "$name.st")|$(msgnums "$name.err")|$(dumped "$name" '^func ' | cut -d' ' -f2 | tr '\n' ' ')"
done

# ---- a failed write keeps the old library ----
cp rt.lib keep.lib
# The scratch directory's names, hidden ones too, but for the run's stderr.
names() { (shopt -s dotglob; for f in *; do [ "$f" = xfsz.err ] || echo "$f"; done); }
before=$(names)
(trap '' XFSZ; ulimit -f 1; "$bin/libwrite" keep.lib "${filler[@]}") >/dev/null 2>xfsz.err
st=$?
check "write error" "1|413|same" "$st|$(msgnums xfsz.err)|$(cmp -s rt.lib keep.lib && echo same)"
check "no temporary left" "$before" "$(names)"

e2e_summary libfile_readers "libraries from the library writer"
