#!/usr/bin/env bash
# tamb-pa in standalone mode: the rewritten object of three equal functions
# (bytes, sections, symbols, relocations, the report) for each call kind,
# the run directories with and without -k, and the failures of the run.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/tamb_pa.bash"
e2e_scratch
cd "$tmp" || exit 1
obj three

body='81 e0 92 e0 89 0f 11 24 08 95'
# Each case: arch option, .text bytes after, call relocation type, the gain
# report, bytes of code after (.text plus the outlined section; 30 before).
while IFS='|' read -r name opt text rtype gain after; do
  rm -rf run && mkdir run && cp three.o run/ && cd run || exit 1
  "$pa" -s -k -v ${opt:+-a "$opt"} three.o >out 2>err
  rc=$?
  check "$name: status" 0 "$rc"
  d=$(ls -d __pa_temp_0_*_out 2>/dev/null)
  f=$d/three.o
  check "$name: .text" "$text" "$(secbytes "$f" .text)"
  check "$name: outlined section" "PROGBITS AX|$body" \
    "$(sechdr "$f" .__pa__0_0 | awk '{print $1, $4}')|$(secbytes "$f" .__pa__0_0)"
  csize=$(( (${#text} + 1) / 9 ))  # bytes of each function
  check "$name: symbols" "f1 00000000 $csize FUNC GLOBAL 1
f2 $(printf %08x "$csize") $csize FUNC GLOBAL 1
f3 $(printf %08x $((2 * csize))) $csize FUNC GLOBAL 1
__pa__0_0 00000000 10 FUNC GLOBAL 5" "$(syms "$f")"
  check "$name: relocations" "0 $rtype 4 0
$(printf %x "$csize") $rtype 4 0
$(printf %x $((2 * csize))) $rtype 4 0" "$(relocs "$f" .rela.text)"
  grep -qxF 'In function: "f1", ofs from func beginning: 0x0, seqLen: 4, numOccs: 3' out ||
    fail "$name: the candidate line"
  grep -q "^insns: 12 (considered: 12, unique: 4), seqs: 1, occs: 3, gain: $gain, elapsed time: " out ||
    { fail "$name: statistics line"; cat out; }
  check "$name: code bytes after" "$after" $(( csize * 3 + 10 ))
  [ -d "${d/_0_/_1_}" ] || fail "$name: the second run's directory"
  check "$name: stderr" "" "$(cat err)"
  cd .. || exit 1
done <<'TABLE'
call||0e 94 00 00 08 95 0e 94 00 00 08 95 0e 94 00 00 08 95|18|2 of 24bytes (8.33333 %)|28
shortcall|shortcall|00 d0 08 95 00 d0 08 95 00 d0 08 95|3|8 of 24bytes (33.3333 %)|22
cost model only|callcost-shortcall|0e 94 00 00 08 95 0e 94 00 00 08 95 0e 94 00 00 08 95|18|8 of 24bytes (33.3333 %)|28
TABLE

# Without -k nothing of the run stays; the user's object is untouched.
rm -rf run && mkdir run && cp three.o run/ && cd run || exit 1
"$pa" -s three.o >out 2>&1
check "no keep: status" 0 "$?"
check "no keep: left over" "" "$(ls -d __pa_temp_* 2>/dev/null)"
cmp -s ../three.o three.o || fail "no keep: the input changed"
cd .. || exit 1

# A relocation against a symbol behind the outlined code: the symbol moves,
# the addend stays.
obj callafter
rm -rf after && mkdir after && cp callafter.o after/ && cd after || exit 1
"$pa" -s -k -n 1 callafter.o >out 2>&1
check "call after: status" 0 "$?"
f=$(ls -d __pa_temp_0_*_out)/callafter.o
check "call after: relocations" "14 18 3 0" "$(relocs "$f" .rela.text | head -1)"
check "call after: f3 and g" "f3 0000000c 6 FUNC GLOBAL 1
g 00000012 6 FUNC GLOBAL 1" "$(syms "$f" | grep '^[fg]3\? \|^g ')"
cd .. || exit 1

# Code outside every function stays as it is and is never a candidate; the
# run goes on and says so only under -v.
obj pre
"$pa" -s pre.o >out 2>&1
check "bytes ahead of a function: status" 0 "$?"
check "bytes ahead of a function: quiet" "" "$(cat out)"
"$pa" -s -v pre.o >out 2>&1
check "bytes ahead of a function -v: status" 0 "$?"
grep -qx 'Note: ./__pa_temp_[0-9]*/pre.o(.text): 4 bytes at offset 0x0 lie in no function and are left as they are' out ||
  { fail "bytes ahead of a function -v: the note"; cat out; }
obj stray
rm -rf stray && mkdir stray && cp stray.o stray/ && cd stray || exit 1
"$pa" -s -k -n 1 stray.o >out 2>&1
check "stray code: status" 0 "$?"
f=$(ls -d __pa_temp_0_*_out)/stray.o
stray='81 e0 92 e0 89 0f 11 24' call='0e 94 00 00 08 95'
check "stray code: .text" "$stray 08 95 $call $call 00 00 $call $stray" "$(secbytes "$f" .text)"
check "stray code: relocations" "a 18 4 0
10 18 4 0
18 18 4 0" "$(relocs "$f" .rela.text)"
check "stray code: symbols" "f1 0000000a 6 FUNC GLOBAL 1
f2 00000010 6 FUNC GLOBAL 1
f3 00000018 6 FUNC GLOBAL 1" "$(syms "$f" | grep '^f')"
cd .. || exit 1

# Two runs over two larger objects (calls, data addresses and branches in
# repeated idioms; plain idioms): the objects written are those of the
# straightforward rewrite, byte for byte.
rm -rf large && mkdir large && cd large || exit 1
obj compiled && obj idioms
"$pa" -s -k -n 2 compiled.o idioms.o >out 2>&1
check "large: status" 0 "$?"
while read -r run sum file; do
  check "large: run $run $file" "$sum" "$(sha256sum __pa_temp_${run}_*_out/"$file" | cut -d' ' -f1)"
done <<'TABLE'
0 fb278d54593ce5613d23a31bd95f563b6a9a61238226430d1cf080d5d286eea4 compiled.o
0 e796f66719a4e536130a3e79bf6f034e490db8b2a3c397e79d6c3bdf16919901 idioms.o
1 5b8ff4595aa1caf415fe83aae97541323f672b9ebd26637633a722dbfc359247 compiled.o
1 7c9c1c391d7396dd2b5b75318883d2295a14cf7ba829a3485842bd06003df944 idioms.o
TABLE
cd .. || exit 1

# Failures: status 1 and the line naming the function that raised it, no
# source file of the build (nor any path of the build machine in the program).
: >empty.o
"$pa" -s empty.o >out 2>&1
check "zero size: status" 1 "$?"
check "zero size: message" "tamb-pa: createTempFiles: encountered the zero size file" "$(cat out)"
# A sanitizer build keeps the compiler's own source locations for its
# reports (GCC maps no prefix there), so only a plain build can show this.
if ! grep -q __asan_init "$pa"; then
  readelf -p .rodata "$pa" | grep -qF "$ORVIK_SOURCE_DIR" && fail "a source path of the build in the program"
fi
check "zero size: left over" "" "$(ls -d __pa_temp_* 2>/dev/null)"

obj reloc200
"$pa" -s reloc200.o >out 2>&1
check "unknown relocation: status" 0 "$?"
grep -qx 'Warning: unrecognized relocation type: 200 in object ./__pa_temp_[0-9]*/reloc200.o' out ||
  { fail "unknown relocation: warning"; cat out; }

# The run directory's place taken (the pid is known through exec): a file,
# a directory others may write; a private directory of the user's is used.
while IFS='|' read -r name make want; do
  rm -rf place && mkdir place && cp three.o place/ && cd place || exit 1
  bash -c "$make; exec \"\$0\" -s three.o" "$pa" >out 2>&1
  rc=$?
  if [ "$want" = ok ]; then
    check "$name: status" 0 "$rc"
  else
    check "$name: status" 1 "$rc"
    grep -qx "tamb-pa: createTempFiles: Could not create directory './__pa_temp_[0-9]*'" out ||
      { fail "$name: message"; cat out; }
  fi
  cd .. || exit 1
done <<'TABLE'
a file|touch __pa_temp_$$|fail
a directory others may write|mkdir -m 777 __pa_temp_$$|fail
a symbolic link to a directory|mkdir elsewhere && ln -s elsewhere __pa_temp_$$|fail
a private directory|mkdir -m 700 __pa_temp_$$|ok
TABLE

# One file name in two directories: each input gets its own copy.
rm -rf same && mkdir -p same/dir1 same/dir2 && cd same || exit 1
cp ../three.o dir1/a.o && obj other dir2/a.o
"$pa" -s -k dir1/a.o dir2/a.o >out 2>&1
check "same name: status" 0 "$?"
d=$(ls -d __pa_temp_0_*_out)
check "same name: copies" "a.o a_1.o" "$(cd "$d" && echo *)"
check "same name: first copy is dir1's" "f1" "$(syms "$d/a.o" | head -1 | cut -d' ' -f1)"
check "same name: second copy is dir2's" "g1" "$(syms "$d/a_1.o" | head -1 | cut -d' ' -f1)"
cd .. || exit 1

e2e_summary tamb_pa_standalone "tamb-pa standalone"
