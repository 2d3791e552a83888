#!/usr/bin/env bash
# Messages of external declarations, initialisers and statements: each case
# gives these message numbers, in order, in the template layout.
set -u
. "$ORVIK_SOURCE_DIR/tests/e2e/lib/common.bash"
. "$ORVIK_SOURCE_DIR/tests/e2e/lib/parn.bash"
e2e_scratch

# messages|options|source (\n is a line end)
cases=$(cat <<'TABLE'
240||int a[2] = {1, 2, 3};
340||char s[3] = "abc";
240 340||char s[2] = "abc";
315||int a[3] = 5;
316 241||int a[3] = {1, 2;
238||typedef int T = 5;
339||extern int x = 1;
1442||struct nope s;
1098||int x = 1; int x = 2;
1098||int f(void) { return 0; } int f(void) { return 1; }
372||int x y;
314||int f(void) { return 0 }
349 313||int f(a);
243||void f(void) { break; }
243||void f(void) { continue; }
247||void f(void) { l: ; l: ; goto l; }
254||void f(void) { goto nowhere; }
321||void f(void) { goto 5; }
345||void f(void) { return; f(); }
345||int f(int x) { switch (x) { x++; case 1: break; } return 0; }
345||int f(void) { for (;;) ; return 0; }
||int f(void) { while (1) { break; } return 0; }
244||int f(int x) { switch (x) { default: break; default: break; } return 0; }
245||void f(void) { default: ; }
246||void f(void) { case 1: ; }
248||void f(void) { else ; }
249||void f(void) { int x; x = 1; int y; }
242||void f(float x) { switch (x) { } }
312||void f(void) { int x; x = 1 }
319||void f(void) { do ; (1); }
320||void f(int x) { switch (x) { case 1 ; } }
1381||void f(int x) { switch (x) { case 5 ... 4: ; } }
1423|--cmode=qcl|void f(int x) { switch (x) { case 1 ... 4: ; } }
343||int *f(void) { }
||int f(void) { } void g(void) { } typedef int T; T h(void) { }
344||int *f(void) { return; }
||int *f(int *p) { if (p) return p; else return 0; }
1480|-W-9|int a[2] = {};
842|-B|bit b @ 0x21.9;
1280|-B|bit b @ 0x30.1;
1280|-B|char c; bit b @ c.9;
1280|-QX,__sfr|sfr s @ 0x10;
|-QX,__sfr|sfr s = 0x90; sfr16 t = 0xFE;
1279|-QB,bank|void f(void) bank 5 { }
1098||int x @ 5; int x @ 6;
353||extern int ea[]; int g(void) { return sizeof ea; }
||int ea[4]; int g(void) { return sizeof ea; }
TABLE
)

msg_cases "" <<<"$cases"

# 511 case values are taken; the 512th ends the run.
cases_src() { printf 'int f(int x) { switch (x) {'; seq 1 "$1" | sed 's/.*/case &:/'; printf 'return 1; } return 0; }\n'; }
cases_src 511 >"$tmp/c.i"
run c --cfgdata=disabled -E1
check "511 case values" "0:511" "$st:$(grep -c ' , \$ ' "$tmp/c.parn")"
cases_src 512 >"$tmp/c.i"
run c --cfgdata=disabled -E1
check "512 case values" "1:308" "$st:$(msgs c)"

e2e_summary parn_statements "message"
