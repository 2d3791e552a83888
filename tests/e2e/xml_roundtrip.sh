#!/usr/bin/env bash
# XML written by the document writer is well-formed for xmllint and reads
# back into the same document.
set -euo pipefail
tool="$ORVIK_STAGE/nyx/bin/samplewriter"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$tool" xml "$work/a.xml"
xmllint --noout "$work/a.xml"
"$tool" xmlcopy "$work/a.xml" "$work/b.xml"
cmp "$work/a.xml" "$work/b.xml"
# The canonical forms agree as well: nothing was lost in the escapes.
xmllint --c14n "$work/a.xml" >"$work/a.c14n"
xmllint --c14n "$work/b.xml" >"$work/b.c14n"
cmp "$work/a.c14n" "$work/b.c14n"
grep -q 'device="NYX18 &lt;test&gt; &amp; &quot;quoted&quot;' "$work/a.xml"
echo "xml round trip: 1 passed, 0 failed"
