#!/usr/bin/env bash
# orvik-cc --selftest's build cases in test install trees.  With stand-ins
# that fail, every case's recorded command line, test file and failure
# text; the preprocessor check on a stand-in's output; the library case
# without an intermediate file; the device list without deviceSupport.xml;
# the TAMB skip list.  With the real fronts, driver chain and librarian:
# the assemble cases, a NYX18 C90 compile, the NYX18 library round trip and
# one whose extracted object differs.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/drvtree.bash"
source "$(dirname "$0")/lib/fronttree.bash"
e2e_scratch
mkdir -p "$tmp/run" && cd "$tmp/run" || exit 1
export PASSREC_LOG="$tmp/log"

# A case's block of the text report (failed cases only have one).
block() {
  awk -v n="----------build:$1----------" '$0 == n { on = 1; next } on && /^(----------build:|build  )/ { exit } on' \
    test_report.txt
}
cmdOf() { block "$1" | sed -n 's/^command line: //p'; }
msgOf() { block "$1" | sed -n 's/^==> message: //p'; }
outOf() { block "$1" | sed -n '/^<------Output-Start------>$/,/^<------Output-End-------->$/p' | sed '1d;$d'; }
resultOf() { grep -E "^build +$1 +(pass|fail|skip) " test_report.txt | awk '{ print $(NF-1) }'; }

# The stand-in tree: passrec is orvik, the stand-in TAMB compiler driver.
st="$tmp/S/v2.31"
mkdir -p "$st" && fronttree "$st" && fronttree_fronts "$st" && fronttree_tamb "$st" || exit 1
cc=$fronttree_cc
# The installed device file lists the NYX devices only; the drivers' lists have the TAMB ones too.
mv "$st/bin/deviceSupport.xml" "$tmp/saved.xml"

PASSREC_STATUS_orvik=1 STANDIN_EXIT=1 "$cc" --selftest=build_assembleNYX,build_C99NYX,build_PREQ,build_TAMB,txtreport \
  >/dev/null 2>&1
