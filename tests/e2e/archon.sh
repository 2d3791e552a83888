#!/usr/bin/env bash
# archon, the librarian: each key on object and intermediate-code
# libraries, the listings, the messages and exit statuses, a directory past
# 64 KiB that still reads (and links), and the driver building and linking
# an intermediate-code library.
#
# The cases run in order in one working directory and share its files: a
# case sees the libraries the cases before it made.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
bin=$ORVIK_STAGE/nyx/bin
archon=$bin/archon
for p in archon objwrite libwrite; do
  [ -x "$bin/$p" ] || { echo "SKIP: $p is not staged"; exit 0; }
done
export TZ=UTC
mkdir -p "$tmp/w" && cd "$tmp/w" || exit 1

# obj FILE LINES...: an object module from objwrite's record lines.
obj() {
  local f=$1
  shift
  printf '%s\n' "$@" | "$bin/objwrite" - "$f" || { echo "objwrite failed for $f"; exit 1; }
}
# syms FILE DEFINED... : an object defining the names, its text the byte 11.
syms() {
  local f=$1 d lines=()
  shift
  for d in "$@"; do lines+=("SYM 0 0x10 text $d"); done
  obj "$f" "IDENT" "PSECT 0x10 text" "${lines[@]}" "TEXT 0 text 11" END
}
# ctime OFFSET FILE: the time stamp at OFFSET of FILE in the C library's form.
ctime() { date -d @"$(od -An -tu4 -j "$1" -N4 "$2" | tr -d ' ')" '+%a %b %e %H:%M:%S %Y'; }

# a.obj defines _main and uses _helper; b.obj defines _helper, has the
# common _buf and uses _main; b2.obj is b.obj changed within the same
# sizes (so a replacement moves no byte of the rest); none.obj defines
# nothing.
obj a.obj IDENT "PSECT 0x10 text" "SYM 0 0x10 text _main" "SYM 0 0x16 - _helper" "TEXT 0 text 01" END
obj b.obj IDENT "PSECT 0x10 text" "SYM 0 0x10 text _helper" "SYM 0 0x12 - _buf" "SYM 0 0x16 - _main" "TEXT 0 text 02" END
obj b2.obj IDENT "PSECT 0x10 text" "SYM 0 0x10 text _hexper" "SYM 0 0x12 - _bug" "SYM 0 0x16 - _mbin" "TEXT 0 text 03" END
obj none.obj IDENT "PSECT 0x10 text" "SYM 0 0x16 - _main" "SYM 0 0x00 text _local" "TEXT 0 text 04" END
obj e.obj IDENT "PSECT 0x10 text" "TEXT 0 text 06" END
mkdir -p dir && obj dir/a.obj IDENT "PSECT 0x10 text" "SYM 0 0x10 text _dmain" "TEXT 0 text 05" END
obj bad.obj IDENT "RAW 30 00" END
obj rev.obj "IDENT 3 2 1 0 1 0" "SYM 0 0x10 text _rev" END
{
  echo IDENT
  for i in $(seq 0 30 8000); do
    line=SYM
    for k in $(seq "$i" $((i + 29))); do [ "$k" -le 8000 ] && line+=" 0 0x10 - _s$k"; done
    echo "$line"
  done
  echo END
} | "$bin/objwrite" - big.obj

# Intermediate code: f.parn defines _f at once, g1.parn has _g waiting for
# its initializer line, g2.parn gives that line, h.parn reaches its zero
# value through "->", one.parn is a header line alone.
hdr='Version 3.2 Mirabel Software Intermediate Code'
printf '%s\n[v _f `i 0 0 1 e\n[v _p `i 0 0 1 s\n' "$hdr" >f.parn
printf '%s\n[v _g `i 0 0 0 e\n' "$hdr" >g1.parn
printf '%s\n[v _g `i 0 0 0 e\n[i _x 1\n[i _g 5\n' "$hdr" >g2.parn
printf '%s\n[v _h `i 0 0 -> 0 `x e\n[i _h 0\n' "$hdr" >h.parn
printf '%s\n' "$hdr" >one.parn

