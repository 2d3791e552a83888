#!/usr/bin/env bash
# parn's configuration words: the __config statement forms checked against
# the configuration data and the macro map, configuration variables, and
# the map file's errors.  tiny.cfgdata: CONFIG1L, CONFIG1H (no settings),
# CONFIG2L (WDTE, BOR), CONFIG3L (LVP, no value for its default), IDLOC0-3;
# tiny14.cfgdata: CONFIG, IDLOC0-3.
set -u
source "$ORVIK_SOURCE_DIR/tests/e2e/lib/common.bash"
source "$ORVIK_SOURCE_DIR/tests/e2e/lib/parn.bash"
e2e_scratch
fix="$ORVIK_FIXTURES/parn_config"
cfg18=(--legacy_config=1 "--cfgdata=$fix/tiny.cfgdata" "--cfgmap=$fix/tiny.cfgmap")

# __CONFIG: map macros (each setting written once, however often given;
# a macro's newest pair first; a macro without settings), literal values
# and unknown macros.
src macros <<'EOF'
__config(__CONFIG, nyx18, "WDTDIS");
__config(__CONFIG, nyx18, "WDTDIS & PLAIN");
__config(__CONFIG, nyx18, "0x3FFF&NOSUCH	SAFE");
__config(__CONFIG, nyx18, 5);
EOF
run macros "${cfg18[@]}"
check "__CONFIG: records" "[p x WDTE=OFF ]
[p x BOR=ON ]" "$(records macros)"
check "__CONFIG: messages" "1 0 0 1389 318" "$st $(msgs macros)"
has macros "(0) Cannot use literal values (0x3FFF) with __CONFIG(), use __PROG_CONFIG() instead" || fail "literal value"
has macros "(0) Unknown macro (NOSUCH) used in __CONFIG()" || fail "unknown macro"
check "__CONFIG: position lines" "\"1 macros.c
[p x WDTE=OFF ]
\"3
[p x BOR=ON ]" "$(body macros)"

# __PROG_CONFIG for NYX18: low and high bytes; a register of that number
# alone; no register; a value that is no constant; a missing ",".
src prog <<'EOF'
__config(__PROG_CONFIG, nyx18, 1, 0x1234);
__config(__PROG_CONFIG, nyx18, 2, 0x1E);
__config(__PROG_CONFIG, nyx18, 9, 1);
__config(__PROG_CONFIG, nyx18, 1, prog);
__config(__PROG_CONFIG, nyx18, 1 2);
EOF
run prog "${cfg18[@]}"
check "__PROG_CONFIG: records" "[p x CONFIG1L=0x34 ]
[p x CONFIG1H=0x12 ]
[p x WDTE=OFF ]
[p x BOR=ON ]" "$(records prog)"
has prog "(0) Can't find config word 9 used in in __PROG_CONFIG() (warning)" || fail "missing config word"
check "__PROG_CONFIG: messages" "1 0 192 236 372" "$st $(msgs prog)"

# __IDLOC: hexadecimal digits; another character gives 0 and warning 1436
# (level -1); an unknown statement.
src idloc <<'EOF'
__config(__IDLOC, nyx18, "12G4");
__config(__FOO, nyx18, 1, (2, 3));
EOF
run idloc "${cfg18[@]}" -W-1
check "__IDLOC: records" "[p x IDLOC0=0x1 ]
[p x IDLOC1=0x2 ]
[p x IDLOC2=0x0 ]
[p x IDLOC3=0x4 ]" "$(records idloc)"
check "__IDLOC: messages" "1 1436 0" "$st $(msgs idloc)"
grep -q '(1436) "G" is not a valid nibble; use hexidecimal digits only' "$tmp/idloc.err" || fail "1436 text"
has idloc "(0) Unknown config statement (__FOO, nyx18)" || fail "unknown statement"

# NYX12/NYX14 forms: __PROG_CONFIG word 1 on a device with one CONFIG
# register, __IDLOC7 with 7-bit values, a word that does not exist.
src mid <<'EOF'
__config(__PROG_CONFIG, nyx, 1, 0x3F72);
__config(__IDLOC7, nyx, 1, 2, 0x83, 4);
__config(__PROG_CONFIG, nyx, 2, 1);
__config(__IDLOC7, nyx, 1, mid);
EOF
run mid --legacy_config=1 "--cfgdata=$fix/tiny14.cfgdata"
check "mid-range: records" "[p x CONFIG=0x3F72 ]
[p x IDLOC0=0x1 ]
[p x IDLOC1=0x2 ]
[p x IDLOC2=0x3 ]
[p x IDLOC3=0x4 ]" "$(records mid)"
check "mid-range: messages" "1 0 192 236" "$st $(msgs mid)"

# Configuration variables: a non-automatic variable named after a
# register with a constant initialiser programs it; automatic ones and
# other names do not; a later contradicting pragma is 1389.
src vars <<'EOF'
unsigned char CONFIG2L = 0x1E;
unsigned char CONFIG1H = 0x12;
int other = 3;
void f(void) { unsigned char CONFIG1L = 0x55; CONFIG1L++; }
#pragma config CONFIG1H=0x13
EOF
run vars "${cfg18[@]}"
check "variables: records" "[p x WDTE=OFF ]
[p x BOR=ON ]
[p x CONFIG1H=0x12 ]" "$(records vars)"
check "variables: messages" "1 1389" "$st $(msgs vars)"

# A register value that leaves a setting at its default, which has no
# value record, writes nothing for it; programming it later still does.
src later <<'EOF'
unsigned char CONFIG3L = 0;
#pragma config LVP=ON
EOF
run later "${cfg18[@]}"
check "setting left at its default, programmed later" "0 [p x LVP=ON ]" "$st $(records later)"

# A setting given a number that is no value of it is written as the
# number (1386); a value wider than its register is cut (1388).
src num <<'EOF'
#pragma config BOR=1
#pragma config WDTE=1
__config(__PROG_CONFIG, nyx18, 1, 0x1FF34);
EOF
run num "${cfg18[@]}"
check "numbers: records" "[p x BOR=0x1 ]
[p x WDTE=ON ]
[p x CONFIG1L=0x34 ]
[p x CONFIG1H=0xFF ]" "$(records num)"
check "numbers: messages" "0 1386 1388" "$st $(msgs num)"

# The macro map: a line without a setting or without a value is an error;
# the other lines still count; a second --cfgmap= is ignored.
run macros --legacy_config=1 "--cfgdata=$fix/tiny.cfgdata" "--cfgmap=$fix/broken.cfgmap"
has macros "(0) macro (NOSETTING) mapping missing pragma config setting" || fail "map: missing setting"
[ "$(grep -c 'mapping missing pragma config value' "$tmp/macros.err")" -eq 2 ] || fail "map: missing values"
check "map: WDTDIS still mapped" "[p x WDTE=OFF ]" "$(records macros)"
run macros "${cfg18[@]}" "--cfgmap=$fix/broken.cfgmap"
if grep -q 'mapping missing' "$tmp/macros.err"; then fail "a second --cfgmap= is read"; fi

e2e_summary parn_config "configuration"
