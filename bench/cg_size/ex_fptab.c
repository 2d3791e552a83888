/* From the pointer and structure runs. */
unsigned char log[7];
unsigned char *lp;
void a(void) { *lp = 0xA1; lp += 1; }
void b(void) { *lp = 0xB2; lp += 1; }
void c(void) { *lp = 0xC3; lp += 1; }
void (*const tab[3])(void) = {a, b, c};
void (*ram[3])(void);
void (*fp)(void);
void main(void) {
 lp = &log[0];
 /* The seven calls fill log exactly: 0xB2, 0xC3, 0xA1, 0xC3, 0xC3, 0xA1, 0xB2; an eighth would
    write past it. */
 tab[1](); tab[2](); tab[0]();
 ram[0] = c; ram[1] = a; ram[2] = b;
 fp = ram[0]; fp();
 ram[0](); ram[1](); ram[2]();
}
