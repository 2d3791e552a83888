#!/usr/bin/env bash
# linkra's call graph: function areas laid out so that functions live at
# the same time never overlap (shown by the words that hold the area
# symbols), the printed forms in the map with the depth estimate and the
# depth limit, the graph's messages (471, 472, 474, 520), -K, the -R
# output, a deep ladder of shared callees and many signatures.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/linkra.bash"
e2e_scratch
cd "$tmp" || exit 1
objrecords="$ORVIK_STAGE/nyx/bin/objrecords"

xpsect() { rec 8 "$(w32 0) $(w16 "$3") 0000 00 01 00 00 $(s "$1") $(s "$2") $(s '')"; }
fnconf() { rec 13 "$(s rbss) $(s L_) $(s A_) ${1:-}"; }
# FNINFO entries.
ecall() { printf '01%s%s' "$(s "$1")" "$(s "$2")"; }
esize() { printf '05%s%s%s' "$(s "$1")" "$(w32 "$2")" "$(w32 "$3")"; }
eroot() { printf '06%s' "$(s "$1")"; }
eaddr() { printf '04%s' "$(s "$1")"; }
fninfo() { rec 12 "$*"; }
glob() { local n; for n in "$@"; do printf '%s' "$(sym 0 0x16 '' "$n")"; done; }
# words SYMS...: an "addrs" psect of one relocated word per symbol.
words() {
  local n off=0 data="" rel=""
  for n in "$@"; do data+=0000; rel+="$(w16 $off) 22 $(s "$n") "; off=$((off + 2)); done
  printf '%s' "$(text 0 addrs "$data") $(rec 3 "$rel")"
}
# cgobj FILE FNINFO-ENTRIES WORDS...: _main, _f, _g, _h in text, the
# area symbols undefined, FNCONF (unless $noconf), the entries, $extra
# and the words; $conf adds to the FNCONF body.
cgobj() {
  local f=$1 entries=$2
  shift 2
  obj "$f" "$(ident) $(psect 0x10 text) $(xpsect text CODE 2) $(psect 0x10 addrs) $(xpsect addrs CODE 0) \
    $(sym 0 0x10 text _main) $(sym 6 0x10 text _f) $(sym 8 0x10 text _g) $(sym 8 0x10 text _h) $(sym 8 0x10 text _isr) \
    $(glob "$@") $([ -z "${noconf:-}" ] && fnconf "${conf:-}") \
    $(fninfo "$entries") ${extra:-} $(text 0 text 02d802d8120012001200) $(words "$@") $(start 0 text) $(end_)"
}
main3="$(eroot _main) $(esize _main 2 0) $(esize _f 3 1) $(esize _g 4 0) $(ecall _main _f) $(ecall _main _g)"

# The two callees of _main overlap above _main's area.
cgobj cg.obj "$main3" L_main A_f L_f L_g
link -C0 -Ml.map -Ptext=0,addrs,rbss=100h -Ol.bin cg.obj
check "image" "0 |02d802d8120012001200000102010301020"1 "$st $msgs|$(hexof l.bin)"
cat >want.map <<'EOF'
Call graph: (short form)

*_main size 0,2 offset 0
*    _f size 1,3 offset 2
*    _g size 0,4 offset 2

Estimated maximum call depth: 1
EOF
# The map's call-graph section, from its heading to the depth line.
cgsection() { sed -n '/^Call graph/,/^Estimated maximum call depth/p' "$1"; }
cgsection l.map >got.map
check_file "short form" want.map got.map

