/* A loop storing null into each element of a local array of pointers
** never ends under the compiled model with the optimizer on (csmith seeds
** 22 and 196 hang so); with it off the program is refused (712).
** Perhaps the known fault of the stride of arrays of pointers.
** want: done=0x01
** got:  a hang (compiled, optimizer on) */
unsigned char done;
static int func_1(void) {
  long *l[3];
  int j;
  for (j = 0; j < 3; j++) l[j] = (void*)0;
  return 0;
}
void main(void) {
  func_1();
  done = 1;
  asm("sleep");
}
