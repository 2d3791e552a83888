/* From the pointer and structure runs. */
unsigned int w[4];
unsigned int *wp;
unsigned int v, u;
unsigned char buf[3] = {5, 6, 7};
unsigned char *bp;
unsigned char sum;
void setb(void) { bp = &buf[0]; }
void clrb(void) { bp = 0; }
void main(void) {
 wp = &w[1];
 *wp = 0x1234;
 v = *wp;
 /* Moves two elements, so the copy lands in w[3], the last one, and u reads back 0x1234. */
 wp += 2;
 *wp = v;
 u = *wp;
 setb();
 sum = *bp;
 bp += 1;
 sum += *bp;
 bp += 1;
 sum += *bp;
}
