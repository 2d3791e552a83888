/* Times libdivsufsort on N random byte values (1..255, the same generator
** idea as tamb_sa_time bytes): prints "sa SECONDS".  Built and run only by
** bench/tamb_sa_bench.sh, against Debian's libdivsufsort-dev. */
#include <divsufsort.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(int argc, char **argv) {
  long n = argc > 1 ? atol(argv[1]) : 0;
  if (n < 1) return 2;
  sauchar_t *t = malloc((size_t)n);
  saidx_t *sa = malloc(sizeof(saidx_t) * (size_t)n);
  if (!t || !sa) return 1;
  srand(20);
  for (long i = 0; i < n; i++) t[i] = (sauchar_t)(1 + rand() % 255);
  t[n - 1] = 0;
  struct timespec a, b;
  clock_gettime(CLOCK_MONOTONIC, &a);
  if (divsufsort(t, sa, (saidx_t)n) != 0) return 1;
  clock_gettime(CLOCK_MONOTONIC, &b);
  printf("sa %.3f\n", (double)(b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) / 1e9);
  return 0;
}
