#!/usr/bin/env bash
# nyxc18's device lists and support pages: only the NYX18 devices of the
# device data, the test device in the name lists but not the shown ones,
# the HTML list and pages well formed, and the interrupt sources section.
set -u
source "$(dirname "$0")/lib/common.bash"
e2e_scratch
cd "$tmp" || exit 1
nyxc18="$ORVIK_STAGE/nyx/bin/nyxc18"
banner=$'Corvane Tessaly Orvik C Compiler V2.31\nBuild date: Oct 12 2020\nCopyright (C) 2020 Corvane. All rights reserved.'
shown=$'NYX18ZQ01:10000:1000\nNYX18LZQ01:10000:1000\nNYX18J02:20000:1000\nNYX18ZQ03:10000:1000\nNYX18ZQ04:20000:2000'
names=$'NYX18ZQ01\nNYX18LZQ01\nNYX18J02\nNYX18ZQ03\nNYX18ZQ04\nNYX18ZQT1'
fails=0

out=$("$nyxc18" --chipinfo 2>&1); st=$?
check "--chipinfo" "$banner"$'\n;name:romsize:ramsize\n'"$shown|0" "$out|$st"
out=$("$nyxc18" --chipinforaw 2>&1); st=$?
check "--chipinforaw" "$(sed 's/$/:/' <<<"$names")|0" "$out|$st"
out=$("$nyxc18" --chipinfodump=f 2>&1); st=$?
check "--chipinfodump" "|0|$names" "$out|$st|$(cat f)"
out=$("$nyxc18" --chipinfodump=nodir/f 2>&1); st=$?
check "--chipinfodump unopenable" '(141) can'"'"'t open error file "nodir/f": No such file or directory|1' "$out|$st"

out=$("$nyxc18" --chipinfohtml 2>&1); st=$?
check "--chipinfohtml" "$banner"$'\n;name:romsize:ramsize\n'"$shown|0" "$out|$st"
pages=$(cd chips && ls | tr '\n' ' ')
check "pages" "nyx18j02.html nyx18lzq01.html nyx18zq01.html nyx18zq03.html nyx18zq04.html |" "$pages|"
lint=$(xmllint --html --noout chipinfo.html chips/*.html 2>&1)
check "well formed" "" "$lint"
check "list cells" "1|5|0" "$(grep -c '<tr bgcolor="white">' chipinfo.html)|$(grep -o '<a href="chips/[a-z0-9]*.html">' chipinfo.html | wc -l)|$(grep -c NYX18ZQT1 chipinfo.html)"

p=chips/nyx18zq03.html
grep -q '<h3[^>]*>Interrupt Sources</h3>' $p || { echo "FAIL: no Interrupt Sources heading"; fails=$((fails + 1)); }
grep -q 'void __interrupt(irq(SWINT)) isr0(void)' $p || { echo "FAIL: first example"; fails=$((fails + 1)); }
rows=$(grep -oE '^<tr><td>[0-9]+</td>' $p | sed -E 's/[^0-9]//g' | tr '\n' ' ')
check "irq rows" "$(seq -s ' ' 0 35) " "$rows"
grep -q '<tr><td>2</td><td></td><td>None</td><td></td><td>N/A</td><td></td><td>N/A</td>' $p ||
  { echo "FAIL: undefined source row"; fails=$((fails + 1)); }
grep -q '#pragma config Settings' $p || { echo "FAIL: no settings section"; fails=$((fails + 1)); }

# Setting and value texts of the configuration data are written escaped.
mkdir -p esc/dfp/nyx && cp -r "$ORVIK_STAGE/nyx/dat" esc/dfp/nyx/dat
sed -i 's/^CVALUE:0:LP:low-power crystal$/CVALUE:0:LP:low-power <b>x<\/b> \& "q"/' esc/dfp/nyx/dat/cfgdata/nyx18zq01.cfgdata
(cd esc && "$nyxc18" --dfp=dfp --chipinfohtml >/dev/null 2>&1) || { echo "FAIL: escaped pages"; fails=$((fails + 1)); }
escaped='low-power &lt;b&gt;x&lt;/b&gt; &amp; &quot;q&quot;'
check "escaped texts" "4|0" "$(grep -o "$escaped" esc/chips/nyx18zq01.html | wc -l)|$(grep -c '<b>x</b>' esc/chips/nyx18zq01.html)"

# A directory that cannot be made stops the pages.
mkdir ro && cd ro && : >chips
out=$("$nyxc18" --chipinfohtml 2>&1); st=$?
grep -q '(1180) directory "chips" does not exist' <<<"$out" && [ "$st" -eq 1 ] ||
  { echo "FAIL: chips not a directory: $st $out"; fails=$((fails + 1)); }
[ "$fails" -eq 0 ]
