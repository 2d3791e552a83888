/* From the pointer and structure runs. */
unsigned char buf[3] = {11, 22, 33};
unsigned char *p;
unsigned char x, y;
void main(void) {
 p = &buf[0];
 x = *p;
 p += 1;
 x += *p;
 p += 1;
 x += *p;
 y = x;
 *p = y;
}
