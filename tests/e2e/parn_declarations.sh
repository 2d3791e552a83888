#!/usr/bin/env bash
# Declaration cases and the message numbers each gives (in order), read
# from the template layout; accepted cases give none.
set -u
. "$ORVIK_SOURCE_DIR/tests/e2e/lib/common.bash"
. "$ORVIK_SOURCE_DIR/tests/e2e/lib/parn.bash"
e2e_scratch

# messages|options|source (\n is a line end)
cases=$(cat <<'TABLE'
|-W-9|unsigned x; long unsigned int y; int a[][3]; int x2; int x2; int b[]; int b[10]; int f(); int f(void);
|-W-9|struct s { int a; }; struct s x; enum e { A, B = 5, C }; typedef int T; T t; const T ct; int g(int, ...);
|-W-9|void (*fp)(int); int add(int a, int b) { return a + b; } struct { union { int i; }; int j; } anon;
|-W-9|union { struct { int x; }; struct { int x; }; } same; struct n { int v; struct n *next; } node;
272||short char sc;
273||signed unsigned int su;
274||unsigned float uf;
274||unsigned struct s { int a; } us;
1516||long long ll;
|-O|long long ll;
269||short long sl;
269||int char ic;
2038|-J|short long sl;
2037 2038|-J --cmode=qcl|short long sl;
2039 2040|--cmode=qcl|__int24 a; __uint24 b;
268||static extern int x;
267||auto int x;
266||struct s { static int a; };
270||register int r;
271||long char c;
271||long double d;
1348||enum e { A }; enum e { B };
260||enum nope x;
322||enum ;
323||struct ;
262||struct s { int a; }; struct s { int b; };
263||struct s { int f(void); };
261||struct s { int a; char a; };
261||union { struct { int x; }; struct { char x; }; } u;
369|-W-9|struct s { int a : 3; };
369 264||struct s { char c : 3; };
369|-Y|struct s { char c : 3; };
264||struct s { unsigned char c : 3; };
|-Y|struct s { unsigned char c : 3; };
264|-Y -Y|struct s { unsigned c : 3; unsigned char d : 9; };
265||struct s { unsigned a : 1 + 2; };
0|--bool=1|struct s { _Bool b : 2; };
198||struct s { struct nope n; };
275 349||int f(a, ...) { return 0; }
276||int (*fp)(a);
349 313||int f(a);
277||int f(int a, b) { return 0; }
278 253||int f(int a, int a) { return 0; }
279||int f(int a = 1);
372 277||int f(int a b);
280||int a[3](int);
281||int f(int)(int);
282||void (*fp)(int), f(int)[3];
283||int a[3][];
284||int a[0];
285||int *;
287|-B|bit b[3];
287|-B|bit *pb;
288||void v;
290||const int f(void);
349 291||int f(a) int a; int c; { return 0; }
349 292||int f(a) int a(); { return 0; }
349 352||int f(a) float a; { return 0; }
349 257||int f(a) static int a; { return 0; }
349 238||int f(a) int a = 1; { return 0; }
310||int a[3;
314||struct s { int a } x;
316 314||enum e { A B };
321||enum e { 1 };
991||enum e { A = 1.5 };
374||const y;
371|-W-9|f(void);
978||enum e { A }; struct e x;
979||struct s { int a; }; union s u;
980||union u { int a; }; struct u x;
1275|-QIx,interrupt|interrupt int x;
|-QIx,interrupt|interrupt void isr(void);
1277|-QUx,using|using int x;
1405|--cmode=vorn -W-9|int f(static int a);
267||int f(extern int a);
1425|-QKx,__pack --cmode=qcl|__pack int x;
367||extern int x; static int x;
983 1098||static int x; int x;
|--msgdisable=983|static int x; int x;
251 1098||int a[5]; int a[10];
987 1098||int f(); int f(int);
984 1098||int f(int); int f(long);
346|-W-9|int v; void g(void) { int v; v = 1; }
1098||int f(int p) { int p; return 0; }
350||void g(void) { int *p; }
||void g(void) { int n; }
253||int f(int, ...); int f() { return 0; }
||int f(int, ...); int f(a, b) int a; int b; { return 0; }
252||int f(int); int f(a) long a; { return 0; }
368|-W-9|int f(int a[5]) { return 0; }
967||static int sf(void) { return 0; }
254||static int sf(void); void g(void) { sf(); }
||int (f)(int x) { return x + 1; } int ((g))(int y) { return f(y); } int *(h)(int z) { return 0; }
||int (f)(int x); int (f)(int x) { return x; } int (*k(int x))(int) { return 0; }
253||int (f)(int); int (f)() { return 0; }
374 314 374 314 374||struct node { char name[8];= {0, {1}}; int x; } n; int y;
TABLE
)

msg_cases c.c <<<"$cases"

# Long parameter lists are accepted whole.
for count in 129 300; do
  params=$(seq -f 'int a%g' 0 $((count - 1)) | paste -sd, -)
  args=$(seq 0 $((count - 1)) | paste -sd, -)
  printf '\n# 1 "p.c"\nint f(%s);\nint g(%s) { return a%d; }\nint c = f(%s);\n' "$params" "$params" $((count - 1)) "$args" >"$tmp/p.i"
  run p --cfgdata=disabled -E1
  check "$count parameters: status and bytes of stderr" "0 0" "$st $(wc -c <"$tmp/p.err")" || cat "$tmp/p.err"
done

e2e_summary "parn_declarations ($n cases)" "declaration"
