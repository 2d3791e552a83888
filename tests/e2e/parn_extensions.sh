#!/usr/bin/env bash
# A source with an interrupt function, a named section, an asm statement
# with operands and a configuration word runs through preq and parn and
# gives the records of the intermediate code.
set -u
source "$ORVIK_SOURCE_DIR/tests/e2e/lib/common.bash"
source "$ORVIK_SOURCE_DIR/tests/e2e/lib/parn.bash"
e2e_scratch
fix="$ORVIK_FIXTURES/parn_extensions"
cfg="$ORVIK_FIXTURES/parn_config"

pre prog "$fix" prog.c -Iinc
run prog --legacy_config=1 "--cfgdata=$cfg/tiny.cfgdata" "--cfgmap=$cfg/tiny.cfgmap" -W-1
check "status" 0 "$st"
check "extended asm is reported" "1382" "$(msgs prog)"
check "records" "$header
[x X1 fast ]
[t ~ __interrupt . k ]
[t T1 __interrupt high_priority  ]
\"3 prog.c
[p x WDTE=OFF ]
[p x BOR=ON ]
\"5
[v _counter \`i ~T0 @X1 1 e ]
\"6
[v _result \`i ~T0 @X0 1 e ]
[v \$root\$_isr \`(v ~T0 @X0 0 e ]
\"8
[v _isr \`(v ~T1 @X0 1 ef ]
\"9
{
[e :U _isr ]
[f ]
\"10
[; <\" movf %1,w ;# \"> o[]\"=r\"(result) i[]\"r\"(counter) !w
\"11
[e ++ _counter -> 1 \`i ]
\"12
[e :UE 1 ]
}" "$(cat "$tmp/prog.parn")"

e2e_summary parn_extensions "extension"
