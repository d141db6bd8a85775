/* An unsigned byte cast to a signed word and then met by a long operand: the word is widened
 * again to the long's width without a sign, as the byte had none. */
u8 out[8];
u8 z = 0xFC;
u32 l = 0x7F;
s32 sl = 0x100;

void test_main(void) {
  s16 q;
  u32 r;
  s32 s;

  q = (s16)((s16)z + l);
  out[0] = q;
  out[1] = q >> 8;
  r = (s16)z + l;
  out[2] = r;
  out[3] = r >> 8;
  out[4] = r >> 24;
  s = (s16)z - sl;
  out[5] = s >> 8;
  out[6] = s;
  s = (s16)(s8)z + sl;
  out[7] = s >> 8;
}
