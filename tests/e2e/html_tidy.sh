#!/usr/bin/env bash
# HTML pages of the report writer pass tidy without errors, with closed tags,
# and carry outside text only in escaped form.
set -euo pipefail
tool="$ORVIK_STAGE/nyx/bin/samplewriter"
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_scratch

"$tool" html "$tmp"
fail=0
for page in plain.html toc.html main_toc.html toc_toc.html; do
  f="$tmp/$page"
  [ -s "$f" ] || { echo "FAIL: $page not written"; fail=1; continue; }
  rc=0
  tidy -errors -q "$f" >"$tmp/tidy.out" 2>&1 || rc=$?
  if [ "$rc" -ge 2 ]; then
    echo "FAIL: tidy reports errors in $page"; cat "$tmp/tidy.out"; fail=1
  fi
  # Warnings that mean a malformed tag, a broken attribute or raw outside text.
  if grep -E "missing '>'|missing trailing quote|unescaped & or unknown entity" "$tmp/tidy.out" |
     grep -v -E '"&(lsaquo|rsaquo)"'; then
    echo "FAIL: malformed markup in $page"; fail=1
  fi
  if grep -q '<script' "$f"; then
    echo "FAIL: outside text written unescaped in $page"; fail=1
  fi
done
grep -q '&lt;script&gt;alert(&quot;x&amp;y&quot;)&lt;/script&gt;' "$tmp/plain.html" ||
  { echo "FAIL: escaped outside text missing"; fail=1; }
grep -q '^<!-- labelCnt:  2: -->$' "$tmp/toc_toc.html" || { echo "FAIL: contents count"; fail=1; }
[ "$fail" -eq 0 ] && echo "html pages: 1 passed, 0 failed" || { echo "html pages: 0 passed, 1 failed"; exit 1; }
