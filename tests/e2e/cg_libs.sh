#!/usr/bin/env bash
# Libraries of intermediate-code modules: modules are read when they define
# what the program still needs, in candidate order, over passes until none
# is pulled in; "$root$" names pull a module once; a name only inline
# assembly uses is needed too; object modules are never read; the bodies
# follow the directory as read; a short directory or a body beyond the end
# of the file is fatal (300); a missing library is 140 outside -F.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg.bash"
e2e_scratch
libwrite="$ORVIK_STAGE/nyx/bin/libwrite"
objwrite="$ORVIK_STAGE/nyx/bin/objwrite"

cparn main 'void f1(void);\nvoid main(void) { f1(); }'
cparn m1 'void f2(void);\nvoid f1(void) { f2(); }'
cparn m2 'void f2(void) {}'
cparn r 'void g(void) {}'
cparn amain 'void main(void) { asm("call _h"); }'
cparn h 'void h(void) {}'
# A body of the version line alone, without its newline: the reader stops
# at the body's end instead of reading on into the next module.
printf 'Version 3.2 Mirabel Software Intermediate Code' >"$tmp/bare.parn"
printf 'IDENT\nPSECT 0x10 text\nSYM 0 0x10 text _f1\nTEXT 0 text 00\nEND\n' | "$objwrite" - "$tmp/o.obj"
(
  cd "$tmp" || exit 1
  "$libwrite" two.lpp m1.parn:m1.parn:0:_f1 m2.parn:m2.parn:'0:_f2 6:_x'
  "$libwrite" -d 7 badlen.lpp m1.parn:m1.parn:0:_f1 m2.parn:m2.parn:0:_f2
  "$libwrite" mixed.lpp o:o.obj:0:_f1 m1.parn:m1.parn:0:_f1 m2.parn:m2.parn:0:_f2
  "$libwrite" root.lpp 'r.parn:r.parn:0:$root$_g' m1.parn:m1.parn:0:_f1 m2.parn:m2.parn:0:_f2
  "$libwrite" asm.lpp h.parn:h.parn:0:_h
  "$libwrite" bare.lpp bare.parn:bare.parn:0:_f1 m1.parn:m1.parn:0:_f1 m2.parn:m2.parn:0:_f2
  "$libwrite" -t 20 short.lpp m1.parn:m1.parn:0:_f1 m2.parn:m2.parn:0:_f2
  "$libwrite" -t 120 cut.lpp m1.parn:m1.parn:0:_f1 m2.parn:m2.parn:0:_f2
) || fail "libwrite"

# Each case: a run name, a bar, the status, a bar, the message numbers, a
# bar, the functions read in order (the dump's func lines), a bar, the
# arguments.
while IFS='|' read -r name want nums funcs args; do
  # shellcheck disable=SC2086
  (cd "$tmp" && cgrun "$name" $args && echo "$st" >"$name.st")
  st=$(cat "$tmp/$name.st")
  check "$name" "$want|$nums|$funcs" "$st|$(msgnums "$tmp/$name.err")|$(dumped "$name" '^func ' | cut -d' ' -f2 | tr '\n' ' ')"
done <<'CASES'
two|0||_main _f1 _f2 |main.parn two.lpp
badlen|0||_main _f1 _f2 |main.parn badlen.lpp
mixed|0||_main _f1 _f2 |main.parn mixed.lpp
root|0||_main _g _f1 _f2 |main.parn root.lpp
twice|0||_main _g _f1 _f2 |main.parn root.lpp root.lpp
asm|0||_main _h |--cmode=mrb amain.parn asm.lpp
bare|0||_main _f1 _f2 |main.parn bare.lpp
short|1|300||main.parn short.lpp
cut|1|300||main.parn cut.lpp
missing|1|140|_main _f1 _f2 |main.parn none.lpp two.lpp
missingF|0||_main _f1 _f2 |-F main.parn none.lpp two.lpp
CASES
grep -qF "can't open library file \"none.lpp\"" "$tmp/missing.err" || fail "140 text: $(cat "$tmp/missing.err")"

e2e_summary cg_libs "intermediate-code libraries"
