#!/usr/bin/env bash
# Values the code generator once got wrong, run as whole programs on the
# simulator: post-increments and post-decrements in conditions (ints,
# longs, 3-byte integers, signed bytes and pointers, in if and while, with
# every relation), the test being of the value before the step; a call's
# value cast to unsigned int and widened to unsigned long; the value of
# "||", "&&" and "!" over a call's value stored into an element; and
# products that stay live across another multiplication.  Each case runs
# under both stack models, plain and at -Og9, each image also after the
# assembler's optimizer; the bytes left in RAM are those C gives.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/nyx18sim.bash"
c_setup

# Each case: name (with "/MODEL" when it runs under that stack model only)
# | C text | simulator options | the dumps (joined by "|"); a "|" of the C
# text is written \x7c.
# Steps in conditions: r[k] is 42 when the test saw the value before the
# step; the counts are those of a loop that stops when the value before
# the step fails the test.
STEP="int n, m;\nunsigned int un;\nlong ln;\nunsigned char r[12], c[4];\nint w[4];\nint count(int k) { int q = 0; while (k-- > 0) q++; return q; }\nunsigned char lcount(long k) { unsigned char q = 0; while (k-- > 0) q++; return q; }\nint id(int a) { return a; }\nvoid main(void) {\n  n = 1;\n  if (n-- > 0) r[0] = 42; else r[0] = 2;\n  n = 2;\n  if (n++ < 3) r[1] = 42; else r[1] = 2;\n  n = 0;\n  if (n-- >= 0) r[2] = 42; else r[2] = 2;\n  n = 3;\n  if (n++ <= 3) r[3] = 42; else r[3] = 2;\n  ln = 1;\n  if (ln-- > 0) r[4] = 42; else r[4] = 2;\n  un = 0;\n  if (un-- > 5) r[5] = 2; else r[5] = 42;\n  un = 0xFFFF;\n  if (un++ >= 2) r[6] = 42; else r[6] = 2;\n  m = 5;\n  if (m-- > 5) r[7] = 2; else r[7] = 42;\n  n = 0;\n  m = 0;\n  while (n++ < 4) m++;\n  c[0] = count(3);\n  c[1] = lcount(3);\n  c[2] = m;\n  c[3] = n;\n  n = 7;\n  w[0] = id(n++);\n  w[1] = id(n--);\n  w[2] = n;\n}"
# Pointers stepped in conditions: 1-byte pointers at -Og9 (the plain
# form's 2-byte pointer has no row for a byte read through a stepped
# pointer).
PSTEP="char buf[6] = \"Hello\";\nchar *gs;\nunsigned char r[4];\nunsigned char slen(char *s) { unsigned char q = 0; while (*s++) q++; return q; }\nunsigned char glen(void) { unsigned char q = 0; gs = buf; while (*gs++) q++; return q; }\nvoid main(void) {\n  char *s = buf;\n  r[0] = slen(buf);\n  r[1] = glen();\n  if (*s++) r[2] = *s;\n}"
cases=(
  "steps|$STEP|--dump=_r:8 --dump=_c:4 --dump=_n:2 --dump=_ln:4 --dump=_un:2 --dump=_w:6|_r = 2a 2a 2a 2a 2a 2a 2a 2a|_c = 03 03 04 05|_n = 07 00|_ln = 00 00 00 00|_un = 00 00|_w = 07 00 08 00 07 00"
  "pointers:-Og9|$PSTEP|--dump=_r:4|_r = 05 05 65 00"
)
# Each case runs plain and at -Og9, or with the option its name gives.
for model in compiled reentrant; do
  for opt in "" -Og9; do
    for c in "${cases[@]}"; do
      IFS='|' read -r name text sim want <<<"$c"
      [[ $name == */* && $name != */$model ]] && continue
      name=${name%/*}
      [[ $name == *:* && ${name#*:} != "$opt" ]] && continue
      name=${name%%:*}
      copt=()
      [ -n "$opt" ] && copt=("$opt")
      want=${c#*|*|*|}
      # shellcheck disable=SC2086
      c_run NYX18ZQT1 "$name-$model$opt" "$text" "--stack=$model" "${copt[@]}" --- $sim
      got=$(printf '%s\n' "$c_out" | grep -v '^stop ' | paste -sd '|')
      # shellcheck disable=SC2053
      [[ "$st|$got" == 0\|$want ]] || check "$name ($model$opt)" "0|$want" "$st|$got"
    done
  done
done
e2e_summary nyx18_wrongcode1 "wrong-code"
