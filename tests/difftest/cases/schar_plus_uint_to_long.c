/* signed char + unsigned int is unsigned int: widened to unsigned long it
** is zero-extended; it is sign-extended instead (an int call value plus
** unsigned int is right).
** want: r1=0x0000ffe9 r2=0x0000ffe9 r3=0x0000ffe9
** got:  r1=0xffffffe9 r2=0xffffffe9 (both models, optimizer on and off) */
signed char sc = -24;
unsigned int ui = 1;
int x = -24;
unsigned long r1, r2, r3;
static signed char id(signed char v) { return v; }
void main(void) {
  r1 = sc + ui;
  r2 = id(x) + 1U;
  r3 = x + ui;
  asm("sleep");
}
