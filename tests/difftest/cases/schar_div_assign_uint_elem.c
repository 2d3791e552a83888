/* signed char /= an unsigned int element: the quotient must be that of
** unsigned int (65509 / 65534 = 0); it is taken signed (-27 / -2 = 13).
** The same with an unsigned int variable, and r3 = r3 / element, are right.
** want: r1=0x00 r2=0x00 r3=0x00
** got:  r2=0x0d (both models, optimizer on and off) */
unsigned int u = 0xFFFE;
signed char r1 = -27, r2 = -27, r3 = -27;
unsigned int ga[2] = {0xFFFE, 1};
unsigned char gi = 0;
void main(void) {
  r1 /= u;
  r2 /= ga[gi];
  r3 = r3 / ga[gi];
  asm("sleep");
}
