/* From csmith seed 83.  Under the reentrant model, *p |= of a call whose
** argument is a comma expression with a call on its left (arguments of 10
** bytes) is lost: a[2] keeps 0x30.  Without the comma it is right; the
** compiled model refuses the program (712).
** want: a=0x00000040000000ff0000002000000010
** got:  a=0x00000040000000300000002000000010 (reentrant, optimizer on and off) */
long g = -1;
long a[4] = {0x10, 0x20, 0x30, 0x40};
static unsigned int f4(long p_5, unsigned int p_6, long p_7) {
  unsigned long l = 0x7812A3CCUL;
  return l;
}
static unsigned char sh(unsigned char x, unsigned int n) { return x << n; }
static void f1(void) {
  long *p = &a[2];
  *p |= sh((f4(1, 5, 8), g), 0);
}
void main(void) {
  f1();
  asm("sleep");
}
