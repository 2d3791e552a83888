/* A cast of a comma expression is lost: the value of the right operand
** is stored as it is, not converted to the cast's type.
** want: r1=0x00000000 r2=0x00000059
** got:  r1=0x00010000 r2=0x8db5a159 (both models, optimizer on and off).
** (unsigned int)r3 = (unsigned char)(g, m) is refused with 712. */
unsigned long l = 65536UL, m = 0x8DB5A159UL;
short g = 3;
unsigned long r1, r2;
void main(void) {
  r1 = (short)(g, l);
  r2 = (signed char)(g, m);
  asm("sleep");
}