# The unsafe library: module names that leave the working directory.
printf 'x\n' >payload
(cd "$tmp/w" && "$bin/libwrite" unsafe.lib "../x:payload:0:_u" "$tmp/abs:payload:0:_v" "ok.obj:payload:0:_w") ||
  fail "libwrite unsafe.lib"

B='                '  # 16 blanks
usage='Usage: archon [-w][-pwidth] key [subkeys symbol] file.lib [modules ...]'
keys='Keys: r(eplace), d(elete), (e)x(tract), m(odules), s(ymbols), (re)o(rder)'
many=$(seq 256 | tr '\n' ' ')

# t NAME STATUS STDOUT STDERR ARG...: one run of archon in the working
# directory; STDOUT and STDERR are printf %b texts (the whole output).
t() {
  local name=$1 want_st=$2 want_out want_err out err st
  want_out=$(printf '%b' "$3")
  want_err=$(printf '%b' "$4")
  shift 4
  out=$("$archon" "$@" 2>"$tmp/err" </dev/null)
  st=$?
  err=$(cat "$tmp/err")
  check "$name: status" "$want_st" "$st"
  check "$name: stdout" "$want_out" "$out"
  check "$name: stderr" "$want_err" "$err"
}
sum() { sha256sum "$1" | cut -d' ' -f1; }

# --- the keys ---------------------------------------------------------
t "r creates" 0 "" "" r new.lib a.obj b.obj
t "s two modules" 0 "a.obj\n$B""D _main\n$B""U _helper\nb.obj\n$B""D _helper\n$B""C _buf\n$B""U _main" "" s new.lib
cp new.lib new1.lib
sleep 1
cp b.obj b1.obj && cp b2.obj b.obj
t "r replaces in place" 0 "" "" r new.lib b.obj
# Only b.obj's time stamp (entry bytes 8-11), its symbol names and its
# body may differ: a.obj's entry is 34 bytes from offset 4, b.obj's entry
# starts at 38 with its symbols at 56, the bodies follow the 88-byte
# directory.
asz=$(stat -c %s a.obj) bsz=$(stat -c %s b.obj)
bad=$(cmp -l new1.lib new.lib | awk -v body=$((92 + asz)) -v end=$((92 + asz + bsz)) '{
  o = $1 - 1
  if (!((o >= 46 && o < 50) || (o >= 56 && o < 86) || (o >= body && o < end))) print o }' | head -3)
check "r replaces only b.obj's stamp, symbols and body" "" "$bad"
check "r keeps the size" "$(stat -c %s new1.lib)" "$(stat -c %s new.lib)"
cmp -l new1.lib new.lib | awk '$1 >= 47 && $1 <= 50' | grep -q . || fail "r: b.obj's time stamp unchanged"
t "s after r" 0 "b.obj\n$B""D _hexper\n$B""C _bug\n$B""U _mbin" "" s new.lib b.obj
cp b1.obj b.obj
before=$(sum new.lib)
t "d missing module" 5 "" "no such module: c.obj" d new.lib c.obj
check "d leaves the library" "$before" "$(sum new.lib)"
t "d quiet" 5 "" "" -q d new.lib c.obj
t "o puts b.obj first" 0 "" "" o new.lib b.obj
t "s after o" 0 "b.obj\n$B""D _hexper\n$B""C _bug\n$B""U _mbin\na.obj\n$B""D _main\n$B""U _helper" "" s new.lib
t "o ignores unknown names" 0 "" "" o new.lib nope.obj A.OBJ
t "m after o again" 0 "$(ctime 12 new.lib)\n$B""a.obj\n$(ctime 46 new.lib)\n$B""b.obj" "" m new.lib
t "R works like r" 0 "" "" R x.lib a.obj dir/a.obj
t "names in any case" 0 "a.obj\n$B""D _main\n$B""U _helper" "" s x.lib A.Obj
t "-i replaces by base name" 0 "" "" -i r x.lib dir/a.obj
t "s after -i" 0 "a.obj\n$B""D _dmain\ndir/a.obj\n$B""D _dmain" "" S x.lib
mkdir -p out && cp x.lib out/ && cd out || exit 1
t "x extracts every module" 0 "" "" x x.lib
cmp -s a.obj ../dir/a.obj && cmp -s dir/a.obj ../dir/a.obj || fail "x: extracted modules differ"
cd .. || exit 1
t "x no such module" 1 "" "no such module: q.obj" x x.lib q.obj
t "d deletes" 0 "" "" D x.lib DIR/A.OBJ
t "m after d" 0 "$(ctime 12 x.lib)\n$B""a.obj" "" m x.lib

