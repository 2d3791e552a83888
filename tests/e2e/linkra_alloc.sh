#!/usr/bin/env bash
# linkra's allocation in class ranges: where psects of a ranged class land
# (banked and plain ranges, order of equal psects, "with" psects that send
# their owner to another range, -P into a class, module parts placed one by
# one), common symbols after their psect's contents, and the messages of a
# psect that does not fit (1346, 1347 and the --acfsm= number).
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/linkra.bash"
e2e_scratch
cd "$tmp" || exit 1
objrecords="$ORVIK_STAGE/nyx/bin/objrecords"

# xpsect NAME CLASS [MAXSIZE [WITH]]: psect attributes of version 3.11.
xpsect() { rec 8 "$(w32 "${3:-0}") $(w16 0) 0000 00 01 00 00 $(s "$1") $(s "$2") $(s "${4:-}")"; }
# fill N HEX: N copies of the byte.
fill() { local i out=""; for ((i = 0; i < $1; i++)); do out+=$2; done; printf '%s' "$out"; }
# placed FILE: "name@load" for each TEXT record of the output, in order
# (one-letter psect names).
placed() {
  "$objrecords" "$1" | while read -r t _ body; do
    [ "$t" = TEXT ] || continue
    local a=${body:0:8}
    printf '%s@%x ' "$(printf '%b' "\\x${body:8:2}")" $((16#${a:6:2}${a:4:2}${a:2:2}${a:0:2}))
  done
}
# psects SIZE NAMES...: one object, each psect in class CODE with SIZE bytes.
psects() {
  local size=$1 recs="" n
  shift
  for n in "$@"; do recs+="$(psect 0x10 "$n") $(xpsect "$n" CODE) $(text 0 "$n" "$(fill "$size" 00)") "; done
  obj p.obj "$(ident) $recs $(start 0 "$1") $(end_)"
}

# Each case: psect size | names | options | placements (none after an
# error: no output) | messages.
cases=(
  "2|a b|-ACODE=0-1h/1000hx2|a@1002 b@1000 |"
  "2|a b c|-ACODE=0-3h||1347"
  "16|a|-ACODE=0-7FFh|a@0 |"
  "2|a b|-ACODE=0-1h,10h-11h|a@10 b@0 |"
  "2|a b|-ACODE=0-1h,10h-11h -Pa=CODE+10h|a@10 b@0 |"
  "2|a|-ACODE=0-0h -Pa=CODE||1346"
  "2|a|-ACODE=0-Fh-1Fh|a@0 |"
  "2|a|-ACODE=0-Fh -Pa=-CODE|a@e |"
  "2|a|-ACODE=0-Fh/100h -Pa=0/CODE|a@100 |"
  "2|a|-ACODE=0-0h -Pa=0/CODE||1346"
)
for c in "${cases[@]}"; do
  IFS='|' read -r size names opts want_at want_msgs <<<"$c"
  # shellcheck disable=SC2086
  psects "$size" $names
  rm -f l.obj
  # shellcheck disable=SC2086
  link $opts -Ol.obj p.obj
  check "$opts ($names)" "$want_at|$want_msgs" "$([ -e l.obj ] && placed l.obj)|$msgs"
done

# What allocation leaves free is the map's unused-range table and the QDB
# file's %UNUSED section.
psects 4 a
link -ACODE=0-7FFh -Ml.map --qdb=l.qdb -Ol.obj p.obj
check "unused ranges: map" "        CODE             4-7FF         7FC" "$(grep -A4 '^UNUSED ADDRESS RANGES' l.map | grep CODE)"
check "unused ranges: QDB" "CODE 4-7FF 1" "$(sed -n '/^%UNUSED/,/^#/p' l.qdb | grep CODE)"

# Bad -A specifications end the run.
for c in '441|-ACODE' '442|-ACODE=' '442|-ACODE=0-1,' '443|-ACODE=x-1' '444|-ACODE=0' '445|-ACODE=0-x' \
         '445|-ACODE=10h-1h' \
         '446|-ACODE=0-1-x' '447|-ACODE=0-1/x' '448|-ACODE=0-1x' '449|-ACODE=0-1;2'; do
  psects 2 a
  link "${c#*|}" -Ol.obj p.obj
  check "fatal ${c#*|}" "1 ${c%%|*}" "$st $msgs"
done

# The message of a psect that finds no room names its sizes and the largest
# free block.
psects 16 a
link -ACODE=0-Eh -Ol.obj p.obj
grep -qF '(1347) can'"'"'t find 0x10 words (0x10 withtotal) for psect "a" in class "CODE" (largest unused contiguous range 0xF)' err ||
  fail "1347 text: $(cat err)"

# --acfsm= adds its message once after the failures of space 0.
psects 2 a b
link -ACODE=0-0h -Pa=CODE,b=CODE --acfsm=1493 -Ol.obj p.obj
check "--acfsm=" "1346 1346|1" "$msgs|$(grep -c 'consider 24-bit' err)"

# A psect whose "with" psect must share its 0x10-word block goes to the
# range where both fit.
obj w.obj "$(ident) $(psect 0x10 x) $(xpsect x CODE 16) $(psect 0x10 y) $(xpsect y CODE 16 x) \
  $(psect 0x10 z) $(xpsect z CODE) \
  $(text 0 x "$(fill 12 11)") $(text 0 y "$(fill 4 22)") $(text 0 z "$(fill 2 33)") $(start 0 x) $(end_)"
link -ACODE=0-Fh,10h-1Fh -Pz=0Eh -Ol.obj w.obj
check "with psect" "x@10 y@1c z@e |" "$(placed l.obj)|$msgs"

# Each module's part of a global psect in a ranged class is placed on its
# own (the later part first, as the later-created psect).
for m in 1 2; do
  obj m$m.obj "$(ident) $(psect 0x10 t) $(xpsect t CODE) $(text 0 t "$(fill 2 0$m)") $([ $m = 1 ] && start 0 t) $(end_)"
done
link -ACODE=0-1h,10h-11h -Ol.obj m1.obj m2.obj
check "module parts" "t@10 t@0 |" "$(placed l.obj)|$msgs"

# Common symbols follow their psect's contents, each aligned to the smaller
# of its size and the boundary; the relocated words show their values.
obj c.obj "$(ident) $(psect 0x10 d) $(rec 8 "$(w32 0) $(w16 4) 0000 00 01 00 00 $(s d) $(s '') $(s '')") \
  $(sym 3 0x12 d _c1) $(sym 2 0x12 d _c2) $(psect 0x10 t) $(text 0 d 000000) \
  $(text 0 t 00000000) $(rec 3 "$(w16 0) 22 $(s _c1) $(w16 2) 22 $(s _c2)") $(start 0 t) $(end_)"
link -Pt=0,d=10h -Ol.obj c.obj
check "commons" "0 |1400 1800" "$st $msgs|$("$objrecords" l.obj | sed -n 's/^TEXT 10 000000007400\(....\)\(....\)$/\1 \2/p')"

# Module-local psects of one name join a group while the group stays
# within their size limit; each group is placed as one psect (here on an
# 8-byte boundary).
for lim in 16 4; do
  for m in 1 2; do
    obj m$m.obj "$(ident) $(psect 0x00 l) $(rec 8 "$(w32 $lim) $(w16 8) 0000 00 01 00 00 $(s l) $(s '') $(s '')") \
      $(text 0 l "$(fill 4 0$m)") $([ $m = 1 ] && start 0 l) $(end_)"
  done
  link -Ol.obj m1.obj m2.obj
  want="l@0 l@4 |526"
  [ $lim = 4 ] && want="l@0 l@8 |526 526"
  check "local groups, limit $lim" "$want" "$(placed l.obj)|$msgs"
done

# __S0 is the highest end allocated in space 0.
obj s.obj "$(ident) $(psect 0x10 a) $(xpsect a CODE) $(psect 0x10 t) $(text 0 a 0000) \
  $(text 0 t 0000) $(reloc 0 0x22 "$(s __S0)") $(start 0 t) $(end_)"
link -ACODE=0-Fh -Pt=10h -Ol.obj s.obj
check "__S0" "0 |t@10:0200" "$st $msgs|$("$objrecords" l.obj | sed -n 's/^TEXT 8 \(..\)0000007400\(....\)$/t@\1:\2/p')"

# A psect that only the class places (each module's part on its own) is
# bounded by its parts, from the lowest start to the highest end: in the
# symbol file and in the code that uses __L and __H, as when -P places it.
asnyx18="$ORVIK_STAGE/nyx/bin/asnyx18"
printf 'psect text,class=CODE,reloc=2\nglobal __Ltext,__Htext\nmovlw low(__Htext)\nmovlw high(__Htext)\nmovlw low(__Ltext)\n' >h1.as
printf 'psect text,class=CODE,reloc=2\nnop\nnop\n' >h2.as
for s in h1 h2; do "$asnyx18" -mcpu=NYX18ZQT1 --cfgdata=disabled -O$s.obj $s.as || fail "assembling $s"; done
for opts in "-ACODE=100h-7FFFh" "-ACODE=100h-7FFFh -Ptext=CODE" "-Ptext=100h"; do
  # shellcheck disable=SC2086
  link $opts -C100h -Dl.sym -Ol.bin h1.obj h2.obj
  check "$opts: __L and __H" "0 |0100 __Ltext 010A __Htext" "$st $msgs|$(grep -E ' __[LH]text$' l.sym | sort | tr '\n' ' ' | sed 's/ $//')"
  check "$opts: the code" "0a0e010e000e" "$(hexof l.bin | cut -c1-12)"
done

e2e_summary linkra_alloc "allocation in class ranges"
