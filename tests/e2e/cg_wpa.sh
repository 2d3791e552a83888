#!/usr/bin/env bash
# The whole-program pass on real intermediate code: a program without
# main (1091, none in the feature-list run), never-called functions (520,
# 2053 for an inline one, only from -W-3), a function whose address is taken but that is never
# called, the completed points-to sets and the data-size summary, and a -Q
# arc to an undeclared callee, an object at a fixed address.
set -u
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/cg.bash"
e2e_scratch

# wpa NAME: the pass's dump lines of the run, markers excluded.
wpa() { sed -n '/^=== dump wpa ===$/,/^=== end ===$/p' "$tmp/$1.log" 2>/dev/null | sed '1d;$d'; }

# Each case: a run name, a bar, the status, a bar, the message numbers of
# stderr, a bar, the options; the programs are made below by run name.
cparn nomain 'void f(void) {}'
cparn unused 'void f(void) {}\nvoid main(void) {}'
cparn inline 'inline void f(void) {}\nvoid main(void) {}' -QT,inline
while IFS='|' read -r name want nums opts; do
  # shellcheck disable=SC2086
  cgrun "$name$opts" $opts "$tmp/$name.parn"
  check "$name [$opts]" "$want|$nums" "$st|$(msgnums "$tmp/$name$opts.err")"
done <<'CASES'
nomain|1|1091|
nomain|0||-F
unused|0||
unused|0|520|-W-3
inline|0|2053|-W-3
CASES
grep -qF 'main function "_main" not defined' "$tmp/nomain.err" || fail "1091 text: $(cat "$tmp/nomain.err")"
[ ! -e "$tmp/nomain.as" ] || fail "1091 left an output behind"
check "520 text" 'unused.c: 2: (520) function "_f" is never called (warning)' "$(cat "$tmp/unused-W-3.err")"

# An unused function whose address is taken stays defined, as 0.
cparn addr 'void f(void) {}\nvoid (*fp)(void) = f;\nvoid main(void) {}'
cgrun addr "$tmp/addr.parn"
check "address taken" ";; Function _f is unused but had its address taken
global _f
_f equ 0" "$(grep -A2 '^;; Function _f is unused' "$tmp/addr.as")"

# Completed points-to sets: r = *q with q = &p and p = &x gives r x.
cparn ptrs 'unsigned char x;\nvoid main(void) { unsigned char *p, **q, *r; p = &x; q = &p; r = *q; }'
cgrun ptrs "$tmp/ptrs.parn"
check "points-to" "ptr main@p 2 _x
ptr main@q 2 main@p
ptr main@r 2 _x" "$(wpa ptrs | grep '^ptr ')"

# The data-size summary: the string with its terminator, one cleared byte.
cparn sizes 'const char *m = "hello";\nunsigned char b;\nvoid main(void) { b = *m; }'
cgrun sizes "$tmp/sizes.parn"
check "sizes" ";!    Strings     6
;!    BSS         1" "$(grep -E '^;!    (Strings|BSS) ' "$tmp/sizes.as")"
# Global allocation places both in the first data bank the device gives.
# The reader measures the initialiser, so the pointer points to the
# string's own symbol in program memory and takes the size the test target
# gives for it (2 bytes: the string is not at a fixed address).
check "objects" "obj _m data BANK0 2
obj _b bss BANK0 1" "$(wpa sizes | grep '^obj ')"
check "initialised pointer" "ptr _m 2 STR_1" "$(wpa sizes | grep '^ptr _m ')"

# An object at a fixed address is carved out of the space it lies in (split
# into the halves below and above it) and kept on the persistent list.
cparn abs 'unsigned char r @ 0x20;\nvoid main(void) { r = 1; }'
cgrun abs "$tmp/abs.parn"
check "absolute object" "0|obj _r nv COMRAMl 1 @0x20" "$st|$(wpa abs | grep '^obj ')"

# A -Q arc to an undeclared callee makes it a function and keeps the arc.
cgrun qarc -Q_main:_ext "$tmp/unused.parn"
check "-Q arc" "0|arc _main _ext 1 0" "$st|$(wpa qarc | grep '^arc ')"

e2e_summary cg_wpa "whole-program pass"
