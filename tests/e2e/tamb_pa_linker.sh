#!/usr/bin/env bash
# tamb-pa in place of the linker (tamb-ld-stub stands in for it): the
# analysis command, the final command with the rewritten copies, the final
# link's output and status, a failing analysis link, and the command line's
# own texts.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/tamb_pa.bash"
e2e_scratch
cd "$tmp" || exit 1
obj three
obj other
mkdir bin keep
ar rc lib.a three.o 2>/dev/null || fail "ar"
export TAMB_LD_LOG=$tmp/ld.log TAMB_LD_KEEP=$tmp/keep TAMB_LD_XREF=$tmp/xref TAMB_LD_STDERR=$tmp/lderr

# section NAME: the arguments of the stub's NAME run (analysis or final) in
# the log, blank-separated, with the scratch directory as "@".
section() { awk -v s="== $1" '/^== / { on = ($0 == s); next } on' ld.log | tr '\n' ' ' | sed "s| \$||; s|$tmp|@|g"; }
# link XREF STDERR ARGS...: the table and the stub's stderr lines, then
# tamb-pa ARGS; $rc, out, err.
link() {
  printf '%b' "$1" >xref
  printf '%b' "$2" >lderr
  shift 2
  rm -f ld.log keep/*
  "$pa" "$@" >out 2>err
  rc=$?
}

# The analysis command: map options go, the reporting options come.
while IFS='|' read -r name args want; do
  link 'f1 three.o\n' '' -- "$ldstub" -o bin/prog three.o $args
  check "$name: status" 0 "$rc"
  check "$name: analysis command" "-o bin/prog $want" "$(section analysis)"
done <<'TABLE'
map files|-Map=x.map -Map y.map|three.o --cref --print-output-filename --no-demangle
gc sections|--gc-sections|three.o --gc-sections --cref --print-gc-sections --print-output-filename --no-demangle
plugin|-plugin p.so|three.o -plugin p.so --cref --print-output-filename -plugin-opt=-keep-output -plugin-opt=-print-claimed-input --no-demangle
map last|-Map|three.o --cref --print-output-filename --no-demangle
TABLE

# The final command.  Each case: the table, the stub's stderr lines, the
# arguments after the linker program, the final command after it.
while IFS='|' read -r name xref lderr args want; do
  link "$xref" "$lderr" -- "$ldstub" $args
  check "$name: status" 0 "$rc"
  got=$(section final | sed -E 's|bin/__pa_temp_[0-9_]+(out)?/|T/|g; s|^[^ ]*tamb-ld-stub ?||')
  check "$name: final command" "$want" "${got#$ldstub }"
done <<'TABLE'
replaced|f1 three.o\n||-o bin/prog three.o|-o bin/prog T/three.o
named twice|f1 three.o\n||-o bin/prog three.o -Map=m three.o|-o bin/prog T/three.o -Map=m T/three.o
archive member|f1 lib.a(three.o)\n||-o bin/prog lib.a|T/lib_a_three.o -o bin/prog lib.a
nothing outlined|g1 other.o\n||-o bin/prog other.o|-o bin/prog other.o
claimed input|f1 three.o\n|lto-plugin:claimed: lto.o\nlto-plugin:added: three.o\n|-o bin/prog lto.o three.o|T/three.o -o bin/prog T/three.o -plugin-opt=-nop
nothing outlined, claimed|g1 other.o\n|lto-plugin:claimed: other.o\n|-o bin/prog other.o|-o bin/prog other.o
TABLE

# The linked copy is the standalone result; without -k nothing stays.
link 'f1 three.o\n' '' -- "$ldstub" -o bin/prog three.o
mkdir alone && cp three.o alone/ && (cd alone && "$pa" -s -k three.o >/dev/null)
cmp -s keep/0_three.o alone/__pa_temp_0_*_out/three.o || fail "linked copy differs from the standalone result"
check "no keep: left over" "" "$(ls -d bin/__pa_temp_* 2>/dev/null)"

# With -k both runs' directories stay next to the output.
link 'f1 three.o\n' '' -k -- "$ldstub" -o bin/prog three.o
check "keep: directories" "2" "$(ls -d bin/__pa_temp_[01]_*_out | wc -l)"
rm -rf bin/__pa_temp_*

# -v after the linker program echoes the final command; tamb-pa's own -v does not.
link 'f1 three.o\n' '' -- "$ldstub" -o bin/prog -v three.o
grep -q "tamb-ld-stub -o bin/prog -v bin/__pa_temp_[0-9]*/three.o $" out || { fail "echo: the final command"; cat out; }
link 'f1 three.o\n' '' -v -- "$ldstub" -o bin/prog three.o
grep -q "tamb-ld-stub -o" out && fail "echo: tamb-pa's -v echoes"

# The final link's output and status come back.
TAMB_LD_FINAL_OUT=linked TAMB_LD_FINAL_ERR=warned TAMB_LD_FINAL_STATUS=4 link 'f1 three.o\n' '' -- "$ldstub" -o bin/prog three.o
check "final: status" 4 "$rc"
check "final: stdout" "linked" "$(cat out)"
check "final: stderr" "warned" "$(cat err)"

# A failing final link of short calls is named as such (2280), after the
# linker's own text; other failing links, and short calls that link, are not.
while IFS='|' read -r name opt status want; do
  TAMB_LD_FINAL_ERR='prog: relocation truncated to fit: R_TAMB_13_PCREL' TAMB_LD_FINAL_STATUS=$status \
    link 'f1 three.o\n' '' ${opt:+-a "$opt"} -- "$ldstub" -o bin/prog three.o
  check "$name: status" "$status" "$rc"
  check "$name: linker text first" "prog: relocation truncated to fit: R_TAMB_13_PCREL" "$(head -1 err)"
  check "$name: messages" "$want" "$(msgnums err)"
  [ -z "$want" ] || grep -q -- '-a shortcall' err || fail "$name: the option is not named"
done <<'TABLE'
short calls, link fails|shortcall|1|2280
short calls, link succeeds|shortcall|0|
long calls, link fails||1|
cost model only, link fails|callcost-shortcall|1|
TABLE

# A linked output that still holds outlined sections as sections of their
# own (its link script names them nowhere) draws 2790; an output without
# them, one that is no ELF file, no output and a failed link do not.  The
# stub's output is a copy of the first object of its command.
while IFS='|' read -r name output objs status want; do
  rm -f bin/prog
  [ "$output" = text ] && echo "not an object" >bin/prog
  TAMB_LD_FINAL_IMAGE=$([ "$output" = copy ] && echo 1) TAMB_LD_FINAL_STATUS=$status \
    link 'f1 three.o\n' '' -- "$ldstub" -o bin/prog $objs
  check "$name: status" "$status" "$rc"
  check "$name: messages" "$want" "$(msgnums err)"
done <<'TABLE'
outlined sections left over|copy|three.o|0|2790
none left over|copy|other.o three.o|0|
output not an object|text|three.o|0|
no output|none|three.o|0|
link fails|copy|three.o|1|
TABLE
TAMB_LD_FINAL_IMAGE=1 link 'f1 three.o\n' '' -- "$ldstub" -o bin/prog three.o
check "2790: text" "tamb-pa: (2790) warning: the linked output holds 1 outlined section(s) outside .text (the first \
.__pa__0_0): the link script names no .__pa__ section; add *(.__pa__*) to its .text output section" "$(cat err)"

# A failing analysis link: its stderr and status, and no directory.
TAMB_LD_ANALYSIS_STATUS=3 link 'f1 three.o\n' 'ld: cannot find -lfoo\n' -- "$ldstub" -o bin/prog three.o
check "analysis fails: status" 3 "$rc"
check "analysis fails: stderr" "ld: cannot find -lfoo" "$(cat err)"
check "analysis fails: stdout" "" "$(cat out)"
check "analysis fails: directory" "" "$(ls -d bin/__pa_temp_* 2>/dev/null)"
check "analysis fails: no final link" "" "$(section final)"

# The command line's own texts.
"$pa" --version >out 2>&1
check "version: status" 0 "$?"
check "version: first line" "Corvane Zel Procedural Abstraction Tool: tamb-pa (v1.0.364)" "$(head -1 out)"
check "version: lines" "4" "$(wc -l <out)"
# The help names the link-script line of the outlined sections and the
# reach of short calls.
"$pa" --help >out 2>&1
check "help: status" 0 "$?"
grep -qF '.text : { ... *(.text) *(.text.*) *(.__pa__*) ... }' out || fail "help: the link-script line"
tr -s ' \n' ' ' <out | grep -q "not range-checked, so the final link of a program over 8 KB may fail" ||
  fail "help: the short-call range"
"$pa" -- /bin/true a.o >out 2>&1
check "not a GNU ld: status" 1 "$?"
check "not a GNU ld: text" "Argument error: Invalid linker command line Argument: /bin/true" "$(cat out)"
"$pa" -n 0 -s other.o >out 2>&1
check "-n 0" "Invalid value for PA_MAX_RUN; setting it to the default value (1)" "$(cat out)"
PA_RUN=2 "$pa" -s other.o >out 2>&1
check "PA_RUN=2" "Invalid value for PA_RUN; setting it to the default value (0)" "$(cat out)"
PA_RUN=1 "$pa" -s other.o >out 2>&1
check "PA_RUN=1" "" "$(cat out)"

e2e_summary tamb_pa_linker "tamb-pa linker mode"
