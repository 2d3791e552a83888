/* A first-order fixed-point low-pass filter (Q8) over a sample buffer. */
int in[16] = {0, 100, 200, 300, 400, 500, 600, 700, 800, 700, 600, 500, 400, 300, 200, 100};
int out[16];
void filter(const int *x, int *y, unsigned char n) {
  long acc = 0;
  unsigned char i;
  for (i = 0; i < n; i++) {
    acc += ((long)x[i] << 8) - acc;
    acc >>= 1;
    y[i] = (int)(acc >> 8);
  }
}
void main(void) { filter(in, out, 16); }
