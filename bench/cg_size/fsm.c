/* A state machine that finds the words "on" and "off" in a byte stream. */
const unsigned char text[] = "xxonyyoffzzonoff";
unsigned char ons, offs;
void main(void) {
  unsigned char state = 0, i;
  for (i = 0; i < sizeof text - 1; i++) {
    unsigned char c = text[i];
    switch (state) {
    case 0: state = c == 'o' ? 1 : 0; break;
    case 1: if (c == 'n') { ons++; state = 0; } else if (c == 'f') state = 2; else state = c == 'o' ? 1 : 0; break;
    case 2: if (c == 'f') offs++; state = c == 'o' ? 1 : 0; break;
    }
  }
}
