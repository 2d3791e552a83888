#!/usr/bin/env bash
# orvik-ar, the ar-style front: the program chosen by the target word or
# the first file that tells (archon for NYX libraries, tamb-ar otherwise),
# the keys translated for archon and passed for tamb-ar, -v's line, the run
# with no input, and round trips through the ar-based stand-in and the real
# archon.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/drvtree.bash"
source "$(dirname "$0")/lib/fronttree.bash"
e2e_scratch
cd "$tmp" || exit 1
fronttree "$tmp/tree" && fronttree_fronts "$tmp/tree" || exit 1
ar=$fronttree_ar
archon="$tmp/tree/nyx/bin/archon"
tambar="$tmp/tree/tamb/bin/tamb-ar"
export PASSREC_LOG="$tmp/log"
bin="$ORVIK_STAGE/nyx/bin"

printf 'Version 3.2 Mirabel Software Intermediate Code\n[v _x `i 1 e ]\n' >a.parn
"$bin/libwrite" libx.lpp "a.parn:a.parn:0:_x" || fail "libwrite libx.lpp"
cp libx.lpp libx.lib
printf 'IDENT\nTEXT 0 text 00 01\nEND\n' | "$bin/objwrite" - n.o || fail "objwrite n.o"
echo 'int x;' >h.c && cc -c h.c -o h.o && /usr/bin/ar rc x.a h.o || fail "host archive"

# Each "words|program and its words" as -v prints them on stderr, status 0;
# both programs are the recorder here, which logs the same words.
cp "$bin/passrec" "$tambar" || exit 1
cases=(
  "-r libx.lpp a.parn|$archon r libx.lpp a.parn"
  "-t libx.lpp|$archon s libx.lpp"
  "-t libx.lib|$archon s libx.lib"
  "-d libx.lib a.parn|$archon d libx.lib a.parn"
  "m libx.lib a.parn|$archon o libx.lib a.parn"
  "-p libx.lib|$archon m libx.lib"
  "x libx.lib|$archon x libx.lib"
  "-rc libx.lib a.parn|$archon r libx.lib a.parn"
  "rcs libx.lib a.parn|$archon rcs libx.lib a.parn"
  "--target=nyx18zq01 r libx.lib|$archon r libx.lib"
  "--target 16zq01 r x.a|$archon r x.a"
  "-r new.lib n.o|$archon r new.lib n.o"
  "-t x.a|$tambar -t x.a"
  "--target tambzq9 r libx.lib|$tambar r libx.lib"
  "--target=tb9 -rc x.a|$tambar -rc x.a"
  "-r new.a missing.o|$tambar -r new.a missing.o"
  "-t h.c x.a|$tambar -t h.c x.a"
  "--zeldebug=none -t libx.lpp|$archon s libx.lpp"
)
for c in "${cases[@]}"; do
  IFS='|' read -r args want <<<"$c"
  rm -f "$PASSREC_LOG"
  # shellcheck disable=SC2086
  "$ar" -v $args >out 2>err; st=$?
  logged=$(sed -n '2,$p' "$PASSREC_LOG" | tr '\n' ' ' | sed 's/ $//')
  check "$args" "0|$want||== ${want#"$tmp/tree/"*/bin/}" "$st|$(grep -v ZELDEBUG err)|$(cat out)|$(sed -n 1p "$PASSREC_LOG") $logged"
done

# An unidentified target value is reported, and the run goes on.
"$ar" --target=zz r x.a >out 2>err; st=$?
check "--target=zz" "0|(1195) invalid syntax for \"--target\" option" "$st|$(cat err)"

# No input: the fatal line, status 1, nothing run.
rm -f "$PASSREC_LOG"
for args in "" "-v"; do
  # shellcheck disable=SC2086
  "$ar" $args >out 2>err; st=$?
  check "no input: '$args'" "1|orvik-ar: fatal error: no input files.||no run" \
    "$st|$(cat err)|$(cat out)|$([ -e "$PASSREC_LOG" ] || echo no run)"
done

# The child's status is orvik-ar's.
PASSREC_STATUS_archon=4 "$ar" -t libx.lpp >out 2>err; st=$?
check "archon's status" "4" "$st"
cp "$ORVIK_SOURCE_DIR/tests/tools/tamb-ar" "$tambar" || exit 1
/usr/bin/ar -t missing.a >/dev/null 2>&1; want=$?
"$ar" -t missing.a >out 2>err; st=$?
check "tamb-ar's status" "$want|yes" "$st|$([ "$st" -ne 0 ] && echo yes)"

# Round trips: through the ar-based stand-in, and through the real archon,
# whose extraction gives back the same bytes.
mkdir rt && cd rt || exit 1
"$ar" -r x.a ../h.o 2>err && out=$("$ar" -t x.a 2>err); st=$?
check "TAMB round trip" "0|h.o" "$st|$out"
cp "$bin/archon" "$archon" && cp ../a.parn . || exit 1
"$ar" -r lib.lpp a.parn 2>err && mv a.parn orig.parn && "$ar" -x lib.lpp a.parn 2>err; st=$?
check "NYX round trip" "0|same" "$st|$(cmp -s a.parn orig.parn && echo same)"

e2e_summary orvikar_front "orvik-ar"
