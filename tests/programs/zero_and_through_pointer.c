/* A 16-bit member reached through the pointer register with a variable subscript, ANDed with a
 * constant whose bytes are all zero but that is written as a wider value cast down:
 * r[k].m &= (s16)0xF0000000. No byte needs reading for the result, but the pointer still steps
 * to the high byte: the store wrote the low byte one place early, over the member before.
 * Found by random testing; the OR and the plain constants are here for contrast. */
struct rec {
  s16 a;
  u8 b;
  u16 c;
  u16 m;
};

u8 out[12];
u8 k = 2;
struct rec r[3] = {{1, 2, 0x3344, 0x5566}, {7, 8, 0x99AA, 0xBBCC}, {0x0D0E, 0x0F, 0xFFFA, 0x1234}};

void test_main(void) {
  r[k].m &= (s16)0xF0000000;
  out[0] = r[2].m;
  out[1] = r[2].m >> 8;
  out[2] = r[2].c;
  out[3] = r[2].c >> 8;
  r[k].m = 0x1234;
  r[k].m |= (s16)0xF0000000;
  out[4] = r[2].m;
  out[5] = r[2].m >> 8;
  out[6] = r[2].c;
  out[7] = r[2].c >> 8;
  k = 1;
  r[k].m &= (u16)0xFF00;
  out[8] = r[1].m;
  out[9] = r[1].m >> 8;
  out[10] = r[1].c;
  out[11] = r[1].c >> 8;
}
