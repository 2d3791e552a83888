/* A __uint24 local /= an unsigned long element: the quotient must be that
** of unsigned long (16564727 / 2871026039 = 0); 7 comes out, as if the
** element were cut to 24 bits first.  By an unsigned long variable it is
** right.  Likely one root with schar_div_assign_uint_elem.c (the element
** of a compound division converted to the left operand's type).
** want: r1=0x00000000 r2=0x00000000
** got:  r1=0x00000007 (both models, optimizer on and off) */
unsigned long ga[6] = {1, 2, 3, 4, 2871026039UL, 5};
unsigned char gi = 4;
unsigned long big = 2871026039UL;
unsigned long r1, r2;
static void tf(void) {
  __uint24 s0;
  s0 = 16564727UL;
  s0 /= ga[gi];
  r1 = s0;
}
void main(void) {
  __uint24 t;
  tf();
  t = 16564727UL;
  t /= big;
  r2 = t;
  asm("sleep");
}
