#!/usr/bin/env bash
# linkra's command line: option errors with their numbers, combined flag
# letters, long options ending their word, and an output that names an
# input (by name or as the same file) refused before anything is written.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/linkra.bash"
e2e_scratch
cd "$tmp" || exit 1

obj a.obj "$(ident) $(psect 0x10 text) $(sym 0 0x10 text _f) $(text 0 text 1200) $(start 0 text) $(end_)"
obj u.obj "$(ident) $(psect 0x10 text) $(sym 0 0x16 '' _y) $(text 0 text 1200) $(start 0 text) $(end_)"

# Each case: status | message numbers | arguments.
cases=(
  '1|397|-S -Ptext=0'
  '1|397|'
  '1|616|-C1000 -R a.obj'
  '1|616|-L -C0 a.obj'
  '1|168 391|-Tq a.obj'
  '0|523|-W-10 -Ptext=0 a.obj'
  '1|394|-Hbar -Hfoo a.obj'
  '0||-H -H -Ptext=0 -Ol.obj a.obj'
  '1|387|-GA -GK a.obj'
  '1|389|-Ox -Oy a.obj'
  '1|390|-P a.obj'
  '1|392|-U a.obj'
  '1|393|-Wx a.obj'
  '1|395|-Jx a.obj'
  '1|438|-SCODE=0 a.obj'
  '1|437|-SCODE= a.obj'
  '1|439|-SCODE=10,x a.obj'
  '1|440|-DCODE=x a.obj'
  '0||-SCODE=10,2,100h -DCODE=2 -Ptext=0 a.obj'
  '0||--norlf -Ptext=0 a.obj'
  '0||--ZELDEBUG=none -Ptext=0 a.obj'
  '1|168|-Y -Ptext=0 a.obj'
  '1|499|-Ptext=0 u.obj'
  '0|594|-FI -Ptext=0 u.obj'
  '1|594|-W0! -I -Ptext=0 u.obj'
  '0||-W3 -I -Ptext=0 u.obj'
)
for c in "${cases[@]}"; do
  want_st=${c%%|*}; rest=${c#*|}; want_msgs=${rest%%|*}; args=${rest#*|}
  rm -f l.obj
  # shellcheck disable=SC2086
  link $args
  check "linkra $args: messages" "$want_msgs" "$msgs"
  check "linkra $args: status" "$want_st" "$st"
done

# -F writes only symbol records (-S leaves those out too): with -I the
# undefined symbol is a warning and the output holds no TEXT, START or END
# record.
link -FIS -Ptext=0 -Ol.obj u.obj
check "-FI output" "0a00070001020300015800030b" "$(hexof l.obj)"

# An output naming an input: 398, and the input is left as it was.
cp a.obj keep.obj
for args in '-Oa.obj a.obj' '-O./a.obj a.obj' '-Ml.map -Ol.obj l.map' '-Ha.obj a.obj'; do
  cp keep.obj a.obj; [ -e l.map ] || cp keep.obj l.map
  # shellcheck disable=SC2086
  link $args
  check "398 for $args" "1 398" "$st $msgs"
  check_file "input kept for $args" keep.obj a.obj
done
ln -s a.obj alias.obj
link -Oalias.obj a.obj
check "398 through a link" "1 398" "$st $msgs"
check_file "input kept through a link" keep.obj a.obj

e2e_summary linkra_options "option"
