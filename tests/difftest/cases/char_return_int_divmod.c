/* A char function returning the int quotient or remainder of its parameter
** by a variable: the reentrant model returns 0xfc whatever the values, the
** compiled one 0 for the quotient.  An int function is right.
** want: r1=0x00 r2=0x01 r3=0x02 r4=0x0000
** got:  r1=0xfc r2=0xfc r3=0xfc (reentrant), r3=0x00 (compiled); optimizer
**       on and off */
int m2 = -2, m3 = 3;
char r1, r2, r3;
int r4;
static char h(int p1) { return p1 % m2; }
static char k(int p1) { return p1 % m3; }
static char q(int p1) { return p1 / m3; }
static int hi(int p1) { return p1 % m2; }
void main(void) {
  r1 = h(-5626);
  r2 = k(7);
  r3 = q(7);
  r4 = hi(-5626);
  asm("sleep");
}
