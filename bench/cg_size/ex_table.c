/* From the pointer and structure runs. */
const unsigned char t[3] = {0x11, 0x22, 0x33};
const unsigned char *cp;
unsigned char x, y;
void main(void) {
 cp = &t[1];
 x = *cp;
 cp += 1;
 y = *cp;
}
