#!/usr/bin/env bash
# Expression cases and the message numbers each gives (in order), read
# from the template layout; accepted cases give none.
set -u
. "$ORVIK_SOURCE_DIR/tests/e2e/lib/common.bash"
. "$ORVIK_SOURCE_DIR/tests/e2e/lib/parn.bash"
e2e_scratch

deep=$(printf '(%.0s' $(seq 101))1$(printf ')%.0s' $(seq 101))
nested=$(printf '(%.0s' $(seq 90))1$(printf ')%.0s' $(seq 90))

# messages|options|source (\n is a line end)
cases=$(cat <<TABLE
|-W-9|int a, b, c; void f(void) { a = b = c; a = a - b - c; a = a ? b : c ? a : b; a++ + b; a = -b; }
|-W-9|int x = sizeof "abc"; int *p, *q; int d; void f(void) { d = p - q; p = p + 1; p = 0; d = p == 0; }
|-W-9|struct s { int m; struct s *n; } v, *pv; void f(void) { v.m = pv->n->m; pv = &v; }
|-W-9|int g(int, char *); int h(int, ...); void f(void) { g(1, "x"); h(1); h(1, 2, 3); }
|-W-9|int arr[4]; int *pa = &arr[4]; int k = $nested;
185||int f(void); int x = f(1);
186||int g(int); int x = g(1, 2);
187||int g(int, int); int x = g(1);
187||int h(int, int, ...); int x = h(1);
192||int x = y + y;
192||void h(void) { y = 1; y = 2; }
202||void h(void) { 3 = 4; }
202||void h(void) { int a[2]; a = 0; }
202||void h(void) { int i; i + 1 = 2; }
743||enum { E = 1 / 0 };
743||int d[10 / 0];
295||int x = $deep;
183||int i; int x = i(1);
188||int v; int a[v];
189||int a[1.5];
190||int a[3]; float fi; int x = a[fi];
191||struct s { int m; } q; int x = (struct s)1;
193||typedef int T; int x = T + 1;
194||int x = (1 + 2;
195||int x = 1 +;
314||int x = 1 2;
195|-RI|int x = __builtin_ittype;
195|-RI|int x = __builtin_bittype;
196||int i; int x = i.m;
197 314||struct s { int m; } q; int x = q. 1;
198||struct u *pu; int x = pu->m;
255||struct s { int m; } q; int x = q.n;
199||struct s { int m; } q; int x = !q;
200||void h(void) { register int r; int *p; p = &r; }
201||int x; int *p = &(x + 1);
203|-B|bit b; void h(void) { b++; }
204||void h(void) { return 1; }
205||float f; int x = f % 2;
206||void h(void); int x = h() == 1;
207||struct s { int m; } q; int x = q == 1;
208||int *p; long l; int x = p == l;
209||int *p, *q; int *r = p + q;
182||struct s { int m; } q; int x = q;
355||int i; unsigned x = i + 1u;
373|-W-9|int i; unsigned u; void h(void) { u = i; }
356||float f; int i = f;
357||int *p = 5;
358||int *p; int i = p;
359||int *p; char *c = p;
360||int a[3]; int x = a[3];
360||int a[3]; int x = a[-1];
361||int x = undeclared(1);
362|-W-9|int a[3]; int *p = &a;
363|-W-9|int f(void); int (*fp)(void) = &f;
364||const int c = 1; void h(void) { c = 2; }
|-R|struct S { const int a; int b; }; void g(void) { struct S l = { 40, 2 }; }
|-R|struct T { int n; const int c[2]; struct { const char k; } in; }; void g(void) { struct T l = { 1, { 2, 3 }, { 4 } }; }
364|-R|struct S { const int a; int b; }; void g(void) { struct S l = { 40, 2 }; l.a = 1; }
||int arr[3]; int (*pp)[3] = &arr; int (*pq)[] = &arr; void h(void) { pp = &arr; }
||int m[2][3]; int (*pm)[2][3] = &m; int (*pr)[3] = m;
359||int arr[3]; int (*pp)[4] = &arr;
359||int arr[3]; int (*pp)[3] = arr;
359||int arr[3]; long (*pp)[3] = &arr;
365||int *h(void) { int l; return &l; }
366||int *p; char *c; int x = p == c;
2029||int d; int (*fp)(void) = &d;
2030||int f(void); int *p = f;
184|-QIx,interrupt|interrupt void isr(void); void h(void) { isr(); }
1418|-QWr,wo|wo int w; int x = w;
|-QWr,wo|wo int w; void h(void) { w = 1; }
TABLE
)

msg_cases x.c <<<"$cases"

e2e_summary "parn_expressions ($n cases)" "expression"
