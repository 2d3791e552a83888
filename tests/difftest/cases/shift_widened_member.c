/* A 3-byte unsigned member widened to long and shifted right by 29 (more
** than its own width) keeps its value: the shift is narrowed to the
** member's width, found undefined there (753) and dropped.
** want: r2=0x0000
** got:  r2=0x00ff (both models, optimizer on and off) */
struct dts { unsigned int f0; unsigned long f1; char f2; __uint24 f3; __int24 f4; };
struct dts gs = {65504U, 3752277449UL, 0xFC, 0xFF, 11};
unsigned int r2;
static void tf(struct dts *ps) {
  r2 = (unsigned int)(((long)ps->f3) >> 29);
}
void main(void) {
  tf(&gs);
  asm("sleep");
}
