#!/usr/bin/env bash
# #if evaluation in preq: precedence and grouping, signed and unsigned
# 64-bit arithmetic, defined, character constants, sizeof with the -S
# tables, short-circuit quiet evaluation, and each error of the evaluator
# with its number (the condition then counts as true).
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/preq.bash"
e2e_scratch

# Each case: the expected truth (1 or 0), a bar, the expression.
cases=(
  '1|1 | 2 ^ 3 == 1'
  '1|(6 & 3 ^ 1) == 3'
  '1|~0'
  '1|~0 == -1'
  '1|0x100000000'
  '0|-1 < 0u'
  '1|-1 < 0'
  '0|1 ? 0 : 1 ? 1 : 1'
  '1|(1 ? 0 : 1 ? 1 : 1) == 0'
  '1|1 ? 2 ? 3 : 4 : 5'
  '1|(0 ? 1 : 2 ? 3 : 4) == 3'
  "1|'ab' == 0x6162"
  "1|'\\n' == 10 && '\\x41' == 65 && '\\101' == 65 && '' == 0"
  '0|UNDEFINED'
  '1|defined DEF || defined(NOPE)'
  '0|defined(NOPE)'
  '1|NOPE == 0 && TWO == 2'
  '1|FN(3) == 3'
  '1|0xFFFFFFFFFFFFFFFF == -1'
  '1|0x7FFFFFFFFFFFFFFF + 1 < 0'
  '1|9223372036854775808 > 0'
  '1|-1 >> 1 == -1'
  '1|(-1 >> 63u) < 0'
  '1|0xFFFFFFFFFFFFFFFFu >> 63 == 1'
  '1|1 << 64 == 1'
  '1|-7 / 2 == -3 && -7 % 2 == -1'
  '1|-7 / 2u > 0'
  '1|(1u > 0) - 2 < 0'
  '1|(-9223372036854775807 - 1) / -1 != 0'
  '0|1 / 0'
  '0|0 && 1 / 0'
  '1|1 || 1 % 0'
  '1|(2 || 1 / 0) && (0 ? 1 / 0 : 1)'
  '1|!0 && !!5 == 1'
  '1|+3 == - -3'
  '1|(((((1)))))'
  '1|1 ) '
)
src=$'#define DEF\n#define TWO 2\n#define FN(x) x\n'
want=
for c in "${cases[@]}"; do
  src+="#if ${c#*|}"$'\nT\n#else\nF\n#endif\n'
  [ "${c%%|*}" = 1 ] && want+="T " || want+="F "
done
printf '%s' "$src" >"$tmp/t.c"
got=$(cd "$tmp" && "$preq" t.c 2>"$tmp/err" | tokens | tr '\n' ' ')
check "truth table" "$want" "$got"
check "truth table messages" '174 175' "$(msgnums <"$tmp/err")"

# sizeof with the driver's size lists.
s=$'#if sizeof(short long) == 3 && sizeof(int *) == 3 && sizeof(char) == 1 && sizeof(long int) == 4\nT\n#endif\n'
s+=$'#if sizeof(int (*)()) == 3 && sizeof(unsigned long) == 4 && sizeof(double) == 4\nT\n#endif\n'
printf '%s' "$s" >"$tmp/s.c"
got=$(cd "$tmp" && "$preq" -S1,2,2,3,4,4,4 -SP3,3,3,3,3,3,3 s.c 2>"$tmp/err" | tokens | tr '\n' ' ')
check "sizeof values" "T T " "$got"
check "sizeof warnings" '2035 1486 2035 2035 2035 1486 2035 2035 2035' "$(msgnums <"$tmp/err")"
grep -q 'use __SIZEOF_SHORT_LONG__ macro' "$tmp/err" && grep -q 'using default size 3' "$tmp/err" ||
  fail "sizeof warning texts: $(cat "$tmp/err")"
got=$(cd "$tmp" && printf '#if sizeof(long) == 8 && sizeof(int) == 4\nT\n#endif\n' | "$preq" -W9 - | tokens)
check "default sizes" "T" "$got"
(cd "$tmp" && "$preq" -S1,2,3,4,5 -SP1,2,3,4,5,6,7,8,9 s.c >/dev/null 2>"$tmp/err")
check "size list counts" '166 167' "$(msgnums <"$tmp/err" | cut -d' ' -f1-2)"

# Errors: the number reported, and the condition counts as true.
errors=(
  '117|1 2'
  '117|08'
  '120|1 +'
  '120|* 1'
  '122|(1'
  '123|1 ? 2'
  '123|1 : 2'
  '124|1 , 2'
  '124|1 @ 2'
  '124|1.5'
  '125|1 '$'\x01'' 2'
  '126|"s"'
  '127|defined(1)'
  '127|defined'
  '128|1 = 1'
  '128|1 += 1'
  '129|1 \ 2'
  '130|sizeof(struct)'
  '131|sizeof(char int)'
  '132|sizeof(unsigned)'
  '131|sizeof(long double)'
  '133|sizeof(__int24 char)'
  '134|sizeof int'
  '134|sizeof(int * *)'
  '118|'"$(printf '%0.s1 ? ' $(seq 130))1"
  '121|'"$(printf '%0.s(' $(seq 130))1"
)
for e in "${errors[@]}"; do
  printf '#if %s\nT\n#else\nF\n#endif\n' "${e#*|}" >"$tmp/e.c"
  got=$(cd "$tmp" && "$preq" e.c 2>"$tmp/err" | tokens | tr -d "\n"; echo "~${PIPESTATUS[0]}")
  check "error ${e%%|*} for #if ${e#*|}" "T~1" "$got"
  check "error number for #if ${e#*|}" "${e%%|*}" "$(msgnums <"$tmp/err" | cut -d' ' -f1)"
done

# #elif, #assert and empty arguments.
printf '#if 0\n#elif 1\nA\n#elif 1\nB\n#else\nC\n#endif\n#assert 1 == 1\n#assert 2 < 1\n' >"$tmp/a.c"
got=$(cd "$tmp" && "$preq" a.c 2>"$tmp/err" | tokens; echo "~${PIPESTATUS[0]}")
check "elif and assert" $'A\n~1' "$got"
check "assert failure" '104' "$(msgnums <"$tmp/err")"
printf '#if\n#endif\n#ifdef\n#endif\n#ifndef 3\n#endif\n#if 0\n#elif\n#endif\n' >"$tmp/a.c"
(cd "$tmp" && "$preq" a.c >/dev/null 2>"$tmp/err")
check "empty arguments" '108 108 108 108' "$(msgnums <"$tmp/err")"

e2e_summary preq_if "preq #if"