# Key m: definers and users of _main; the time stamp once per change.
t "r m.lib" 0 "" "" r m.lib a.obj b.obj
when=$(ctime 12 m.lib)
t "md definers and users" 0 "$when\n$B""a.obj\n$B D\n$B""b.obj\n$B U" "" md _main m.lib
t "-u md definers only" 0 "$when\n$B""a.obj\n$B D" "" -u md _main m.lib
t "mu users only" 0 "$when\n$B""b.obj\n$B U" "" mu _main m.lib
t "md without the underscore" 0 "$when\n$B""b.obj\n$B D" "" -u md helper m.lib
t "m names" 0 "$when\n$B""b.obj" "" m m.lib B.OBJ

# Key s: (width - 32) / 36 columns; a module without symbols ends its line.
t "r none.obj warns" 0 "" "module none.obj defines no symbols (warning)" r s.lib b.obj none.obj
t "s one column" 0 "b.obj\n$B""D _helper\n$B""C _buf\n$B""U _main\nnone.obj\n$B""U _main" "" s s.lib
t "s two columns" 0 "b.obj\n$B""D _helper  C _buf\n$B""U _main  \nnone.obj\n$B""U _main  " "" -p104 s s.lib
t "r e.lib" 0 "" "module e.obj defines no symbols (warning)" r e.lib e.obj b.obj
t "s empty module" 0 "e.obj\n$B\nb.obj\n$B""D _helper  C _buf\n$B""U _main  " "" -p104 s e.lib
t "-w silences warnings" 0 "" "" -w r s.lib none.obj
t "-W3 from a driver silences them" 0 "" "" -W3 r s.lib none.obj
t "-q silences warnings" 0 "" "" -Qu r s.lib none.obj
t "r without an ending" 0 "" "library file names should have .lib, .lpp or .a extension: noext (warning)" -- r noext a.obj
t "--ver" 0 "$("$archon" --ver)" "" --VER
t "ignored long options" 0 "a.obj\n$B""D _dmain" "" --edf=x --emax=3 --msgdisable=1 --cmode=mrb s x.lib

# --- errors -----------------------------------------------------------
t "usage" 6 "" "$usage" r
t "usage for options only" 6 "" "$usage" -q new.lib
t "p without digits" 6 "" "$usage" -px s new.lib
t "unknown option letter" 6 "" "$usage" -z s new.lib
t "unknown key" 6 "" "$keys" k new.lib
t "empty key" 6 "" "$keys" "" new.lib
t "bad subkey" 6 "" "Subkeys: d(defined) u(ndefined)" mx _main new.lib
t "subkeys need a symbol" 6 "" "$usage" md _main
t "delete what" 6 "" "delete what ?" d new.lib
t "too many names" 6 "" "too many module names (at most 255)" d new.lib $many
t "missing library" 2 "" "Can't open missing.lib" d missing.lib a.obj
cp new.lib locked.lib && chmod 000 locked.lib
if ! cat locked.lib >/dev/null 2>&1; then
  t "r on an unreadable library" 2 "" "Can't open locked.lib" r locked.lib a.obj
  chmod 644 locked.lib
  check "r leaves an unreadable library" "$(sum new.lib)" "$(sum locked.lib)"
