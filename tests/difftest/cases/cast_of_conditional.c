/* A cast to char of a ?: whose operands are an unsigned long element and
** a member reached through a pointer is lost under the compiled model:
** the whole unsigned long is stored.  (The reentrant model refuses it:
** 712.)  Compare cast_of_comma.c.
** want: r1=0x00000017 r2=0x00000017
** got:  r1=0x671fbf17 r2=0x671fbf17 (compiled, optimizer on and off) */
unsigned long ga[6] = {1, 2, 3, 4, 65535UL, 3};
int gi = 4;
struct S { signed char f0; unsigned int f1; unsigned long f2; } gs = {-128, 65502U, 1730133783UL};
struct S *gp = &gs;
unsigned long r1, r2;
static void tf(char p0) {
  r1 = ((char)(+(p0 ? ga[gi] : gp->f2)));
  r2 = (char)(p0 ? ga[gi] : gp->f2);
}
void main(void) {
  tf(0);
  asm("sleep");
}
