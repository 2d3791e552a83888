#!/usr/bin/env bash
# Structures through preq and parn: two files that define one structure
# and declare one object of it (identical, a member renamed, a member of
# another type, a structure pointing at itself), and the size of a
# structure of bit-fields.  Each case: the status and the message numbers,
# then the size of _v in the dump (or "-"), a bar, the code generator's
# options, a bar, the two sources (printf %b), separated by a bar.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg.bash"
e2e_scratch
# A program needs main: each run takes this file as one more input.
cparn main 'void main(void) {}'

use='int f(void) { return v.c; }'
n=0
while IFS='|' read -r want opts one two; do
  n=$((n + 1))
  cparn "a$n" "$one\\n$use" || continue
  cparn "b$n" "$two" || continue
  # shellcheck disable=SC2086
  cgrun "c$n" $opts "$tmp/a$n.parn" "$tmp/b$n.parn" "$tmp/main.parn"
  size=$(dumped "c$n" '^sym _v ' | cut -d' ' -f6)
  check "case $n: $opts $one | $two" "$want" "$st $(msgnums "$tmp/c$n.err") ${size:--}"
done <<'CASES'
0  3||struct s { int a; char c; };\nextern struct s v;|struct s { int a; char c; };\nstruct s v;
0  3||struct s { int a; char c; };\nextern struct s v;|struct s { int b; char c; };\nstruct s v;
1 1098 -||struct s { int a; char c; };\nextern struct s v;|struct s { int a; unsigned char c; };\nstruct s v;
1 1098 -||struct s { int a; char c; };\nextern struct s v;|struct s { long a; char c; };\nstruct s v;
0  4||struct s { struct s *n; char c; };\nextern struct s v;|struct s { struct s *m; char c; };\nstruct s v;
1 1098 -||union s { union s *n; char c; };\nextern union s v;|union s { char c; union s *n; };\nunion s v;
0  3|--std=c99|union s { union s *n; char c; };\nextern union s v;|union s { char c; union s *n; };\nunion s v;
CASES

# Three 3-bit fields: two in byte 0, the third in byte 1.
cparn bf 'struct bf { unsigned a:3; unsigned b:3; unsigned c:3; } bv;'
cgrun bf "$tmp/bf.parn" "$tmp/main.parn"
check "bit-fields" "0 sym _bv G 4 0 2" "$st $(dumped bf '^sym _bv ' | cut -d' ' -f1-6)"

e2e_summary cg_structs "structure"
