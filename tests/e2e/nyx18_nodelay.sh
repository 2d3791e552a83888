#!/usr/bin/env bash
# The delay builtins' rows take a call only when its callee is a delay: a
# call of another function whose argument is an assignment (here a
# structure's, the call's value unused) is never given 1387 ("inline delay
# argument must be constant"), under either stack model, at -Og1 or -Og9.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
bin="$ORVIK_STAGE/nyx/bin"
[ -x "$bin/nyxc18" ] || { echo "SKIP: nyxc18 is not staged"; exit 0; }
cd "$tmp" || exit 1
cat >p.c <<'C'
struct S1 { long f0; };
unsigned long g_2 = 3;
struct S1 g_11;
unsigned int func_5(struct S1 p_6, long p_7, struct S1 p_8) { return p_6.f0 + p_7 + p_8.f0; }
void main(void) {
  struct S1 l_9 = {1};
  struct S1 *l_12 = &g_11;
  long l_13 = 0;
  l_13 |= (g_2 & (+((!func_5(l_9, 5, ((*l_12) = g_11))) >= 0x9849)));
  g_2 = l_13;
}
C
for model in compiled reentrant; do
  for opt in none default; do
    out=$(timeout 120 "$bin/nyxc18" --chip=NYX18ZQ01 --output=intel "--stack=$model" "--opt=$opt" -q p.c 2>&1)
    check "$model --opt=$opt: no delay message" "" "$(msgnums <<<"$out" | tr " " "\n" | grep -x 1387)"
  done
done
e2e_summary nyx18_nodelay "calls that are no delays"
