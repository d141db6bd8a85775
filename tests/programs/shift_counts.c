/* Shifts by a count held in a variable, at 8, 16 and 32 bits: counts of 0, 1, 7, 8, 15 and 17,
 * so whole-byte moves and shifts past the width are both covered. */
u8 out[48];
u8 at;
void put4(u32 v) {
  out[at] = v; out[at + 1] = v >> 8; out[at + 2] = v >> 16; out[at + 3] = v >> 24;
  at += 4;
}
u8 counts[6] = {0, 1, 7, 8, 15, 17};

void test_main(void) {
  u8 i;
  u8 c;
  u8 b = 0xA5;
  u16 w = 0xA5C3;
  u32 l = 0x87654321;
  u8 r;
  u16 rw;

  at = 0;
  for (i = 0; i < 4; i++) {
    c = counts[i];
    r = b << c;
    out[at] = r;
    r = b >> c;
    out[at + 1] = r;
    at += 2;
  }
  for (i = 0; i < 5; i++) {
    c = counts[i];
    rw = w << c;
    out[at] = rw; out[at + 1] = rw >> 8;
    rw = w >> c;
    out[at + 2] = rw; out[at + 3] = rw >> 8;
    at += 4;
  }
  c = 17;
  put4(l << c);
  put4(l >> c);
  c = 0;
  put4(l >> c);
}
