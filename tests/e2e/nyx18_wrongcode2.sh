#!/usr/bin/env bash
# Programs the code generator once built without a message and ran to a
# wrong value: the room a reentrant callee with a pointer parameter keeps
# below its frame for its value (the pointer pushed narrower than before
# the pointer sizes settled), a pointer parameter aimed at string
# literals read at an offset (s[1], *(s + 1), *++s).  Each runs under both stack models,
# with the option sets listed, each image also after the assembler's
# optimizer; the values are those C gives.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup

# Each case: name (with "/MODEL" when it runs under that stack model only)
# | the code generator's option sets it runs with ("-" for none; without
# the global optimiser arrays of pointers and pointer arithmetic on a
# parameter are not generated, 712) | C text | simulator options | what the
# simulator printed (lines joined by "|").
cases=(
  "retroom|- -Og2|unsigned int g;\nunsigned int result, r2;\nunsigned char ca = 3, cb = 4;\nstatic unsigned long get(unsigned int *p) { return 0x11223344UL + *p; }\nstatic void t(void) {\n  unsigned int a = g;\n  unsigned long r = get(&g);\n  result = a + (r != 0x11223344UL);\n}\nstatic int p(unsigned char *q) { return *q + 1; }\nstatic void u(void) { int k = 100; r2 = p(&ca) + p(&cb) + k; }\nvoid main(void) { result = 0x5555; t(); u(); }|--dump=_result:2 --dump=_r2:2|_result = 00 00|_r2 = 6d 00"
  "romparam|-Og2|int result, r2, r3, r4;\nstatic int p(const char *s) { return s[1]; }\nstatic int q(const char *s) { return *(s + 1); }\nstatic int w(const char *s) { return *++s; }\nstatic int z(const char *s) { return *s; }\nvoid main(void) {\n  result = p(\":3\");\n  r2 = q(\":4\");\n  r3 = w(\":5\");\n  r4 = z(\"6\");\n}|--dump=_result:2 --dump=_r2:2 --dump=_r3:2 --dump=_r4:2|_result = 33 00|_r2 = 34 00|_r3 = 35 00|_r4 = 36 00"
)
# LATA is declared in the program itself, outside the RAM spaces: 1262.
c_quiet=1262
for model in compiled reentrant; do
  for c in "${cases[@]}"; do
    IFS='|' read -r name opts text sim want <<<"$c"
    [[ $name == */* && $name != */$model ]] && continue
    name=${name%/*}
    want=${c#*|*|*|*|}
    for opt in $opts; do
      [ "$opt" = - ] && opt=""
      # shellcheck disable=SC2086
      c_run NYX18ZQT1 "$name-$model$opt" "$text" "--stack=$model" ${opt:+"$opt"} --- $sim
      got=$(printf '%s\n' "$c_out" | grep -v '^stop ' | sed 's/ @[0-9]*$//' | paste -sd '|')
      # shellcheck disable=SC2053
      [[ "$st|$got" == 0\|$want ]] || check "$name ($model$opt)" "0|$want" "$st|$got"
    done
  done
done

e2e_summary nyx18_wrongcode2 "mended wrong-code programs"
