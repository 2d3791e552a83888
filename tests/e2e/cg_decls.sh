#!/usr/bin/env bash
# Declaration records written by hand: counts and arrays, declarations
# completed by a later definition, the const and volatile reconciliation of
# redeclarations, register parameters, structure
# and enumeration records.  Each case: what the dump's sym lines (or the
# message numbers, after "msgs:") must be, a bar, the records (printf %b)
# after the version line.  A tag's "S" name carries its serial, shown as #.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg.bash"
e2e_scratch

n=0
while IFS='|' read -r want records; do
  n=$((n + 1))
  printf 'Version 4.0 Mirabel Software Intermediate Code\n"1 t.c\n%b\n' "$records" >"$tmp/c$n.parn"
  cgrun "c$n" "$tmp/c$n.parn"
  case "$want" in
  msgs:*) got="msgs:$(msgnums "$tmp/c$n.err")" ;;
  *) got=$(dumped "c$n" '^sym ' | sed -E 's/^sym //; s/ S[0-9]+$/ S#/' | tr '\n' ';') ;;
  esac
  check "case $n: $records" "$want" "$got"
done <<'CASES'
_e G 4 0 2 i;|[v _e `i ~T0 @X0 0 e ]
_e G 4 0 2 i;|[v _e `i ~T0 @X0 0 e ]\n"7\n[v _e `i ~T0 @X0 1 e ]
_a G 4 0 2 i;_b G 4 0 2 [1]i;_c G 4 0 10 [5]i;|[v _a `i ~T0 @X0 1 e ]\n[v _b `i ~T0 @X0 -> 1 `ux e ]\n[v _c `i ~T0 @X0 5 e ]
msgs:1098|[v _k `Ci ~T0 @X0 0 e ]\n[v _k `i ~T0 @X0 1 e ]
_k G 4 0 2 {200000}i;|[v _k `i ~T0 @X0 0 e ]\n[v _k `Ci ~T0 @X0 1 e ]
_m G 4 0 2 {1000}i;|[v _m `i ~T0 @X0 1 e ]\n[v _m `Ai ~T0 @X0 1 e ]
msgs:721|[v _x `i ~T0 @X0 _y e ]
msgs:740|[v _x `i ~T0 @X0 -2 e ]
msgs:267|[v _x `i ~T0 @X0 1 9 ]
msgs:722|[v _x `i ~T0 @X0 1 e extra ]
msgs:1097|[v _x `!i ~T0 @X0 1 e ]
msgs:1098|[v _f `(v ~T0 @X0 1 ef ]\n{\n[v _p `i ~T0 @X0 1 R1 ]\n[v _p `i ~T0 @X0 1 p1 ]\n}
_s G 4 0 3 S#;|[s S1 `i 1 `c 1 ]\n[v _s `S1 ~T0 @X0 1 e ]
CASES

# An enumeration with -1 and 300 is two bytes and signed in the test target.
printf 'Version 3.2 Mirabel Software Intermediate Code\n"1 e.c\n[c E1 -1 300 .. ]\n{\n[v _v `E1 ~T0 @X0 1 s ]\n}\n[v _w `E1 ~T0 @X0 1 e ]\n' >"$tmp/enum.parn"
cgrun enum "$tmp/enum.parn"
check "enum range" "sym _w G 4 0 2 E1" "$(dumped enum '^sym _w ')"

e2e_summary cg_decls "declaration"
