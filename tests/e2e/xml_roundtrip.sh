#!/usr/bin/env bash
# XML written by the document writer is well-formed for xmllint and reads
# back into the same document.
set -euo pipefail
tool="$ORVIK_STAGE/nyx/bin/samplewriter"
. "$(dirname "${BASH_SOURCE[0]}")/lib/common.bash"
e2e_scratch

"$tool" xml "$tmp/a.xml"
xmllint --noout "$tmp/a.xml"
"$tool" xmlcopy "$tmp/a.xml" "$tmp/b.xml"
cmp "$tmp/a.xml" "$tmp/b.xml"
# The canonical forms agree as well: nothing was lost in the escapes.
xmllint --c14n "$tmp/a.xml" >"$tmp/a.c14n"
xmllint --c14n "$tmp/b.xml" >"$tmp/b.c14n"
cmp "$tmp/a.c14n" "$tmp/b.c14n"
grep -q 'device="NYX18 &lt;test&gt; &amp; &quot;quoted&quot;' "$tmp/a.xml"
# Control characters and bytes that are not UTF-8 never reach the file raw:
# tab, line feed and carriage return are references, the rest U+FFFD.
grep -qF '<odd sep="a&#9;b&#10;c'$'\xEF\xBF\xBD''">bell'$'\xEF\xBF\xBD'' tab&#9; cr&#13; nl&#10; latin1 '$'\xEF\xBF\xBD'' utf8 '$'\xC3\xA9'' end' "$tmp/a.xml"
echo "xml round trip: 1 passed, 0 failed"
