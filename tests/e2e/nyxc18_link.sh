#!/usr/bin/env bash
# nyxc18 link and outputs: an assembly-only build without a start-up module
# links once with the real linkra, romgen and mergix (passrec stands in for
# the assembler and hands over a fixture object), and the output options
# reach the image passes.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/drvtree.bash"
e2e_scratch
drvtree "$tmp/tree" asnyx18 || exit 1
# The object of: psect text,class=CODE,reloc=2 / start: movlw 5 / end start
printf 'IDENT\nPSECT 0x10 text\nTEXT 0 text 05 0E\nSTART 0 text\nEND\n' | "$ORVIK_STAGE/nyx/bin/objwrite" - "$tmp/fix.obj" || exit 1
mkdir -p "$tmp/w" && printf 'psect text,class=CODE,reloc=2\nstart: movlw 5\nend start\n' >"$tmp/w/t.as"
export PASSREC_LOG="$tmp/log" PASSREC_FIXTURE_asnyx18="$tmp/fix.obj"
rt="--runtime=-clear,-init,-clib,+no_startup,-cinc,-clink,-cmacros"

# run ARGS...: a verbose build of t.as in $tmp/w; output in $out, status in $st.
run() {
  rm -f "$tmp"/w/t.{hex,sym,qdb,hxl,obj,bin}
  out=$(cd "$tmp/w" && "$drvtree_nyxc18" --chip=NYX18ZQT1 "$rt" -V "$@" t.as 2>&1)
  st=$?
}
# words TOOL [N]: the arguments of the Nth (default first) run of TOOL, one a line.
words() {
  grep "/nyx/bin/$1 @" <<<"$out" | sed -n "${2:-1}p" | sed -E 's/^[^[]*\[ (.*) \]$/\1/' | tr ' ' '\n'
}
# has TOOL WORD [N]: whether that run of TOOL got exactly WORD.
has() { words "$1" "${3:-1}" | grep -qxF -- "$2"; }

run --output=intel
check "status" "0" "$st"
check "t.hex" $':02000000050EEB\n:00000001FF' "$(cat "$tmp/w/t.hex" 2>/dev/null)"
srec_info "$tmp/w/t.hex" -Intel >/dev/null 2>&1 || fail "srec_info rejects t.hex"
check "files left" "t.as t.hex t.hxl t.qdb t.sym" "$(cd "$tmp/w" && echo *)"
check "pass order" $'asnyx18\nlinkra\nromgen\nmergix' "$(grep -oE '/nyx/bin/[a-z0-9]+ @' <<<"$out" | sed -E 's|/nyx/bin/||; s| @||')"
for w in -cn "-h+t.sym" "--qdb=t.qdb" -z -QNYX18ZQT1 '-ver=ORVIK^Compiler#PRO##V2.31' -ACODE=00h-0FFFFh \
  -ACONFIG=0300000h-030000Dh -AIDLOC=0200000h-0200007h; do
  has linkra "$w" || fail "linkra lacks $w"
done
check "linkra ends with the object" "t.obj" "$(words linkra | tail -n 1)"
for w in -i -16,1; do has romgen "$w" || fail "romgen lacks $w"; done
for w in "-Ot.hex" "-logfile=t.hxl" -addressing=1 -break=300000; do has mergix "$w" || fail "mergix lacks $w"; done
words mergix | grep -q '^-fill' && fail "a fill without --fill"

# Each case: options, a bar, the tool (and run number) and the word it must get.
cases=(
  "--fill=0xFF|mergix 1|-fill=0xFF@0x0:0xFFFF"
  "--fill=0xFF --output=intel,bin|romgen 2|-b"
  "--fill=0xFF --output=intel,bin|romgen 2|-F0FFh"
  "--checksum=0-FF@100,width=2,algorithm=5,polynomial=1021,offset=FFFF|mergix 1|-ck=0-FF@100+FFFFw2g5p1021r0s0.1"
  "--checksum=0-FF@100,width=2,algorithm=5,polynomial=1021,offset=FFFF|mergix 1|-fill=0xFFFF@0x0:0xFF"
  "--checksum=0-FF@100,width=2,algorithm=5,polynomial=1021,offset=FFFF|linkra 1|-ACODE=00h-0FFh,0102h-0FFFFh"
  "--serial=1234@7F00|mergix 1|-serial=1234@7F00"
  "--output=inhx032|romgen 2|-i"
  "--output=inhx032|mergix 2|-format=INHX032"
)
for c in "${cases[@]}"; do
  IFS='|' read -r opts tool word <<<"$c"
  # shellcheck disable=SC2086
  run $opts
  read -r name n <<<"$tool"
  [ "$st" = 0 ] || fail "$opts: status $st: $out"
  has "$name" "$word" "$n" || fail "$opts: $name run $n lacks $word"
done

run --fill=off
words mergix | grep -q '^-fill' && fail "--fill=off passes a fill"
run --output=inhx032
check "inhx032 first record" ":020000040000FA" "$(head -n 1 "$tmp/w/t.hex" | tr -d '\r')"
check "inhx032 mergix runs" "2" "$(grep -c '/nyx/bin/mergix @' <<<"$out")"