# Each case: FNINFO entries | options | the words' symbols | their words
# (none after an error: no output) | messages | further records (aligned
# argument areas of _f and _g; the areas after the data psect's own
# contents, rounded to its boundary).
cases=(
  "$main3 $(eroot _isr) $(esize _isr 1 0) $(ecall _isr _f)|-Cn|L_main A_f L_f L_g L_isr||472 472"
  "$main3 $(esize _h 5 0)|-W-9 -Cn|L_main A_f L_f L_g L_h|0001020103010201 0001|520"
  "$main3|-K -Cn|L_main A_f L_f L_g|0001020103010601|"
  "$(esize _main 2 0)|-W-9 -Cn|L_main|0001|520"
  "$main3 09$(s _g)$(s _isr)|-Cn|L_main L_g||473"
  "$(eroot _main) $(esize _main 2 0) $(esize _f 3 1) $(esize _h 1 0) $(esize _g 4 0) $(ecall _main _f) $(ecall _main _h) $(ecall _h _g)|-Cn|L_main A_f L_f A_g|0001030104010301||$(rec 22 "$(w16 1) $(s _f) $(s _g)")"
  "$main3|-Cn|L_main A_f|04010601||$(psect 0x10 rbss) $(xpsect rbss '' 2) $(text 0 rbss 000000)"
)
for c in "${cases[@]}"; do
  IFS='|' read -r entries opts syms want_words want_msgs extra <<<"$c"
  # shellcheck disable=SC2086
  extra=$extra cgobj c.obj "$entries" $syms
  # shellcheck disable=SC2086
  rm -f l.bin
  link $opts -C0 -Ptext=0,addrs,rbss=100h -Ol.bin c.obj
  got=$([ -e l.bin ] && hexof l.bin)
  want_words=${want_words// /}
  check "$opts ${want_msgs:-areas}" "$want_words|$want_msgs" "${got:20:${#want_words}}|$msgs"
done
unset extra

# 471 shows the cycle; 472 names the two roots.
cgobj c.obj "$main3 $(ecall _f _g) $(ecall _g _f)" L_main
link -C0 -Ptext=0,addrs,rbss=100h -Ol.bin c.obj
check "471" "1 471|1" "$st $msgs|$(grep -cxF $'\tARG(_f) -> _g -> ARG(_g) -> _f -> ' err)"
cgobj c.obj "$main3 $(eroot _isr) $(ecall _isr _g) $(esize _isr 1 0)" L_main
link -C0 -Ptext=0,addrs,rbss=100h -Ol.bin c.obj
grep -qF '(472) non-reentrant function "_g" appears in multiple call graphs: rooted at "_isr" and "_main"' err ||
  fail "472 text: $(cat err)"

# Entries naming unknown functions.
for c in "468|$(ecall _main _nosuch)" "466|03$(s _nosuch)$(w16 1)" "467|$(eaddr _nosuch)" "470|$(esize _nosuch 1 1)" \
         "469|$(eroot _nosuch)" "465|09$(s _nosuch)$(s _main)"; do
  cgobj c.obj "$main3 ${c#*|}" L_main
  link -Cn -C0 -Ptext=0,addrs,rbss=100h -Ol.bin c.obj
  check "unknown function (${c%%|*})" "1 ${c%%|*}" "$st $msgs"
done

# An unknown entry kind ends the link; differing FNCONF records are an
# error.
cgobj c.obj "$main3 0a" L_main
link -C0 -Ptext=0,addrs,rbss=100h -Ol.bin c.obj
check "375" "1 375" "$st $msgs"
obj c2.obj "$(ident) $(rec 13 "$(s other) $(s L_) $(s A_)") $(end_)"
cgobj c.obj "$main3" L_main
link -C0 -Ptext=0,addrs,rbss=100h -Ol.bin c.obj c2.obj
check "475" "1 475" "$st $msgs"

# Without FNCONF nothing is allocated.
noconf=1 cgobj c.obj "$main3" L_main
link -C0 -Ptext=0,addrs -Ol.bin c.obj
check "no FNCONF" "474 499" "$(echo "$msgs" | tr ' ' '\n' | sort -u | tr '\n' ' ' | sed 's/ $//')"

# A depth limit of 1: the third level is over it; the fully expanded and
# critical-paths forms.
conf=$(w16 1) cgobj c.obj "$main3 $(ecall _f _h) $(esize _h 1 0)" L_main
link -C0 -Ml.map -Ptext=0,addrs,rbss=100h -Ol.bin c.obj
check "OVERDEEP" "521|1" "$msgs|$(grep -c '^\*        _h size 0,1 offset 6 \*\*\* OVERDEEP \*\*\*$' l.map)"
link -C0 -Cc -Ml.map -Ptext=0,addrs,rbss=100h -Ol.bin c.obj
check "critical paths" "Call graph (critical paths only):|3" "$(cgsection l.map | head -1)|$(grep -c '^\*' l.map)"

# -R writes the graph as records: FNCONF, then sizes, calls and the root.
cgobj c.obj "$main3" L_main
link -R -Ol.obj c.obj
got=$("$objrecords" l.obj | sed -n 's/^\(FNCONF\|FNINFO\) [0-9]* //p' | tr '\n' ' ')
want="$(s rbss)$(s L_)$(s A_) "
check "-R records" "0 |$want" "$st $msgs|${got%% *} "
for e in "$(esize _main 2 0)" "$(esize _f 3 1)" "$(ecall _main _f)" "$(ecall _main _g)" "$(eroot _main)"; do
  case $got in *"$e"*) ;; *) fail "-R: entry $e missing from $got" ;; esac
