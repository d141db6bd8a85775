/* Pin and port built-ins: each step's effect on the latch, direction and port registers is
 * read back into OUT. Port C runs as FIXED_IO with C0 and C1 outputs, port D as FAST_IO, the
 * other ports as STANDARD_IO. */
#ifdef JX_PIC
#use fixed_io(C_outputs=PIN_C0, PIN_C1)
#use fast_io(D)
#byte PORTB = 0xF81
#byte PORTC = 0xF82
#byte PORTD = 0xF83
#byte LATB = 0xF8A
#byte LATC = 0xF8B
#byte LATD = 0xF8C
#byte TRISB = 0xF93
#byte TRISC = 0xF94
#byte TRISD = 0xF95
#byte INTCON2 = 0xFF1
#else
#define PORTB jx_port(0xF81)
#define PORTC jx_port(0xF82)
#define PORTD jx_port(0xF83)
#define LATB JX_SFR(0xF8A)
#define LATC JX_SFR(0xF8B)
#define LATD JX_SFR(0xF8C)
#define TRISB JX_SFR(0xF93)
#define TRISC JX_SFR(0xF94)
#define TRISD JX_SFR(0xF95)
#define INTCON2 JX_SFR(0xFF1)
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
  /* Pull-ups on port B pins that were never driven. */
  port_b_pullups(TRUE);
  record(INTCON2 & 0x80);
  v = input_b();
  record(v);
  record(TRISB);
  port_b_pullups(FALSE);
  record(INTCON2 & 0x80);

  /* Port B, standard I/O: each pin built-in sets its own direction bit. */
  output_high(PIN_B0);
  output_low(PIN_B1);
  output_high(PIN_B2);
  output_toggle(PIN_B2);
  output_toggle(PIN_B3);
  record(LATB);
  record(TRISB);
  record(PORTB & 0x0F);         /* the output pins (B4-B7 keep their pulled-up level) */
  level = 1;
  output_bit(PIN_B4, level);
  output_bit(PIN_B5, 1);
  output_bit(PIN_B0, 0);
  level = 0;
  output_bit(PIN_B3, level);
  record(LATB);
  record(TRISB);
  output_float(PIN_B5);
  record(TRISB);
  v = input(PIN_B6);
  record(TRISB);
  record(input(PIN_D7));        /* FAST_IO: no direction code; a never-driven pin reads 0 */
  record(TRISD);
  record(input_state(PIN_B4));  /* an output pin reads its latch */
  record(input_state(PIN_B1));
  if (input_state(PIN_B4)) record(0x55); else record(0xAA);

  /* Whole ports. */
  output_b(0x3C);
  record(LATB);
  record(TRISB);
  v = input_b();
  record(TRISB);
  set_tris_b(0x0F);
  record(TRISB);
  output_high(PIN_B7);
  record(PORTB & 0xF0);         /* B0-B3 float (pins once driven keep no defined level) */

  /* Port C, fixed I/O: every direction change writes the fixed value. */
  set_tris_c(0xFF);
  record(TRISC);
  output_high(PIN_C0);
  record(TRISC);
  record(LATC);
  output_c(0x81);
  record(TRISC);
  record(LATC);

  /* Port D, fast I/O: no built-in touches the direction register. */
  set_tris_d(0xF0);
  output_d(0x0F);
  output_high(PIN_D6);
  output_low(PIN_D0);
  record(TRISD);
  record(LATD);
  record(PORTD & 0x0F);         /* the output pins */
  output_float(PIN_D1);         /* output_float floats the pin even under FAST_IO */
  record(TRISD);
  v = input_d();
  record(TRISD);
  record(v & 0x0D);
}
