#!/usr/bin/env bash
# orvik-cc --selftest and --selfinit: the selection (help, none, names in
# any case, group removal), the manifest of a test install tree (checked by
# the host's sha256sum), the integrity cases before and after a change, an
# unreadable installed file and an unexpected entry, the documentation cases
# and the exit status that follows the results.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/drvtree.bash"
source "$(dirname "$0")/lib/fronttree.bash"
e2e_scratch
chmod 755 "$tmp"
ver="$tmp/T/v2.31"
mkdir -p "$ver" "$tmp/run" && fronttree "$ver" && fronttree_fronts "$ver" || exit 1
cc=$fronttree_cc
cd "$tmp/run" || exit 1

# The names of the cases a selection runs, from its JUnit report.
cases() {
  rm -f test_report.xml
  "$cc" "--selftest=$1,xmlreport" >/dev/null 2>&1
  sed -nE 's/.*<testcase [^>]*name="([^"]*)".*/\1/p' test_report.xml | tr '\n' '|'
}

# Selections that run nothing: no output, no report, status 0.
for sel in none HELP verbose,none txtreport,none; do
  rm -f test_report.*
  out=$("$cc" "--selftest=$sel" 2>&1); st=$?
  check "--selftest=$sel" "0||" "$st|$out|$(ls test_report.* 2>/dev/null)"
done

out=$("$cc" --selftest=help 2>&1); st=$?
check "help: status, heading, row count, default rows" \
  "0|     Option                    Description|25|  *  verbose                   Display self test progress and information|  *  build                     All build related tests|     default                   Default values (*)|17" \
  "$st|$(head -1 <<<"$out")|$(sed -n '3,$p' <<<"$out" | grep -c '^  [ *]  ')|$(grep ' verbose ' <<<"$out")|$(grep ' build  ' <<<"$out")|$(grep -v '^$' <<<"$out" | tail -1)|$(grep -c '^  \*' <<<"$out")"
[ "$(sed -n 2p <<<"$out")" = "" ] || fail "help: a blank line after the heading"
[ "$(grep -c '^      *$' <<<"$out")" -eq 1 ] || fail "help: the blank row"

# --selfinit, given the version directory and the directory above it.
want="Compiler installation found at: $ver
Compiler installation identified as non-windows OS
Generating installation integrity hashes...done
Compiler integrity hash file saved to: $ver/manifest"
for dir in "$ver" "$tmp/T" "$ver/"; do
  out=$("$cc" "--selfinit=$dir" 2>&1); st=$?
  check "--selfinit=$dir" "0|$want" "$st|${out//$ver\/\//$ver/}"
  (cd "$ver" && sha256sum --check --quiet manifest) || fail "--selfinit=$dir: sha256sum does not verify"
  check "--selfinit=$dir: every line a hash and ./name" 0 "$(grep -vc '^[0-9a-f]\{64\} \*\./' "$ver/manifest")"
done
grep -q ' \*\./manifest$' "$ver/manifest" && fail "the manifest lists itself"
out=$("$cc" --selfinit 2>&1); st=$?
check "--selfinit: the running installation" "0|$want" "$st|$out"
# A directory that exists is taken as the version directory before its bin is looked at.
for c in "$tmp/nothere|" "$tmp/run|Compiler installation found at: $tmp/run"; do
  dir=${c%%|*}
  out=$("$cc" "--selfinit=$dir" 2>err); st=$?
  check "--selfinit=$dir: no installation" "1|${c#*|}|A valid compiler installation could not be found at: $dir" \
    "$st|$out|$(cat err)"
done
[ -e "$tmp/run/manifest" ] && fail "--selfinit wrote a manifest outside an installation"

report() { sed -n "$1" test_report.txt; }
rm -f test_report.*
out=$("$cc" --selftest=integrity,txtreport 2>&1); st=$?
check "integrity after --selfinit" \
  "0||Test suite ORVIK-CC self test results. Total tests: 3; 0 failed" "$st|$out|$(report 1p)"

# One installed file changed: the quick check fails, the detailed one names it.
echo >>"$ver/bin/deviceSupport.xml"
out=$("$cc" --selftest=integrity,txtreport 2>&1); st=$?
check "integrity after a change" "1|Test suite ORVIK-CC self test results. Total tests: 3; 1 failed|==> message: failed verification" \
  "$st|$(report 1p)|$(grep -A2 -- '----integrity:SHA256 check--' test_report.txt | sed -n 3p)"
"$cc" --selftest=verbose,integrity_detailedsha,txtreport >/dev/null; st=$?
check "detailed: one failed file, named" "1|Test suite ORVIK-CC self test results. Total tests: $(wc -l <"$ver/manifest"); 1 failed|1|1" \
  "$st|$(report 1p)|$(grep -c '^integrity *SHA256 check deviceSupport.xml *fail' test_report.txt)|$(grep -cxF "Hash did not match file for file: $ver/./bin/deviceSupport.xml" test_report.txt)"
"$cc" --selfinit="$ver" >/dev/null || fail "--selfinit again"

