/* A 16-bit sum cut to a byte and stored into a wider target through the pointer register (an
 * element chosen at run time): the target takes the byte widened, not the sum's high byte. */
u8 out[12];
u32 la[2] = {4, 0xF9F5F33E};
u16 wa[2] = {0x1234, 0x5678};
u32 nonzero = 0xFFFFFFFA;
s32 m2 = 0;
s8 sb = 0;

void test_main(void) {
  la[(u8)(nonzero > 0) & 1] = (u8)((s16)(s8)m2 + (s8)(u8)0x52FA);
  out[0] = la[1];
  out[1] = la[1] >> 8;
  out[2] = la[1] >> 16;
  out[3] = la[1] >> 24;
  wa[(u8)(nonzero > 0) & 1] = (u8)((s16)sb + (s16)-6);
  out[4] = wa[1];
  out[5] = wa[1] >> 8;
  la[(u8)(nonzero != 0) & 1] = (u16)((s32)sb - (s32)3);
  out[6] = la[1];
  out[7] = la[1] >> 8;
  out[8] = la[1] >> 16;
  out[9] = la[1] >> 24;
}