check "every case fails" "Test suite ORVIK-CC self test results. Total tests: 33; 33 failed" "$(head -1 test_report.txt)"
asm=$(cmdOf "assemble for device nyx18zq01" | awk '{ print $NF }')
csrc=$(cmdOf "C99 compile for device nyx12zq01" | awk '{ print $NF }')
[[ $asm == /tmp/zel*/zel*.sx && $csrc == /tmp/zel*/zel*.c ]] || fail "test sources $asm $csrc"
stem=$(basename "$csrc" .c)
# Each case: name|command line with DIR for its own directory|message.
cases=(
  "assemble for device nyx18zq01|$fronttree_as -v -v -mcpu=nyx18zq01 -mrom=default,0-100 -oDIR/$(basename "$asm" sx) $asm  |failed to assemble for nyx18zq01"
  "assemble for device nyx12zq01|$fronttree_as -v -v -mcpu=nyx12zq01 -oDIR/$(basename "$asm" sx) $asm  |failed to assemble for nyx12zq01"
  "assemble for device nyx16zq02|$fronttree_as -v -v -mcpu=nyx16zq02 -oDIR/$(basename "$asm" sx) $asm  |failed to assemble for nyx16zq02"
  "C99 compile for device nyx14zq01|$cc -v -v -std=c99 -mcpu=nyx14zq01 -oDIR/STEM $csrc  |failed C99 compile for nyx14zq01"
  "C99 compile for device nyx18j02|$cc -v -v -std=c99 -mcpu=nyx18j02 -mrom=default,0-100 -oDIR/STEM $csrc  |failed C99 compile for nyx18j02"
  "Check macros & search paths for nyx12zq01|$cc -v -v -std=c99 -mcpu=nyx12zq01 -oDIR/STEM $csrc -dM -Wp,-v -E  |failed C99 compile for nyx12zq01"
  "Check macros & C90 search paths for nyx16zq01|$cc -v -v -std=c90 -mcpu=nyx16zq01 -oDIR/STEM $csrc -dM -Wp,-v -E  |failed C90 compile for nyx16zq01"
  "Check macros & C90 search paths for nyx18zq01|$cc -v -v -std=c90 -mcpu=nyx18zq01 -oDIR/STEM $csrc -dM -Wp,-v -E  |failed C90 compile for nyx18zq01"
  "Check macros & search paths for tambzq9|$cc -v -mcpu=tambzq9 $csrc -oDIR/TMP -dM -Wp,-v -E  |failed to compile for tambzq9"
  "compile for device tb9|$cc -v -mcpu=tb9 $csrc -oDIR/TMP  |failed to compile for tb9"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name want msg <<<"$c"
  got=$(cmdOf "$name" | sed -E "s#-o/tmp/zel[^/ ]*/#-oDIR/#; s#-oDIR/$stem #-oDIR/STEM #; s#-oDIR/zel[A-Za-z0-9]{7} #-oDIR/TMP #")
  check "$name: command line, message" "$want|$msg" "$got|$(msgOf "$name")"
done
check "assemble detail: the test file, numbered" "-> test file ($(basename "$asm")) contents:
1: #include <zel.inc>
2: 	psect foo
3: 	bar:
4: 		nop
5: 	end bar" "$(block "assemble for device nyx12zq01" | sed -n '/^-> test file/,/^5:/p')"
check "compile detail: the test file, numbered" "-> test file ($(basename "$csrc")) contents:
1: #include <zel.h>
2: #include <stdio.h>
3: int
4: main(void) {
5: }
6: " "$(block "compile for device tb9" | sed -n '/^-> test file/,/^6:/p')"
check "the failure's output is the front's" 1 "$(outOf "C99 compile for device nyx14zq01" | grep -c "nyx/bin/orvik @")"
check "every case has its own directory" 33 \
  "$(sed -n 's/^command line: .* -o\(\/tmp\/zel[^/ ]*\)\/.*/\1/p' test_report.txt | sort -u | wc -l)"

# The preprocessor check on the output of a stand-in that defines no __ORVIK__.
incdir="$tmp/inc" && mkdir -p "$incdir"
cat >"$tmp/preq-out" <<EOT
#define __ZEL 1
#include <...> search starts here:
 $incdir
End of search list.
EOT
printf '#!/bin/sh\ncat "%s"\n' "$tmp/preq-out" >"$st/nyx/bin/orvik" && chmod +x "$st/nyx/bin/orvik"
"$cc" --selftest=build_PREQ,txtreport >/dev/null 2>&1
check "no __ORVIK__: message, output" "failed predefined macros for nyx14zq01|__ORVIK__ not defined" \
  "$(msgOf "Check macros & search paths for nyx14zq01")|$(outOf "Check macros & search paths for nyx14zq01" | head -1)"
check "the TAMB stand-in defines both" pass "$(resultOf "Check macros & search paths for tambzq9")"
echo '#define __ORVIK__ 1' >>"$tmp/preq-out"
"$cc" --selftest=build_PREQ,txtreport >/dev/null 2>&1; status=$?
check "all macros and existing paths" "0|Test suite ORVIK-CC self test results. Total tests: 7; 0 failed" \
  "$status|$(head -1 test_report.txt)"

# A library case whose compile left no intermediate file tested nothing.
cp "$ORVIK_STAGE/nyx/bin/passrec" "$st/nyx/bin/orvik"
"$cc" --selftest=build_lib,txtreport >/dev/null 2>&1; status=$?
name="Ensure objects can be added to/removed from libraries for nyx12zq01"
check "no intermediate file" "1|failed library creation for nyx12zq01|no intermediate file \"/tmp/zel.parn\"" \
  "$status|$(msgOf "$name")|$(outOf "$name" | sed -E 's#/tmp/zel[^"]*/zel[^/"]*\.parn#/tmp/zel.parn#')"

# The device list: from the file, from the drivers without it, none at all.
mv "$tmp/saved.xml" "$st/bin/deviceSupport.xml"
"$cc" --selftest=build_devicesupport,txtreport >/dev/null 2>&1; status=$?
check "device list from the file" "0|pass" "$status|$(resultOf "deviceSupport.xml file exists and can be read")"
mv "$st/bin/deviceSupport.xml" "$tmp/saved.xml"
"$cc" --selftest=build_devicesupport,txtreport >/dev/null 2>err; status=$?
check "device list from the drivers" "0|pass|1" \
  "$status|$(resultOf "deviceSupport.xml file exists and can be read")|$(grep -c 'deviceSupport.xml missing' err)"
mkdir "$tmp/away" && mv "$st/nyx/bin/nyxc" "$st/nyx/bin/nyxc18" "$st/tamb/bin/tamb-gcc" "$tmp/away/"
"$cc" --selftest=build_devicesupport,txtreport >/dev/null 2>&1; status=$?
check "no device list" "1|failed device list" "$status|$(msgOf "deviceSupport.xml file exists and can be read")"
mv "$tmp/away/"* "$st/nyx/bin/" && mv "$st/nyx/bin/tamb-gcc" "$st/tamb/bin/"

# The skip list, whatever the case of the listed names.
mv "$st/tamb/bin/tamb-gcc" "$st/tamb/bin/tamb-gcc.real"
cat >"$st/tamb/bin/tamb-gcc" <<EOT
#!/bin/sh
case " \$* " in
*" --target-help "*) printf 'Known MCU names:\n  TAMBZQ1 tambzq9 TambZq0\n  tambzq2 tambzq3\nLinker options\n' ;;
*) exec "$st/tamb/bin/tamb-gcc.real" "\$@" ;;
esac
EOT
chmod +x "$st/tamb/bin/tamb-gcc"
"$cc" --selftest=build_TAMB,xmlreport >/dev/null 2>&1
check "TAMB cases: the skip list left out" "compile for device tambzq9|compile for device tambzq3|" \
  "$(sed -nE 's/.*<testcase [^>]*name="([^"]*)".*/\1/p' test_report.xml | tr '\n' '|')"

# The real tree: the real fronts, the driver chain and the librarian, with
# small stand-ins for the headers the test sources include, so that the
# cases test the chain whatever devices the installed headers cover.
rt="$tmp/R/v2.31"
mkdir -p "$rt" && fronttree "$rt" && fronttree_fronts "$rt" || exit 1
cp "$ORVIK_STAGE/nyx/bin/orvik" "$ORVIK_STAGE/nyx/bin/archon" "$rt/nyx/bin/" || exit 1
rm "$rt/nyx/include" && cp -r "$ORVIK_STAGE/nyx/include" "$rt/nyx/include" || exit 1
echo '/* the self-tests include this header */' >"$rt/nyx/include/zel.h"
echo '; the self-tests include this file' >"$rt/nyx/include/zel.inc"
rcc="$rt/bin/orvik-cc"
"$rcc" --selftest=build_assembleNYX,txtreport >/dev/null 2>&1; status=$?
check "real chain: every assemble case passes" "0|Test suite ORVIK-CC self test results. Total tests: 12; 0 failed" \
  "$status|$(head -1 test_report.txt)"
"$rcc" --selftest=build_C90NYX,build_lib,txtreport >/dev/null 2>&1
for name in "C90 compile for device nyx18zq01" "Ensure objects can be added to/removed from libraries for nyx18zq01"; do
  check "real chain: $name" "pass|" "$(resultOf "$name")|$(block "$name" | head -5)"
done

# An extracted object that differs from the one put in.
mv "$rt/nyx/bin/archon" "$rt/nyx/bin/archon.real"
cat >"$rt/nyx/bin/archon" <<EOT
#!/bin/sh
"$rt/nyx/bin/archon.real" "\$@" || exit
for w in "\$@"; do [ "\$w" = x ] && for f in *.parn; do case \$f in *_orig.parn) ;; *) printf x >>"\$f" ;; esac; done; done
exit 0
EOT
chmod +x "$rt/nyx/bin/archon"
"$rcc" --selftest=build_lib,txtreport >/dev/null 2>&1; status=$?
name="Ensure objects can be added to/removed from libraries for nyx18zq01"
check "extracted object differs" "1|failed library extraction for nyx18zq01|$rt/bin/orvik-ar -r /tmp/zel.a zel.parn  " \
  "$status|$(msgOf "$name")|$(cmdOf "$name" | sed -E 's#/tmp/zel[^ ]*\.a#/tmp/zel.a#; s#zel[^ /]*\.parn#zel.parn#')"

e2e_summary selftest_build "build self-test"