# An installed file that cannot be read fails its check; the run still reports.
if [ "$(id -u)" -ne 0 ] || command -v setpriv >/dev/null; then
  as=()
  [ "$(id -u)" -eq 0 ] && as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  chmod -R a+rX "$tmp/T" && chmod 1777 "$tmp/run"
  chmod 000 "$ver/bin/orvik-ar"
  rm -f test_report.txt
  out=$("${as[@]}" "$cc" --selftest=integrity,integrity_detailedsha,txtreport 2>&1); st=$?
  check "unreadable file: status, report, failed cases" "1|$(($(wc -l <"$ver/manifest") + 3)); 2 failed|1" \
    "$st|$(report 1p | sed 's/.*Total tests: //')|$(grep -c 'SHA256 check orvik-ar .*fail' test_report.txt)"
  chmod 755 "$ver/bin/orvik-ar"
else
  echo "skip: no other user to run as"
fi

# The version directory's entries.
mkdir "$ver/Rollback_1" "$ver/include" "$ver/vorasmx" "$ver/docs"
echo x >"$ver/my-UNINSTALL.dat"
"$cc" --selftest=integrity_extra,txtreport >/dev/null; st=$?
check "expected entries" "0|Test suite ORVIK-CC self test results. Total tests: 1; 0 failed" "$st|$(report 1p)"
echo x >"$ver/notes.txt"
"$cc" --selftest=integrity_extra,txtreport >/dev/null; st=$?
check "notes.txt" '1|==> type: integrity test|==> message: extraneous files|found unexpected file "notes.txt"' \
  "$st|$(grep -F -e '==> ' -e 'found unexpected' test_report.txt | tr '\n' '|' | sed 's/|$//')"
rm "$ver/notes.txt"

# The documentation.
"$cc" --selftest=docs,txtreport >/dev/null; st=$?
check "no documentation" "1|Total tests: 2; 2 failed" "$st|$(report 1p | sed 's/.*results. //')"
echo r >"$ver/docs/README.txt"
"$cc" --selftest=docs,txtreport >/dev/null; st=$?
check "a readme, no user guide" '1|docs check if readme file exists pass|==> message: failed user guide check|Could not find and user guide documentation' \
  "$st|$(grep -o '^docs *check if readme file exists *pass' test_report.txt | tr -s ' ')|$(grep 'message:' test_report.txt)|$(grep -A1 'Output-Start' test_report.txt | tail -1)"
echo u >"$ver/docs/Orvik_User_Guide.pdf"
"$cc" --selftest=Verbose,+DOCS_readme,docs_userguide,txtreport >out; st=$?
check "both documents, verbose progress" "0|Total tests: 2; 0 failed|Complete. Total tests: 2; 0 failed|TXT test report written to: test_report.txt" \
  "$st|$(report 1p | sed 's/.*results. //')|$(grep -o 'Complete.*' out)|$(tail -1 out)"

# Selections, by the cases they run.
integ='manifest file exists and can be read|SHA256 check|extraneous installation files|'
docs='check if readme file exists|check if user guide exists|'
check "default,-build" "$docs$integ" "$(cases default,-build)"
check "-docs, and a row named twice" "${integ}check if user guide exists|" \
  "$(cases integrity,docs,-DOCS,docs_userguide,DOCS_USERGUIDE)"
check "unknown names are ignored" "$integ" "$(cases nosuch,+nosuch,integrity,-nosuch)"
# The TAMB devices come from the drivers' lists.
fronttree_tamb "$ver" && mv "$ver/bin/deviceSupport.xml" "$tmp/saved.xml"
dflt=$(cases default); tambless=$(cases default,-BUILD_tamb); all=$(cases all)
check "the default starts with the documentation and integrity cases" "$docs$integ" "${dflt:0:${#docs}+${#integ}}"
check "-BUILD_tamb drops only the TAMB compile cases" "$(sed -E 's/(^|\|)compile for device [^|]*/\1/g; s/\|\|+/|/g' <<<"$dflt")" "$tambless"
check "the TAMB compile cases" 2 "$(tr '|' '\n' <<<"$dflt" | grep -c '^compile for device')"
check "the empty selection is the default" "$dflt" "$(rm -f test_report.xml; "$cc" --selftest= >/dev/null 2>&1; "$cc" --selftest=xmlreport,none,default,xmlreport >/dev/null 2>&1; sed -nE 's/.*<testcase [^>]*name="([^"]*)".*/\1/p' test_report.xml | tr '\n' '|')"
rm -f test_report.*
"$cc" --selftest=all >out 2>&1
check "all: both reports, the detailed cases, one line a case" "test_report.txt test_report.xml|$(wc -l <"$ver/manifest")" \
  "$(ls test_report.* | tr '\n' ' ' | sed 's/ $//')|$(grep -c '^\[      integrity\] SHA256 check [^ ]*$\|^SHA256 check [^ ]*$' out)"
check "all adds the detailed cases" "$(($(tr -cd '|' <<<"$dflt" | wc -c) + $(wc -l <"$ver/manifest")))" "$(tr -cd '|' <<<"$all" | wc -c)"

e2e_summary selftest_driver "self-test driver"
