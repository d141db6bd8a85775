/* Constant operands beside operands of other types: a word constant multiplied with a signed
 * byte (widened to a signed word) keeps its bits instead of being refused as out of range, and
 * == or != against a constant the other operand cannot hold is decided by the values instead of
 * comparing the constant's low bytes. */
u8 out[12];
s8 g4 = 100;
s8 d = 3;
s16 l15 = 7;
u8 z = 0;
u8 ff = 0xFF;
u16 w0 = 0;

void test_main(void) {
  l15 |= (s16)((s8)(g4 / d) * 0xDC84);
  out[0] = l15;
  out[1] = l15 >> 8;
  l15 = (s16)((s8)(g4 / d) * 0xDC84);
  out[2] = l15;
  out[3] = l15 >> 8;
  out[4] = (s32)0xFC800000 != z;
  out[5] = (s32)0xFC800000 == z;
  out[6] = ff == -1;
  out[7] = ff != -1;
  out[8] = z == 0x100;
  out[9] = w0 == (s32)0x10000;
  out[10] = (s16)-1 == ff;
  out[11] = (u32)0x100 != z;
}
