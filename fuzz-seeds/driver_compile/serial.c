/*
 * Exercises delays, several RS232 streams and I2C as both master and slave.
 */
#device PIC18F452
#use delay(clock=20000000, restart_wdt)
#use rs232(baud=9600, xmit=31766, rcv=31767, errors, stream=PC)
#use rs232(baud=115200, xmit=31753, rcv=31752, parity=E, float_high, return=31753)
#use rs232(baud=2400, xmit=31754, rcv=31755, invert, bits=7, disable_ints)
#use i2c(master, scl=31763, sda=31764, fast, force_hw)
#use i2c(slave, scl=31763, sda=31764, address=0xA0)
#use i2c(master, scl=31768, sda=31769, multi_master, restart_wdt)
char buf[8];
int x;
long w;
void main() {
  delay_cycles(7); delay_us(10); delay_us(1000); delay_ms(1000); delay_ms(x); delay_us(x);
  /* Calls without a stream name use the latest #use rs232, the 2400 baud one; PC selects the 9600
     baud one. */
  putchar('A'); putchar(x, PC); puts("Hello"); puts(buf, 2); x = getch(); x = getch(PC);
  /* kbhit only tests for a waiting character, whereas getch blocks until one comes. */
  gets(buf); gets(buf, 3); if (kbhit()) x = 1; setup_uart(19200); set_uart_speed(0, PC);
  /* i2c_read(0) withholds the acknowledge, telling the sender that no further byte is wanted. */
  i2c_start(); x = i2c_write(0xA0); x = i2c_read(); x = i2c_read(0); i2c_start(2); i2c_stop();
  if (i2c_poll()) x = 2;
}
