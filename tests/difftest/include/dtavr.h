/* The end of an exprgen program on the AVR reference, which cross-checks
** the generator's own model of C: the result arrays are sent out of UART0 as hex digits
** between < and > (the simulator has no memory dump), then the core
** stops. */
#define DT_UCSR0A (*(volatile unsigned char *)0xC0)
#define DT_UDR0 (*(volatile unsigned char *)0xC6)

static void dt_put(unsigned char c) {
  while ((DT_UCSR0A & 0x20) == 0) {}
  DT_UDR0 = c;
}

static void dt_begin(void) { dt_put('<'); }

static void dt_bytes(const void *p, unsigned int n) {
  const unsigned char *b = (const unsigned char *)p;
  unsigned int i;
  for (i = 0; i < n; i++) {
    dt_put("0123456789abcdef"[b[i] >> 4]);
    dt_put("0123456789abcdef"[b[i] & 15]);
  }
}

static void dt_finish(void) {
  dt_put('>');
  dt_put('\n');
  __asm__ volatile("cli\n\tsleep");
}
