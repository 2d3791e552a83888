/* From the pointer and structure runs. */
struct T { unsigned char a; unsigned int b; unsigned char c[4]; };
struct T s1 = {1, 0x0203, {4, 5, 6, 7}}, s2;
struct O { unsigned char k; struct T in; } o;
void main(void) {
 s2 = s1;
 s2.b = 0x1111;
 s2.c[3] = 9;
 o.in = s2;
 o.k = 0x77;
}