fi
chmod 644 locked.lib
t "missing module file" 2 "" "Can't open nofile.obj" r new.lib nofile.obj
head -c 40 new.lib >cut.lib
t "library cut in its directory" 6 "" "(300) unexpected end of file" s cut.lib
head -c 100 new.lib >short.lib
t "library cut in a body" 6 "" "Bad object code format: short.lib: unexpected end of file" s short.lib
before=$(sum new.lib)
t "unknown record type" 6 "" "Bad object code format: bad.obj: unknown record type: 30" r new.lib bad.obj
check "bad module leaves the library" "$before" "$(sum new.lib)"
t "too many symbols" 6 "" "Too many symbols in big.obj" r big.lib big.obj
t "ident orders differ" 6 "" "Bad object code format: rev.obj: ident records do not match" r id.lib a.obj rev.obj
[ -e big.lib ] || [ -e id.lib ] && fail "a failed r left a library"
t "unsafe names" 1 "" "unsafe module name: ../x\nunsafe module name: $tmp/abs" x unsafe.lib
[ -e "$tmp/x" ] || [ -e "$tmp/abs" ] && fail "x wrote outside the working directory"
check "x writes the safe module" "x" "$(cat ok.obj 2>/dev/null)"
ln -s "$tmp/victim" link.obj && printf 'v\n' >"$tmp/victim"
"$bin/libwrite" link.lib "link.obj:payload:0:_l" && t "x replaces a symbolic link" 0 "" "" x link.lib
check "x leaves the link's target" "v" "$(cat "$tmp/victim")"
[ -L link.obj ] && fail "x wrote through a symbolic link"

t "command file missing" 6 "" '(141) can'"'"'t open command file "nocmd": No such file or directory' @nocmd
printf 'm\nx.lib\n' >cmd
t "command file" 0 "$(ctime 12 x.lib)\n$B""a.obj" "" @cmd
check "words from stdin" "$B""a.obj" "$(printf 'm x.lib\n' | "$archon" | tail -n1)"
# A signal while archon waits for its words ends it with status 4.
mkfifo words.fifo
"$archon" <words.fifo >sig.out 2>&1 &
pid=$!
exec 3>words.fifo
# Blocked in its read (state S) only once the handler is in place.
for _ in $(seq 100); do
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = archon ] && [ "$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null)" = S ] && break
  sleep 0.05
done
kill -TERM "$pid"
wait "$pid"
check "terminate gives 4" "4" "$?"
exec 3>&-

# --- intermediate code ------------------------------------------------
t "r x.lpp" 0 "" "module one.parn defines no symbols (warning)" r x.lpp f.parn one.parn
fsz=$(stat -c %s f.parn)
body=$((4 + $(od -An -tu2 -j0 -N2 x.lpp | tr -d ' ')))
tail -c +$((body + 1)) x.lpp | head -c "$fsz" >stored
check "first line plain" "$hdr" "$(head -n1 stored)"
cmp -s stored f.parn && fail "f.parn stored unscrambled"
tail -c "$(stat -c %s one.parn)" x.lpp | cmp -s - one.parn || fail "a one-line module is not stored plain"
mkdir -p px && cd px || exit 1
t "x descrambles" 0 "" "" x ../x.lpp f.parn
check_file "x gives f.parn back" ../f.parn f.parn
t "-u x keeps the stored bytes" 0 "" "" -u x ../x.lpp f.parn
check_file "-u x gives the stored bytes" ../stored f.parn
cd .. || exit 1
t "r icode modules" 0 "" "module g1.parn defines no symbols (warning)" r g.lpp f.parn g1.parn g2.parn h.parn
when=$(ctime 12 g.lpp)
t "md finds [v e" 0 "$when\n$B""f.parn\n$B D" "" md _f g.lpp
t "a static is no symbol" 0 "" "" md _p g.lpp
t "a zero value once its [i follows" 0 "$when\n$B""g2.parn\n$B D" "" md _g g.lpp
t "a value after ->" 0 "$when\n$B""h.parn\n$B D" "" md _h g.lpp
t ".a with a .parn argument" 0 "" "" r x.a f.parn
tail -c "$fsz" x.a | cmp -s - stored || fail ".a with a .parn argument is not intermediate code"
mkdir -p pa && cd pa || exit 1
t ".a identified as intermediate code" 0 "" "" x ../x.a
check_file "x from an identified .a" ../f.parn f.parn
cd .. || exit 1

