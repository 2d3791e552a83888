#!/usr/bin/env bash
# Where the passes' outputs land: a symbolic link is written through (the
# file it points to gets the output, the link stays, the temporary is made
# beside the file and nothing is left beside either), a device and a FIFO
# are written in place, and a failed run leaves nothing of its own.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
bin="$ORVIK_STAGE/nyx/bin"
cd "$tmp" || exit 1

printf 'IDENT\nTEXT 0x100 text AB CD\nSTART 0x100\nEND\n' | "$bin/objwrite" - x.obj || exit 1
printf 'psect text,class=CODE,reloc=2\nmovlw 5\n' >t18.as
printf 'psect text0,class=CODE,delta=2\nmovlw 5\n' >t14.as
"$bin/asnyx18" -mcpu=NYX18ZQT1 --cfgdata=disabled -Ot18.obj t18.as || exit 1
printf ':02000000050EEB\n:00000001FF\n' >in.hex

# Each case: the program and its arguments, "OUT" standing for the output.
cases=(
  "romgen -I ../x.obj OUT"
  "asnyx18 -mcpu=NYX18ZQT1 --cfgdata=disabled -OOUT ../t18.as"
  "asnyx -mcpu=NYX14ZQ01 --cfgdata=disabled -OOUT ../t14.as"
  "linkra -Ptext=0 -OOUT ../t18.obj"
  "mergix ../in.hex -OOUT"
)
# listing DIR: the names in DIR, one line.
listing() { (cd "$1" && echo *); }
for c in "${cases[@]}"; do
  prog=${c%% *}
  rm -rf w && mkdir -p w/real && ln -s real/out w/out
  args=${c#* }
  # shellcheck disable=SC2086
  (cd w && "$bin/$prog" ${args//OUT/out} >/dev/null 2>../err)
  st=$?
  check "$prog through a link: status" 0 "$st" || cat err
  [ -L w/out ] || fail "$prog: the link was replaced"
  [ -f w/real/out ] && [ -s w/real/out ] || fail "$prog: the link's target was not written"
  check "$prog: nothing beside the link" "out real" "$(listing w)"
  check "$prog: nothing beside the target" "out" "$(listing w/real)"
done

# A chain of links, one relative to the other's directory, and a link to
# a file that does not exist yet.
rm -rf w && mkdir -p w/a w/b && ln -s ../b/hex w/a/l2 && ln -s a/l2 w/l1
(cd w && "$bin/romgen" -I ../x.obj l1) || fail "chain: status"
[ -L w/l1 ] && [ -L w/a/l2 ] && [ -f w/b/hex ] || fail "chain: $(ls -lR w)"
check "chain: the image" $':02010000ABCD85\n:00010001FE' "$(cat w/b/hex 2>/dev/null)"

# A device and a FIFO are written in place, without a temporary.
"$bin/romgen" -I x.obj /dev/null 2>err
check "/dev/null: status" 0 "$?"
rm -rf w && mkdir w && mkfifo w/fifo
(cat w/fifo >fifo.out) &
reader=$!
timeout 20 "$bin/romgen" -I x.obj w/fifo 2>err
check "FIFO: status" 0 "$?"
wait "$reader"
check "FIFO: the image" $':02010000ABCD85\n:00010001FE' "$(cat fifo.out)"
[ -p w/fifo ] || fail "FIFO: replaced"
check "FIFO: nothing beside it" "fifo" "$(listing w)"

# A link that points at a directory is refused; nothing is made.
rm -rf w && mkdir -p w/d && ln -s d w/out
(cd w && "$bin/romgen" -I ../x.obj out 2>../err)
check "link to a directory: status" 1 "$?"
check "link to a directory: nothing made" "d out" "$(listing w)"
check "link to a directory: nothing in it" "*" "$(listing w/d)"

e2e_summary output_targets "output target"
