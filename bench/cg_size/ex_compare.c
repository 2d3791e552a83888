/* From the pointer and structure runs. */
unsigned char buf[4];
const unsigned char t[4] = {1, 2, 3, 4};
unsigned int w[4];
unsigned char *p, *q;
const unsigned char *cp, *cq;
unsigned int *wp, *wq;
unsigned char r[16];
int d, e, g;
void setp(void) { p = &buf[1]; q = &buf[3]; cp = &t[0]; cq = &t[2]; wp = &w[0]; wq = &w[3]; }
void clrp(void) { p = 0; q = 0; }
void main(void) {
 setp();
 /* After setp, r[0], r[3], r[4], r[7] and r[9] stay 0 and the other tests store 1. */
 if (p == q) r[0] = 1;
 if (p != q) r[1] = 1;
 if (p < q) r[2] = 1;
 if (p >= q) r[3] = 1;
 if (p > q) r[4] = 1;
 if (p <= q) r[5] = 1;
 if (p == &buf[1]) r[6] = 1;
 if (q != &buf[3]) r[7] = 1;
 if (p) r[8] = 1;
 if (!q) r[9] = 1;
 if (cp < cq) r[10] = 1;
 if (cq == &t[2]) r[11] = 1;
 if (wp < wq) r[12] = 1;
 if (wq != 0) r[13] = 1;
 if (wq == &w[3]) r[14] = 1;
 /* Differences count elements, not bytes: d is 2, e is 3 and g, taken backwards, is -2. */
 d = q - p;
 e = wq - wp;
 g = cp - cq;
}