# The default runtime: the prelink runs with its own options after the
# start-up module is written and assembled (kept as t.startup.as, after the
# program).  passrec cannot assemble the module, so the prelink fails on
# its missing psects, and the failed build takes the module's files with
# it: the assembler's stand-in keeps a copy of the module it was given.
asm=$tmp/tree/nyx/bin/asnyx18
mv "$asm" "$asm.rec"
cat >"$asm" <<WRAP
#!/usr/bin/env bash
src=\$(tail -n 1 "\${1#@}")
case \$src in *startup.as) cp "\$src" "$tmp/startup.copy" ;; esac
exec -a asnyx18 "$asm.rec" "\$@"
WRAP
chmod +x "$asm"
rm -f "$tmp/w/"*startup.*
out=$(cd "$tmp/w" && "$drvtree_nyxc18" --chip=NYX18ZQT1 --output=intel -V t.as 2>&1)
check "failed prelink leaves" "" "$(cd "$tmp/w" && ls -- *startup* 2>/dev/null)"
for w in -w9 --disl=596:off --norlf; do has linkra "$w" || fail "prelink lacks $w"; done
# The objects are named below the object directory as the user named it
# (here the current directory).
su_at=$(words linkra | grep -n -xE -- '(\./)?t\.startup\.obj' | cut -d: -f1)
[ -n "$su_at" ] || fail "prelink lacks the start-up object"
[ "${su_at:-0}" -lt "$(words linkra | grep -n -xF -- "t.obj" | cut -d: -f1)" ] ||
  fail "the start-up object does not come before the user's"
su=$(cat "$tmp/startup.copy" 2>/dev/null)
for part in $'\tprocessor\tNYX18ZQT1\n' "/nyx/include/proc/nyx18zqt1.cgen.inc\"" $'\tpsect\tconst,class=CONST,delta=1,reloc=2,noexec\n' \
  $'\tpsect\treset_vec\nreset_vec:\n' $'\nstart:\n' $'\tgoto start_initialization\t;jump to C runtime clear & initialization\n' \
  $'\t; Auto-generated runtime startup code for prelink stage.\n' $'\n\tend\tstart'; do
  [[ "$su" == *"$part"* ]] || fail "startup.as lacks: $part"
done

# A library module that the user's object references is extracted with
# archon o (passrec stands in for archon) and the library follows the objects.
ref='RAW 3 00 00 F0 13 6B 00 20 5F 79 00 00 00'
printf 'IDENT\nPSECT 0x10 text\n%s\nEND\n' "$ref" | "$ORVIK_STAGE/nyx/bin/objwrite" - "$tmp/w/u.obj"
printf 'IDENT\nPSECT 0x10 text\nSYM 0 0x10 text _y\nEND\n' | "$ORVIK_STAGE/nyx/bin/objwrite" - "$tmp/l1.obj"
size=$(stat -c %s "$tmp/l1.obj")
sizebytes=$(printf '\\x%02x\\x%02x\\x00\\x00' $((size & 255)) $((size >> 8)))
# Header (directory bytes, one module), then the entry: no symbols, the size, the name.
{ printf '\x0e\x00\x01\x00\x00\x00\x00\x00'; printf "$sizebytes"; printf '\x00\x00\x00\x00l1.obj\x00'
  cat "$tmp/l1.obj"; } >"$tmp/w/m.lib"
: >"$tmp/log"
(cd "$tmp/w" && "$drvtree_nyxc18" --chip=NYX18ZQT1 "$rt" -Q u.obj m.lib >/dev/null 2>&1)
check "archon o" "o m.lib l1.obj" "$(sed -n '/^== archon/,/^==/p' "$tmp/log" | grep -v '^==' | sed -n '2,$p' | tr '\n' ' ' | sed 's/ $//')"

# A record type past 23 ends the driver's own reading of the objects (fatal
# 380, before any linker runs).
printf 'IDENT\nRAW 24 00\nEND\n' | "$ORVIK_STAGE/nyx/bin/objwrite" - "$tmp/w/bad.obj"
out=$(cd "$tmp/w" && "$drvtree_nyxc18" --chip=NYX18ZQT1 "$rt" -Q bad.obj 2>&1)
[[ "$out" == "(380) unknown record type (24)"* ]] || fail "type 24: $out"

# User linker options: an empty value is dropped, a -ver replaces the driver's.
run -L-pfoo= -L-ver=MINE -L-Nx
has linkra -ver=MINE || fail "user -ver missing"
has linkra -Nx || fail "user -Nx missing"
words linkra | grep -q -- '-pfoo=' && fail "empty -pfoo= kept"
words linkra | grep -q -- '-ver=ORVIK' && fail "driver -ver kept beside the user's"

# Libraries of -L: a name gets the runtime prefix on its file part and the
# extension by style, from the library directory; a name that ends in a
# library extension names the user's own file as given.
run -Lmine.lib -Lsub/foo -Lbar
has linkra mine.lib || fail "-Lmine.lib not as given: $(words linkra | tail -n 4)"
words linkra | grep -qE '/nyx/lib/(c90/|c99/)?sub/nyx8[0246]l-foo\.lib$' || fail "-Lsub/foo: $(words linkra | tail -n 4)"
words linkra | grep -qE '/nyx/lib/(c90/|c99/)?nyx8[0246]l-bar\.lib$' || fail "-Lbar: $(words linkra | tail -n 4)"

e2e_summary "nyxc18 link" "nyxc18 link"
