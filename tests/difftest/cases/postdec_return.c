/* The value of a post-decrement or post-increment returned by a function
** (or an operand of the returned expression) is not the old value: 1 comes
** back under the compiled model, 0xff for a local under the reentrant one.
** Stored to a global instead of returned, it is right.  (Perhaps one root
** with the post-inc/dec in conditions fault.)
** want: r1=0x16 r2=0x16 r3=0x16 r4=0x16 r5=0x16
** got:  r1=0x01 r2=0x01 r4=0x01 r5=0x01 (compiled), r1=0xff r2=0xff r4=0x01 r5=0x01
**       (reentrant); optimizer on and off */
int zero = 0;
unsigned char g0 = 22, g1 = 22;
char r1, r2, r3, r4, r5;
static char f1(void) { unsigned char s0; s0 = 22; return zero + s0--; }
static char f2(void) { unsigned char s0; s0 = 22; return s0--; }
static char f3(void) { unsigned char s0; s0 = 22; r3 = zero + s0--; return 0; }
static char f4(void) { return zero + g0--; }
static char f5(void) { return g1++; }
void main(void) {
  r1 = f1();
  r2 = f2();
  f3();
  r4 = f4();
  r5 = f5();
  asm("sleep");
}
