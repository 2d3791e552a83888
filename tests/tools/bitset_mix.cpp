// The bit-set variant check: this program links both variants, which the
// build must refuse (the test expects the link to fail).
int bitsetMixOne(void);

int main(void) { return bitsetMixOne() ? 0 : 1; }
