#!/usr/bin/env bash
# parn's attributes and named sections: -T definitions, uses by kind,
# __interrupt with its specifier and merging, where interrupt attributes
# may stand, the attribute and section records, and their messages.
set -u
source "$ORVIK_SOURCE_DIR/tests/e2e/lib/common.bash"
source "$ORVIK_SOURCE_DIR/tests/e2e/lib/parn.bash"
e2e_scratch

# Definitions of every kind, a qualifier-only one (no records, the type
# gets const) and the one of a qualifier -T does not know (1322: it stays
# defined without parameters, "__pack__" is not defined).
src kinds <<'EOF'
__attribute__((np(size(4), name("a","b")))) int z;
__attribute__((constish)) int k;
__attribute__((sym(k))) int w;
__attribute__((list(1, 2, 3))) int l;
__attribute__((pack)) int p1;
__attribute__((pack)) int p2;
__attribute__((__pack__)) int p3;
__attribute__((frobnicate(1, (2)))) int f;
EOF
run kinds --cfgdata=disabled -Tnp,p,size,i,p,name,.,s -Tconstish,Qconst -Tsym,d -Tlist,.i -Tpack,Qpacked
check "kinds: messages" "1 1322 1429 1429" "$st $(msgs kinds)"
check "kinds: records" "$header
[t ~ __np__ p __size__ i p __name__ . s ]
[t T1 __np__ __name__ a b , __size__ 4 , ]
[t ~ __sym__ d ]
[t T3 __sym__ _k ]
[t ~ __list__ . i ]
[t T4 __list__ 1 2 3 ]
[t ~ __pack__ ]
[t T5 __pack__ ]
\"1 kinds.c
[v _z \`i ~T1 @X0 1 e ]
\"2
[v _k \`Ci ~T0 @X0 1 e ]
[i _k
@ \`Ci -> 0 \`i
]
\"3
[v _w \`i ~T3 @X0 1 e ]
\"4
[v _l \`i ~T4 @X0 1 e ]
\"5
[v _p1 \`i ~T5 @X0 1 e ]
\"6
[v _p2 \`i ~T5 @X0 1 e ]
\"7
[v _p3 \`i ~T0 @X0 1 e ]
\"8
[v _f \`i ~T0 @X0 1 e ]" "$(cat "$tmp/kinds.parn")"

# Fatal uses: use | message | -T options.  Strings with blanks and tokens
# "[" or "]" cannot stand in a record and are invalid arguments.
while IFS='|' read -r use want; do
  printf '# 1 "x.c"\n__attribute__((%s)) int z;\n' "$use" >"$tmp/x.i"
  run x --cfgdata=disabled -Tat,i -Tkk,k -Tstr,s -Tnp,p,size,i -Tlist,.i -Tvv,v
  check "use $use" "1 $want" "$st $(msgs x)"
done <<'EOF'
at(x)|1318
at()|1317
at(1, 2)|1318
kk(a[1])|1318
kk()|1317
str("a b")|1318
str("[x")|1318
np(bogus(1))|1318
np(size 4)|1318
list()|1317
vv(1)|1319
EOF
printf '# 1 "x.c"\n__attribute__((at(0x20))) int z;\n' >"$tmp/x.i"
run x --cfgdata=disabled -Tat,i
check "at(0x20): one integer value" "0 [t T1 __at__ 32 ]" "$st $(grep '^\[t T' "$tmp/x.parn")"

# Bad -T specifications: spec | message.
while IFS='|' read -r spec want; do
  run x --cfgdata=disabled "-T$spec"
  check "-T$spec" "1 $want" "$st $(msgs x)"
done <<'EOF'
at,z|1321
at,i,p,n,i|1321
at,p,n,i,i|1321
at,p,n|1321
at,p,n,p|1321
__interrupt|1320
EOF
run x --cfgdata=disabled -Tat,i -Tat,s
check "-T twice" "1 1320" "$st $(msgs x)"

# __interrupt: several on one function merge into one specifier (a source
# name stands as its number); on a variable 2012; on a declaration that is
# no definition 1316 (level -2); conflicting priorities 2002.
src intr <<'EOF'
__interrupt(low_priority) void proto(void);
__interrupt(high_priority) __interrupt(irq(TMR0)) __interrupt(base(8)) void isr(void) { }
__interrupt(irq(5)) int v;
__interrupt(high_priority) __interrupt(low_priority) void both(void) { }
EOF
run intr --cfgdata=disabled -W-2 --irq=9,TMR0 --irq=5,TMR1 --ivtbase=8
check "interrupt: messages" "1 1316 2012 2002" "$st $(msgs intr)"
check "interrupt: records" "[t ~ __interrupt . k ]
[t T2 __interrupt  high_priority irq ( 9 ) base ( 8 )  ]
[t T6 __interrupt  high_priority base ( 8 )  ]
[v \$root\$_isr \`(v ~T0 @X0 0 e ]
[v _isr \`(v ~T2 @X0 1 ef ]
[v _v \`i ~T0 @X0 1 e ]
[v \$root\$_both \`(v ~T0 @X0 0 e ]
[v _both \`(v ~T6 @X0 1 ef ]" "$(grep '^\[t\|^\[v' "$tmp/intr.parn")"

# Named sections: numbered in order of first use, one record each; two in
# one declaration or a different one on a redeclaration: 1430; an invalid
# name: 1432; on an automatic variable: 1431.
src sec <<'EOF'
__section("mysec") int g1;
__section("mysec") __section("other") int g2;
__section("9bad") int g3;
__section("a") int g;
__section("b") extern int g;
__section("mysec") static int s;
void f(void) { __section("loc") int a; a = 1; }
EOF
run sec --cfgdata=disabled
check "sections: messages" "1 1430 1432 1430 1431" "$st $(msgs sec)"
check "sections: records" "[x X1 mysec ]
[x X2 other ]
[x X3 a ]
[v _g1 \`i ~T0 @X1 1 e ]
[v _g2 \`i ~T0 @X2 1 e ]
[v _g3 \`i ~T0 @X0 1 e ]
[v _g \`i ~T0 @X3 1 e ]
[v _s \`i ~T0 @X1 1 s ]
[v _a \`i ~T0 @X0 1 a ]" "$(grep '^\[x\|^\[v _[a-z0-9]* .i ' "$tmp/sec.parn")"

e2e_summary parn_attributes "attribute"
