/* From the pointer and structure runs. */
unsigned char i, x, bad, ones, negs;
signed char s;
void main(void) {
 i = 0;
 do {
  x = i;
  x >>= 7;
  s = (signed char)i;
  s >>= 7;
  if (i & 0x80) {
   if (x != 1) bad += 1;
   if (s != -1) bad += 1;
  } else {
   if (x != 0) bad += 1;
   if (s != 0) bad += 1;
  }
  ones += x;
  if (s == -1) negs += 1;
  /* The wrap from 255 to 0 ends the loop after 256 passes, which leaves ones at 128. */
  i += 1;
 } while (i != 0);
}
