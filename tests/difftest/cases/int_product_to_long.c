/* The product of two int variables stored to a long loses its sign: it is
** zero-extended (a product by a constant is widened right).  So is an
** unsigned long product cast to int (r5).
** want: r1=0xfffffed8 r2=0xfffffed8 r3=0xfffffed8 r4=0xfffffed8 r5=0xffffe774
** got:  r1=0x0000fed8 r2=0x0000fed8 r3=0x0000fed8 r5=0x0000e774 (both models,
**       optimizer on and off) */
int i = 8, j = -37;
unsigned char c = 8;
short s = -37;
unsigned long l = 0x1234E774UL;
int one = 1;
long r1, r2, r3, r4, r5;
void main(void) {
  r1 = i * j;
  r2 = (long)(i * j);
  r3 = c * s;
  r4 = j * 8;
  r5 = (int)(l * one);
  asm("sleep");
}
