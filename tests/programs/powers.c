/* Multiplication, division and remainder by powers of two, which need no arithmetic routine:
 * unsigned values at every width. */
u8 out[14];

void test_main(void) {
  u8 a = 237;
  u16 w = 0xBEEF;
  u32 l = 0x89ABCDEF;
  u8 r;
  u16 q;
  u32 m;

  r = a * 2;
  out[0] = r;
  r = a / 4;
  out[1] = r;
  r = a % 8;
  out[2] = r;
  q = w * 8;
  out[3] = q;
  out[4] = q >> 8;
  q = w / 16;
  out[5] = q;
  out[6] = q >> 8;
  q = w % 32;
  out[7] = q;
  m = l * 4;
  out[8] = m;
  out[9] = m >> 24;
  m = l / 256;
  out[10] = m;
  out[11] = m >> 16;
  m = l % 1024;
  out[12] = m;
  out[13] = m >> 8;
}
