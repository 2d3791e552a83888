/* A function returning unsigned long the quotient of a local __int24
** array element (at a local index) by an int: under the compiled model the
** top byte of the value comes back 0x01 instead of the sign's 0xFF.
** Returning the element alone is right.
** want: r1=0xfffffff9
** got:  r1=0x01fffff9 (compiled, optimizer on and off) */
int one = 1;
unsigned long r1;
static unsigned long f(void) {
  __int24 la[2];
  unsigned char li;
  la[0] = 3;
  la[1] = -7;
  li = 1;
  return la[li] / one;
}
void main(void) {
  r1 = f();
  asm("sleep");
}
