/*
 * Calls one compiler built-in after another, from pin and port I/O through bit, byte and memory
 * work to timers, interrupts and sleep, passing results along in the globals.
 */
#device PIC18F452
#use fast_io(B)
#use fixed_io(C_outputs=31760,31761)
#use standard_io(D)
int a[4], x, y;
long w;
#int_timer0
void t() { output_toggle(31753); clear_interrupt(0xF220); }
void main() {
  output_high(31752); output_low(31768); output_float(31769); output_bit(31770, x > 2);
  x = input(31771); y = input_state(31772); output_d(x); x = input_e(); set_tris_e(y);
  set_tris_b(0xF0); port_b_pullups(1); ext_int_edge(1, 0);
  /* Bit 9 lies in the second byte of w, so the test relies on w being wider than 8 bits. */
  bit_set(x, 3); bit_clear(w, y); if (bit_test(w, 9)) swap(x);
  /* With x 2 and y 3 both joins give 0x0203, and make8(w, 1) takes the 2 back out. */
  w = make16(x, y); w = make32(x, y); x = make8(w, 1); x = abs(y);
  shift_left(a, 4, x); shift_right(&a[1], 2, 1); rotate_left(a, 3); rotate_right(a, 12);
  x = isamong(y, "aeiou"); x = toupper(y); x = tolower('Q');
  memset(a, 0, 4); memcpy(a, "abc", 3); strcpy(a, "z"); x = read_bank(1, y); write_bank(2, y, x);
  setup_timer_0(0x48); set_timer0(w); w = get_timer1(); setup_wdt(x); setup_counters(0x20, 3);
  enable_interrupts(0xF220); enable_interrupts(0xF2C0); disable_interrupts(0xF2C0);
  set_pwm1_duty(w); restart_wdt(); x = restart_cause(); sleep();
}
