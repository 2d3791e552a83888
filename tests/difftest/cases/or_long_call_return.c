/* Under the compiled model a char function returning unsigned long || a
** call returns 0 (want 1), and so does one returning unsigned long || a
** variable, but only while the first is in the program.
** want: r2=0x01 r3=0x01
** got:  r2=0x00 r3=0x00 (compiled, optimizer on and off) */
unsigned long l = 0xE3B71827UL;
__int24 z = 0;
char r2, r3;
static __int24 get1(void) { return z; }
static char f2(void) { return l || get1(); }
static char f3(void) { return l || z; }
void main(void) {
  r2 = f2();
  r3 = f3();
  asm("sleep");
}
