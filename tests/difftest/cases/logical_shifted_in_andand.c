/* A "||" value shifted left, as an operand of "&&", tests as 0: the
** shifted truth value is tested at its own width.  The same shift stored,
** or tested by "?:", is right.
** want: r3=0x0001
** got:  r3=0x0000 (both models, optimizer on and off) */
unsigned int r3;
int a = 1, b = 0, cc = 1;
static void tf(void) {
  r3 = a && (b || cc) << 9;
}
void main(void) {
  tf();
  asm("sleep");
}
