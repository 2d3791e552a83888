#!/usr/bin/env bash
# parn on C90 code that it once rejected, misreported, or never finished:
# each case gives its status and message numbers (in order), and every
# output reads whole (parncheck); then the records some cases must hold,
# and the runs that end early (a fatal message, an error before --ver).
set -u
. "$ORVIK_SOURCE_DIR/tests/e2e/lib/common.bash"
PARN="$ORVIK_STAGE/nyx/bin/parn"
CHECK="$ORVIK_STAGE/nyx/bin/parncheck"
header='Version 3.2 Mirabel Software Intermediate Code'
e2e_scratch

# run NAME OPTIONS...: parn on $tmp/NAME.i (with a marker naming NAME.c),
# at most 20 seconds; status in $st, message numbers in $got.
run() {
  local name=$1
  shift
  timeout 20 "$PARN" --cfgdata=disabled "$@" "$tmp/$name.i" "$tmp/$name.parn" 2>"$tmp/$name.err"
  st=$?
  got=$(sed -n 's/.*(\([0-9][0-9]*\)) .*/\1/p' "$tmp/$name.err" | tr '\n' ' ' | sed 's/ $//')
}
src() { { printf '# 1 "%s.c"\n' "$1"; printf '%b\n' "$2"; } >"$tmp/$1.i"; }

# name|status messages|options|source (\n is a line end)
n=0
while IFS='|' read -r name want opts text; do
  [ -n "$name" ] || continue
  src "$name" "$text"
  # shellcheck disable=SC2086
  run "$name" $opts
  check "$name: $text" "$want" "$st $got"
  if [ "$st" -ne 124 ] && [ "$(sed -n 2p "$tmp/$name.parn")" != "" ]; then
    "$CHECK" "$tmp/$name.parn" 2>"$tmp/$name.chk" || fail "$name: reader check: $(cat "$tmp/$name.chk")"
  fi
  n=$((n + 1))
done <<'EOF'
auto_sizeof|0 ||void f(void){ int b[sizeof(int*)]; int m; m = sizeof b; }
auto_unused|0 350 350|-W-9|void f(void){ int *p; int *q = 0; }
ring_size|1 198||struct A { struct B { struct A s; }; struct B v; };
EOF

# Records.
rec() { grep -F -e "$2" "$tmp/$1.parn"; }
check "auto_sizeof: the array's own size" '[e = _m -> -> # _b `ui `i ]' "$(rec auto_sizeof '[e = _m')"
check "auto_unused: an uninitialised local is a declaration" \
  "$(printf '%s\n' 'variable declaration "p"' 'variable definition "q"')" "$(grep -o 'variable de[a-z]* "[pq]"' "$tmp/auto_unused.err")"

# A fatal message leaves the header line alone, not a partial unit.
for text in 'struct S { int a; } v;\nint f(void) {' 'extern int e; int g(void) { return e; }\nint f(void) {'; do
  src fatal "$text"
  run fatal
  check "fatal: $text" "1 300" "$st $got"
  check "fatal: the header line alone: $text" "$header" "$(cat "$tmp/fatal.parn")"
done

# An error reported before --ver keeps the error status.
"$PARN" -A__ram --ver >"$tmp/ver.out" 2>"$tmp/ver.err"
check "-A__ram --ver" "1 229" "$? $(sed -n 's/.*(\([0-9][0-9]*\)) .*/\1/p' "$tmp/ver.err")"
"$PARN" --ver >"$tmp/ver.out" 2>"$tmp/ver.err"
check "--ver alone" "0" "$?"

e2e_summary parn_faults "parn fault"
