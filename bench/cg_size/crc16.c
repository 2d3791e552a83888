/* CRC-16 (polynomial 0xA001, reflected) over a buffer. */
unsigned char buf[32];
unsigned int crc;
unsigned int crc16(const unsigned char *p, unsigned char n) {
  unsigned int c = 0xFFFF;
  unsigned char i;
  while (n != 0) {
    c ^= *p;
    p += 1;
    for (i = 0; i < 8; i++) {
      /* The low bit leaves first: c = 0x0001 becomes 0 ^ 0xA001 = 0xA001, while c = 0x0002 just
         shifts down to 0x0001. */
      if (c & 1) c = (c >> 1) ^ 0xA001;
      else c >>= 1;
    }
    n -= 1;
  }
  return c;
}
void main(void) {
  unsigned char i;
  for (i = 0; i < 32; i++) buf[i] = i;
  crc = crc16(buf, 32);
}
