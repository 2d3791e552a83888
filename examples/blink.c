/* A small NYX18 program: toggle a port bit in a busy loop. */
#define LED_MASK 0x01

volatile unsigned char port_b;

static void delay(unsigned int n)
{
    while (n--)
        ;
}

int main(void)
{
    for (;;) {
        port_b ^= LED_MASK;
        delay(1000);
    }
    return 0;
}
