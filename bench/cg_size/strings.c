/* String copy and compare. */
char a[16], b[16];
int r1, r2;
void scopy(char *d, const char *s) {
  while ((*d = *s) != 0) { d++; s++; }
}
int scmp(const char *s, const char *t) {
  while (*s != 0 && *s == *t) { s++; t++; }
  /* Bytes compare as unsigned: "hello" against "help" stops at 'l' and 'p' and gives 108 - 112 =
     -4. */
  return (unsigned char)*s - (unsigned char)*t;
}
void main(void) {
  scopy(a, "hello");
  scopy(b, "help");
  r1 = scmp(a, b);
  r2 = scmp(a, a);
}
