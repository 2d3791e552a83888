/* Insertion sort of a small array of unsigned ints. */
unsigned int a[16] = {9, 3, 14, 1, 12, 7, 0, 15, 5, 10, 2, 13, 8, 4, 11, 6};
void isort(unsigned int *v, unsigned char n) {
  unsigned char i, j;
  unsigned int k;
  for (i = 1; i < n; i++) {
    k = v[i];
    j = i;
    while (j > 0 && v[j - 1] > k) {
      v[j] = v[j - 1];
      j--;
    }
    v[j] = k;
  }
}
void main(void) { isort(a, 16); }