# --- a directory past 64 KiB ------------------------------------------
long=$(printf 'n%.0s' $(seq 236))
names1=() names2=()
for k in $(seq 1 300); do
  if [ "$k" = 250 ]; then
    obj "m$k.obj" IDENT "PSECT 0x10 text" "SYM 0 0x10 text _$long$(printf %03d "$k")" "SYM 0 0x10 text _sub" "TEXT 0 text 77" END
  else
    obj "m$k.obj" IDENT "PSECT 0x10 text" "SYM 0 0x10 text _$long$(printf %03d "$k")" "TEXT 0 text 66" END
  fi
  if [ "$k" -le 150 ]; then names1+=("m$k.obj"); else names2+=("m$k.obj"); fi
done
t "r big directory" 0 "" "" r wide.lib "${names1[@]}"
t "r big directory again" 0 "" "" r wide.lib "${names2[@]}"
bodies=$(cat m*.obj | wc -c) low=$(od -An -tu2 -j0 -N2 wide.lib | tr -d ' ')
check "the directory is past 64 KiB" "$(stat -c %s wide.lib)" "$((4 + 65536 + low + bodies))"
check "s lists all 300" "300" "$("$archon" s wide.lib | grep -c '^m[0-9]*\.obj$')"
if [ -x "$bin/linkra" ]; then
  obj main.obj IDENT "PSECT 0x10 text" "SYM 0 0x16 - _sub" "TEXT 0 text 00" "START 0 text" END
  "$bin/linkra" -C0 -Ptext=0 main.obj wide.lib >lk.out 2>&1
  check "linkra links _sub from the wide library" "0 0077" "$? $(xxd -p l.bin | tr -d '\n')" || cat lk.out
fi

# --- the driver -------------------------------------------------------
if [ -x "$bin/nyxc18" ] && [ -x "$bin/nyx18sim" ]; then
  mkdir -p "$tmp/d" && cd "$tmp/d" || exit 1
  printf 'int twice(int x) { return x + x; }\n' >lib1.c
  out=$(timeout 120 "$bin/nyxc18" --chip=NYX18ZQ01 --output=lpp lib1.c 2>&1)
  check "nyxc18 --output=lpp" "0" "$?" || echo "$out"
  "$archon" s lib1.lpp | grep -q "D _twice" || fail "lib1.lpp does not define _twice: $("$archon" s lib1.lpp 2>&1)"
  printf 'volatile unsigned char LATA @ 0xF63;\nint twice(int);\nvoid main(void) { LATA = twice(21); for (;;) ; }\n' >main.c
  out=$(timeout 120 "$bin/nyxc18" --chip=NYX18ZQ01 --output=intel main.c lib1.lpp 2>&1)
  check "nyxc18 links lib1.lpp" "0" "$?" || echo "$out"
  run=$("$bin/nyx18sim" -mcpu=NYX18ZQ01 --hex=main.hex --out=LATA --max-cycles=100000 2>&1 </dev/null)
  case $(head -n1 <<<"$run") in
    "LATA 0x2A"*) ;;
    *) fail "twice(21) from lib1.lpp: $run" ;;
  esac
fi

e2e_summary archon "librarian"
