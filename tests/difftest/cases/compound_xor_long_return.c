/* A short's ^= by a conditional of two long constants, returned as an
** unsigned short: the value is the short before the ^=.
** want: r1=0x001f
** got:  r1=0xffe1 (both models, optimizer on and off) */
unsigned int r1;
unsigned char k = 1;
static unsigned short tf(void) {
  short s0;
  return (s0 = ((short)(-31L)), s0 ^= (k ? 0xFFFFFFFEL : 0xCL));
}
void main(void) {
  r1 = tf();
  asm("sleep");
}
