#!/usr/bin/env bash
# parn's function pragmas (the attribute table, intrinsic, printf_check),
# the Vorn section and interrupt pragmas with _asm blocks, and the IAR
# pragmas.
set -u
source "$ORVIK_SOURCE_DIR/tests/e2e/lib/common.bash"
source "$ORVIK_SOURCE_DIR/tests/e2e/lib/parn.bash"
e2e_scratch
quals=(-QI,interrupt -QF,__fastcall16 -QN,inline)

# The attribute table gives qualifiers (letters I, F, N) and addresses to
# functions declared before or after the pragma, and a redeclaration
# after the pragma is no conflict.
src attr <<'EOF'
void early(void);
#pragma interrupt_handler early 2 interrupt_handler h 4 fastcall16 fc
void h(void);
void h(void) { }
void early(void) { }
void fc(void) { }
#pragma inline il
static void il(void) { }
#pragma abs_address 0x100 end_abs_address
EOF
run attr --cfgdata=disabled "${quals[@]}"
check "attribute table: status and messages" "0 967" "$st $(msgs attr)"
check "attribute table: records" "[v \$root\$_h \`(v ~T0 @X0 0 e ]
[v _h \`(Iv ~T0 @X0 1 ef@4 ]
[v \$root\$_early \`(v ~T0 @X0 0 e ]
[v _early \`(Iv ~T0 @X0 1 ef@2 ]
[v _fc \`(Fv ~T0 @X0 1 ef ]
[v _il \`(Nv ~T0 @X0 1 sf ]" "$(grep '^\[v' "$tmp/attr.parn")"
# Without "__fastcall16" registered the group is unknown.
run attr --cfgdata=disabled -QI,interrupt -QN,inline
check "attribute pragmas need __fastcall16" "335 335 967" "$(msgs attr)"

# intrinsic: the marker after the symbol's record; printf_check: format checks (331).
src fn <<'EOF'
#pragma intrinsic memcpy printf_check myprintf
void *memcpy(void *d, const void *s, unsigned n);
int myprintf(const char *f, ...);
int other(const char *f, ...);
void g(void) { memcpy(0, 0, 0); myprintf("%d %d", 1); other("%d %d", 1); }
EOF
run fn --cfgdata=disabled -W-1
check "printf_check: only the named function is checked" "0 331" "$st $(msgs fn)"
check "intrinsic marker" "[v _memcpy \`(*v ~T0 @X0 0 ef3\`*v\`*Cv\`ui ]
[p i _memcpy ]" "$(grep -A1 '^\[v _memcpy' "$tmp/fn.parn")"

# Vorn section pragmas: header records after a position line; the errors.
src sec <<'EOF'
int a;
#pragma udata overlay access mysec = 0x100
#pragma code
#pragma romdata access mysec
#pragma idata 9bad
#pragma udata a b
#pragma udata s =
EOF
run sec --cfgdata=disabled --cmode=vorn
check "section pragmas: status" 1 "$st"
check "section pragmas: header area" "$header
\"2 sec.c
[p S u 1 1 mysec @ 256 ]
\"3
[p S c 0 0  ]
\"1 sec.c
[v _a \`i ~T0 @X0 1 e ]" "$(cat "$tmp/sec.parn")"
has sec "(0) access attribute can't be used with a ROM section" || fail "ROM section with access"
has sec "(0) section name in pragma (9bad) not valid" || fail "bad section name"
[ "$(grep -c 'Syntax error in section pragma' "$tmp/sec.err")" -eq 2 ] || fail "malformed section pragmas"

# Vorn interrupt pragmas: the record and the interrupt mark; the errors;
# varlocate and tmpdata once per line; an unknown name.
src intr <<'EOF'
#pragma interrupt isr tmpsec save=PROD,section("MATH_DATA") nosave=WREG,section(".tmpdata")
#pragma interruptlow isrl
void isr(void) { }
#pragma interrupt isr2 nosave=FOO
#pragma interrupt isr3 nosave=section("nosuch")
#pragma interrupt 9x
#pragma interrupt isr4 save=section("a b")
#pragma varlocate 1 x varlocate 2 y
#pragma tmpdata foo
#pragma foo
EOF
run intr --cfgdata=disabled --cmode=vorn "${quals[@]}"
check "interrupt pragmas: records" "[p I 1 isr (tmpsec) (PROD) (MATH_DATA) (WREG) (.tmpdata) ]
[p I 0 isrl () () () () () ]" "$(records intr)"
check "interrupt pragmas: the function is an interrupt" "[v _isr \`(Iv ~T0 @X0 1 ef ]" "$(grep '^\[v _isr ' "$tmp/intr.parn")"
[ "$(grep -c 'Invalid nosave location' "$tmp/intr.err")" -eq 2 ] || fail "nosave entries outside the table"
[ "$(grep -c 'Syntax error in interrupt pragma' "$tmp/intr.err")" -eq 2 ] || fail "malformed interrupt pragmas"
check "interrupt pragmas: messages (typed texts show 0)" "0 0 0 0 1403 1403 335" "$(msgs intr)"
check "interrupt pragmas: status" 1 "$st"

# _asm blocks (Vorn): at file level and in a body, ended by _endasm after a
# non-identifier character, following line markers; the end of input inside.
src asm <<'EOF'
_asm
  movlw 1
  nop _endasm
void f(void) {
  _asm movwf x_endasm
  clrf y
  _endasm
}
_asm
# 20 "inc.h"
  bsf a,1
 _endasm
EOF
run asm --cfgdata=disabled --cmode=vorn
check "_asm: status" 0 "$st"
check "_asm: records" "$header
\"2 asm.c
[; <\"   movlw 1 ;# \">
\"3
[; <\"   nop  ;# \">
\"4
[v _f \`(v ~T0 @X0 1 ef ]
{
[e :U _f ]
[f ]
\"5
[; <\"  movwf x_endasm ;# \">
\"6
[; <\"   clrf y ;# \">
\"8
[e :UE 1 ]
}
\"20 inc.h
[; <\"   bsf a,1 ;# \">" "$(cat "$tmp/asm.parn")"
printf '# 1 "e.c"\n_asm\n  nop\n' >"$tmp/e.i"
run e --cfgdata=disabled --cmode=vorn
check "_asm: end of input inside" "1 298" "$st $(msgs e)"

# IAR: __printf_args and inline mark the next function; options after "=";
# message; the ignored pragmas; pack is one of them.
src iar <<'EOF'
#pragma __printf_args
int myprintf(const char *f, ...);
#pragma inline
void g(void) { myprintf("%d %d", 1); }
#pragma inline=forced
#pragma message("hello, world")
#pragma message
#pragma pack 4
#pragma location=0x100
#pragma diag_suppress 1 2
#pragma foo
EOF
run iar --cfgdata=disabled -W-1 --cmode=iar "${quals[@]}"
check "IAR: messages" "331 1438 1378 1403 1403 1403 335" "$(msgs iar)"
has iar "iar.c: 6: message: hello, world" || fail "IAR message text"
check "IAR: inline function and no pack record" "[v _g \`(Nv ~T0 @X0 1 ef ] 0" "$(grep '^\[v _g ' "$tmp/iar.parn") $(records iar | wc -l)"
check "IAR: status" 1 "$st"

e2e_summary parn_dialects "dialect"
