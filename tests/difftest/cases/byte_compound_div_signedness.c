/* x /= y and x %= y of bytes of different signedness take the byte
** routine of x's signedness; C promotes both to int (200 / -2 is -100).
** Rows sending them to the int routine (___awdiv/___awmod with both
** operands converted to int) gave these values but put another function
** of an expression program wrong (expression seed 5092, compiled model:
** dt_r2[28] of tf19), so they are not in rtcall.rules yet.
** want: b=0x9c c=0x00 g=0x02
** got:  b=0x00 c=0x01 g=0xc8 (both models, optimizer on and off) */
unsigned char b = 200;
signed char c = -100;
unsigned char g = 200;
signed char sb = -2;
unsigned char uc = 200;
signed char sg = -3;
void main(void) {
  b /= sb;
  c /= uc;
  g %= sg;
  asm("sleep");
}
