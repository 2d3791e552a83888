/* A || whose left operand is a call, as the operand of arithmetic: the
** call's value is used in place of the 0 or 1 of the ||.
** want: r1=0x0000 r2=0x0001 r3=0xffff
** got:  r1=0x0046 (both models), r3=0x00ff (compiled); optimizer on and
**       off.  With the operands in a bigger program r3 came out 0x6260
**       (compiled) and 0x0060 (reentrant), r1 0x3b3a (reentrant). */
unsigned int u = 0xFFFE;
unsigned int g = 0;
unsigned int r1, r2, r3;
static unsigned char id(unsigned char x) { return x; }
void main(void) {
  r1 = u % (id(98) || g);
  r2 = id(98) || g;
  r3 = u + (id(98) || g);
  asm("sleep");
}
