#!/usr/bin/env bash
# The dump shows where parameters and autos live: storage, register and
# offset after each par and auto line (statics keep the short form).
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg.bash"
e2e_scratch

cparn par 'int add(int a, int b) { int t; static int s; t = a + b; s = t; return t; } void main(void) { add(1, 2); }'
cgrun par "$tmp/par.parn"
check "par status" 0 "$st"
check "par and auto lines" "  par add@a i st=1 reg=0 off=0
  par add@b i st=1 reg=0 off=0
  auto add@t i st=2 reg=0 off=0
  static add@s i" "$(dumped par '^  (par|auto|static) ')"

# The hardware stack estimate counts each call level once: main calling a
# chain of N functions needs N levels of the 31, and 1393 names that depth
# only when it is beyond 31.
chain() {
  local n=$1 i src="volatile int v;\\nvoid f$1(void) { v++; }\\n"
  for ((i = n - 1; i >= 1; i--)); do src+="void f$i(void) { f$((i + 1))(); v++; }\\n"; done
  printf '%s' "${src}void main(void) { f1(); }"
}
for c in "16|" "31|" "32|(1393) possible hardware stack overflow detected; estimated stack depth: 32 (warning)"; do
  n=${c%%|*}
  cparn "chain$n" "$(chain "$n")"
  # The NYX18 back end (not the test target) makes the estimate.
  timeout 20 "$ORVIK_STAGE/nyx/bin/cgnyx18" "${chip[@]}" "-A$tmp/chain$n.as" "$tmp/chain$n.parn" 2>"$tmp/chain$n.err"
  check "chain of $n: status" 0 "$?"
  check "chain of $n: messages" "${c#*|}" "$(grep -o '(1393).*' "$tmp/chain$n.err")"
done

e2e_summary cg_frames "frames"
