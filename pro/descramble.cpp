// The descrambling table of intermediate-code library modules.  The
// librarian compiles this file too, and both code generators (cgnyx18 and
// cgnyx) read with it, so that what it scrambles every reader descrambles.
// Scrambling only keeps a module's text from being read at a glance: it is
// obfuscation, not protection, and anyone with the table (or a module and
// its text) can undo it.
#include "lex.h"

const unsigned char lex_descrambleTable[32] = {
    0x5a, 0x13, 0xc7, 0x88, 0x2e, 0xf1, 0x64, 0x9b, 0x37, 0xd0, 0x45, 0xaa, 0x0c, 0x7f, 0xb6, 0x21,
    0xe8, 0x53, 0x9e, 0x06, 0xcd, 0x72, 0x3b, 0xa4, 0x19, 0xf6, 0x8d, 0x40, 0xbb, 0x65, 0x2c, 0xd7};
