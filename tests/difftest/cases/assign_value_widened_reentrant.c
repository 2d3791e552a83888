/* Under the reentrant model the value of an assignment to an unsigned int
** local from a signed char, stored to an unsigned long, is the char
** sign-extended (0xffffffff) instead of the unsigned int's 0x0000ffff.
** Assigning first and storing the local after is right.
** want: r1=0x0000ffff r2=0x0000ffff
** got:  r1=0xffffffff (reentrant, optimizer on and off) */
unsigned long r1, r2;
static void tf(unsigned int p0, unsigned long p1) {
  unsigned int s0;
  signed char l1;
  l1 = -1;
  r1 = (s0 = l1);
}
static void tg(unsigned int p0) {
  unsigned int s0;
  signed char l1;
  l1 = -1;
  s0 = l1;
  r2 = s0;
}
void main(void) {
  tf(0xF175U, 2699356180UL);
  tg(1);
  asm("sleep");
}
