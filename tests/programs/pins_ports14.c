/* Pin and port built-ins on the 14-bit core: each step's effect on the port and direction
 * registers is read back into OUT. The ports have no latch register: PORTx reads the pins (an
 * output pin its latch), and a pin built-in's BSF/BCF writes the pins' levels back into the
 * latch. Port C runs as FIXED_IO with C0 and C1 outputs, port D as FAST_IO, the other ports as
 * STANDARD_IO. Reads are masked to pins whose level is defined (gpsim keeps a floated pin at its
 * last driven level). */
// part: 16F877A 16F887
#ifdef JX_PIC
#use fixed_io(C_outputs=PIN_C0, PIN_C1)
#use fast_io(D)
#byte PORTB = 0x06
#byte PORTC = 0x07
#byte PORTD = 0x08
#byte TRISB = 0x86
#byte TRISC = 0x87
#byte TRISD = 0x88
#else
#define PORTB jx_port(0x06)
#define PORTC jx_port(0x07)
#define PORTD jx_port(0x08)
#define TRISB JX_SFR(0x86)
#define TRISC JX_SFR(0x87)
#define TRISD JX_SFR(0x88)
#define OPTION_REG JX_SFR(0x81)
#endif

u8 out[40];
u8 n;

void record(u8 v) { out[n++] = v; }

void test_main(void) {
  u8 v, level;
#ifndef JX_PIC
  jx_host_fixed_io('C', 0xFC);
  jx_host_fast_io('D');
#endif
  n = 0;
  /* Pull-ups on port B pins that were never driven (the PIC16F887 takes the value as its WPUB
   * mask: 0xFF pulls up every pin on both parts). */
  port_b_pullups(0xFF);
  record(OPTION_REG & 0x80);
  v = input_b();
  record(v);
  record(TRISB);

  /* Port B, standard I/O: each pin built-in sets its own direction bit; with the pull-ups on,
   * the input pins read high and a BSF/BCF copies that into their latch. */
  output_high(PIN_B0);
  output_low(PIN_B1);
  output_high(PIN_B2);
  output_toggle(PIN_B2);
  output_toggle(PIN_B3);
  record(PORTB);
  record(TRISB);
  level = 1;
  output_bit(PIN_B4, level);
  output_bit(PIN_B5, 0);
  output_bit(PIN_B0, 0);
  level = 0;
  output_bit(PIN_B3, level);
  record(PORTB);
  record(TRISB);
  output_float(PIN_B5);
  record(TRISB);
  record(PORTB & 0xDF);         /* B5 floats */
  v = input(PIN_B6);
  record(v);
  record(TRISB);
  record(input(PIN_D7));        /* FAST_IO: no direction code; a never-driven pin reads 0 */
  record(TRISD);
  record(input_state(PIN_B4));  /* an output pin reads its latch */
  record(input_state(PIN_B1));
  if (input_state(PIN_B4)) record(0x55); else record(0xAA);

  /* Whole ports. */
  output_b(0x3C);
  record(PORTB);
  record(TRISB);
  v = input_b();                /* every pin floats: only the direction is compared */
  record(TRISB);
  set_tris_b(0x0F);
  record(TRISB);
  output_high(PIN_B7);
  record(PORTB & 0x80);
  port_b_pullups(FALSE);
  record(OPTION_REG & 0x80);
  record(PORTB & 0x80);         /* the output pin */

  /* Port C, fixed I/O: every direction change writes the fixed value. */
  set_tris_c(0xFF);
  record(TRISC);
  output_high(PIN_C0);
  record(TRISC);
  record(PORTC & 0x03);
  output_c(0x81);
  record(TRISC);
  record(PORTC & 0x03);

  /* Port D, fast I/O: no built-in touches the direction register. */
  set_tris_d(0xF0);
  output_d(0x0F);
  output_high(PIN_D6);
  output_low(PIN_D0);
  record(TRISD);
  record(PORTD & 0x0F);         /* the output pins */
  output_float(PIN_D1);         /* output_float floats the pin even under FAST_IO */
  record(TRISD);
  v = input_d();
  record(TRISD);
  record(v & 0x0D);
}
