/* Under the reentrant model a long remainder (a runtime call) of a member
** by an element, stored into an element of an unsigned long array in a
** function with parameters, stores garbage; into a scalar it is right.
** Perhaps one root with the known fault of || of a call stored in an
** element (a call's value stored into an element).
** want: r1=0xffffffff r2=0xffffffff
** got:  r2=0x2f6c4445 (reentrant, optimizer on and off) */
struct S { unsigned char f0; signed char f1; } gs = {26, -1};
struct S *gp = &gs;
long ga[6] = {-23L, 35L, 1, 2, 1749671389L, 5};
unsigned int gi = 4;
unsigned long r[50];
long r1, r2;
static void tf(long p0, int p1, __uint24 p2) {
  r[38] = gp->f1 % ga[gi];
  r1 = gp->f1 % ga[gi];
}
void main(void) {
  tf(1610604070L, 0x7FFE, 8388607L);
  r2 = r[38];
  asm("sleep");
}