done

# bigobj KIND FILE: the ladder or the signature fixture, written by a
# short program (thousands of records).
bigobj() {
  python3 - "$1" "$2" <<'PY'
import struct, sys
kind, path = sys.argv[1], sys.argv[2]
def rec(t, b): return struct.pack("<HB", len(b), t) + b
def z(n): return n.encode() + b"\0"
def sym(v, f, p, n): return struct.pack("<IH", v, f) + z(p) + z(n)
def size(f, a, b): return b"\5" + z(f) + struct.pack("<II", a, b)
def call(a, b): return b"\1" + z(a) + z(b)
out = rec(7, b"\0\1\2\3\0\1" + z("X") + b"\3\13") + rec(2, struct.pack("<H", 0x10) + z("text"))
out += rec(2, struct.pack("<H", 0x10) + z("addrs")) + rec(13, z("rbss") + z("L_") + z("A_"))
if kind == "ladder":
    names = ["_lm"] + ["_l%d" % i for i in range(60)]
    for n in names: out += rec(4, sym(0, 0x10, "text", n))
    out += rec(4, sym(0, 0x16, "", "L_l58") + sym(0, 0x16, "", "A_l59"))
    out += rec(12, b"\6" + z("_lm") + call("_lm", "_l0") + call("_lm", "_l1"))
    for l in range(30):
        e = size("_l%d" % (2 * l), 2, 1) + size("_l%d" % (2 * l + 1), 2, 1)
        if l < 29:
            for a in (0, 1):
                for b in (0, 1): e += call("_l%d" % (2 * l + a), "_l%d" % (2 * l + 2 + b))
        out += rec(12, e)
    out += rec(1, struct.pack("<I", 0) + z("text") + b"\0\0")
    out += rec(1, struct.pack("<I", 0) + z("addrs") + b"\0" * 4)
    out += rec(3, struct.pack("<HB", 0, 0x22) + z("L_l58") + struct.pack("<HB", 2, 0x22) + z("A_l59"))
else:
    for i in range(300):
        out += rec(4, sym(0, 0x10, "text", "_s%d" % i)) + rec(11, struct.pack("<H", i * 7 + 1) + z("_s%d" % i))
    for i in range(0, 300, 40):
        out += rec(12, b"".join(b"\4" + z("_s%d" % j) for j in range(i, min(i + 40, 300))))
    out += rec(12, size("_s0", 1, 0) + b"\6" + z("_s0"))
    out += rec(1, struct.pack("<I", 0) + z("text") + b"\0\0")
out += rec(5, struct.pack("<I", 0) + z("text")) + rec(6, b"\0\0")
open(path, "wb").write(out)
PY
}

# The ladder: _lm calls both functions of the first of 30 levels, and
# each function calls both functions of the next level.  The last level's
# areas lie 29 levels of 3 bytes up: arguments at 0x57, autos at 0x58.
# A walk that descended every path (2^30 of them) would never end: the
# time limit only keeps such a fault from hanging the test.
bigobj ladder lad.obj
timeout 60 "$linkra" -C0 -Ptext=0,addrs,rbss=100h -Ol.bin lad.obj >out 2>err
st=$?
msgs=$(msgnums err)
check "ladder" "0 |000058015701" "$st $msgs|$(hexof l.bin)"

# Any number of signatures: 300 functions whose addresses are taken, each
# with its own signature.
bigobj signatures sig.obj
timeout 20 "$linkra" -C0 -Ptext=0,rbss=100h -Ol.bin sig.obj >out 2>err
check "300 signatures" "0" "$?"

e2e_summary linkra_cgraph "call graph"
