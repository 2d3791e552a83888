/* From the pointer and structure runs. */
struct S { unsigned char a; unsigned int b; unsigned char c; };
struct O { unsigned char k; struct S in; unsigned char z; } o;
void main(void) {
 o.k = 1;
 o.in.b = 0xBEEF;
 o.in.c = 5;
 o.z = o.in.c;
}
