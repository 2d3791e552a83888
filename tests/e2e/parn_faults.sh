#!/usr/bin/env bash
# parn on C90 code that it once rejected, misreported, or never finished:
# each case gives its status and message numbers (in order), and every
# output reads whole (parncheck); then the records some cases must hold,
# and the runs that end early (a fatal message, an error before --ver).
set -u
. "$ORVIK_SOURCE_DIR/tests/e2e/lib/common.bash"
. "$ORVIK_SOURCE_DIR/tests/e2e/lib/parn.bash"
e2e_scratch

# name|status messages|options|source (\n is a line end)
n=0
while IFS='|' read -r name want opts text; do
  [ -n "$name" ] || continue
  src "$name" "$text"
  # shellcheck disable=SC2086
  run "$name" --cfgdata=disabled $opts
  check "$name: $text" "$want" "$st $(msgs "$name")"
  if [ "$st" -ne 124 ] && [ "$(sed -n 2p "$tmp/$name.parn")" != "" ]; then
    readable "$name"
  fi
  n=$((n + 1))
done <<'EOF'
auto_sizeof|0 ||void f(void){ int b[sizeof(int*)]; int m; m = sizeof b; }
auto_unused|0 350 350|-W-9|void f(void){ int *p; int *q = 0; }
ring_size|1 198||struct A { struct B { struct A s; }; struct B v; };
param_fn|0 ||int f(int f) { return f; }
param_fn_decl|0 ||int f(int f); int g(void) { return f(1); }
param_fn_ptr|0 ||int e(int (*e)(void)); int g(void) { return e(0); }
static_fn|0 ||static int f(void);\nint f(void) { return 0; }\nint g(void) { return f(); }
static_extern|0 ||static int x; extern int x; int g(void) { return x; }
static_plain|1 983 1098||static int x; int x;
void_alts|0 ||void g(void); void h(int c) { c ? (void)0 : g(); }
void_mixed|1 206||int g(void); void h(int c) { c ? (void)0 : g(); }
struct_deref|0 ||struct s { int a; }; void h(struct s *p) { struct s t = *p; const struct s u = *p; }
struct_call|0 ||struct s { int a; }; struct s f(void); union u { int i; }; void h(union u w) { struct s t = f(); union u v = w; }
struct_other|1 182||struct s { int a; }; struct r { int a; }; void h(struct r *p) { struct s t = *p; }
while_forever|0 345||void f(void) { while (1) ; f(); }
do_forever|0 345||void f(void) { do ; while (2); f(); }
inner_break|0 345||void f(int x) { while (1) { switch (x) { case 1: break; } while (x) break; } f(0); }
forever_no_return|0 ||int *f(void) { while (1) { } }\nint *g(void) { do { } while (1); }
forever_break|0 343||int *f(int x) { while (1) { if (x) break; } }
dead_loop|0 345||void f(int x) { return; while (x) f(0); }
deprecated|0 1385 1385 1385|-Tdeprecated|__attribute__((deprecated)) int d(void); __attribute__((deprecated)) int d2;\nint f(void) { d(); return d2; }\nint g(void) { return d(); }
unsupported|0 1404|-Tunsupported,s|__attribute__((unsupported("wide"))) int w; int f(void) { return w; }
implicit|0 361|-W-9|void f(void) { g(); }
old_style|0 349|-W-9|int f(a) int a; { return a; }
unused_label|0 350|-W-9|void f(void)\n{\n  ;\nout: ;\n}
not_local|0 |-W-9|struct s { int a; }; int *f(struct s *p) { return &p->a; } int *g(int *q) { return &q[1]; }
local_element|0 365 365|-W-9|struct s { int a; }; int *f(void) { int a[3]; return &a[1]; } int *g(void) { struct s v; return &v.a; }
outer_quals|0 |-W-9|char *f(char *const q) { return q; } int g(char *a, const char *b) { return a == b && b - a; }
escapes|0 2085 2085 2085||char *s = "\\x123456789"; int c = '\\x1ff'; char *o = "\\777\\101";
other_pointers|0 366 359|-W-9|int f(char *a, int *b) { return a == b; } void g(char *a, const char *b) { a = b; }
EOF

# Records.
rec() { grep -F -e "$2" "$tmp/$1.parn"; }
check "auto_sizeof: the array's own size" '[e = _m -> -> # _b `ui `i ]' "$(rec auto_sizeof '[e = _m')"
check "static_fn: one internal function" '[v _f `(i ~T0 @X0 1 sf ]' "$(rec static_fn '[v _f')"
check "static_extern: one internal object" '[v _x `i ~T0 @X0 1 s ]' "$(rec static_extern '[v _x')"
check "param_fn: the parameter in the body" "$(printf '%s\n' '[v _f `i ~T0 @X0 1 r1 ]' '[e ) _f ]')" "$(grep -F -e '[v _f `i' -e '[e )' "$tmp/param_fn.parn")"
check "struct_deref: assignments at the declarations" "$(printf '%s\n' '[e = _t *U _p ]' '[e = _u *U _p ]')" "$(rec struct_deref '[e =')"
check "escapes: the low bytes" "$(printf '%s\n' '@ `i -> -1 `i' '[a 2 255 65 0 ]' '[a 1 137 0 ]')" "$(grep -F -e '@ `i' -e '[a ' "$tmp/escapes.parn")"
check "unused_label: the label's line" 'unused label "out" (from line 4)' "$(grep -o 'unused label.*line [0-9]*)' "$tmp/unused_label.err")"
check "auto_unused: an uninitialised local is a declaration" \
  "$(printf '%s\n' 'variable declaration "p"' 'variable definition "q"')" "$(grep -o 'variable de[a-z]* "[pq]"' "$tmp/auto_unused.err")"

# A line marker's number past 32 bits is reported; the line count goes on.
printf '# 1 "m.c"\n# 4294967296 "a.c"\nint x;\n# 3000000000\nint y;\n' >"$tmp/marker.i"
run marker --cfgdata=disabled
check "marker past 32 bits: message" "0 2086" "$st $(msgs marker)"
check "marker past 32 bits: positions" "$(printf '%s\n' '"2 a.c' '"3000000000')" "$(grep '^"' "$tmp/marker.parn")"

# A fatal message leaves the header line alone, not a partial unit.
for text in 'struct S { int a; } v;\nint f(void) {' 'extern int e; int g(void) { return e; }\nint f(void) {'; do
  src fatal "$text"
  run fatal --cfgdata=disabled
  check "fatal: $text" "1 300" "$st $(msgs fatal)"
  check "fatal: the header line alone: $text" "$header" "$(cat "$tmp/fatal.parn")"
done

# An error reported before --ver keeps the error status.
"$parn" -A__ram --ver >"$tmp/ver.out" 2>"$tmp/ver.err"
check "-A__ram --ver" "1 229" "$? $(msgnums "$tmp/ver.err")"
"$parn" --ver >"$tmp/ver.out" 2>"$tmp/ver.err"
check "--ver alone" "0" "$?"

e2e_summary parn_faults "parn fault"
