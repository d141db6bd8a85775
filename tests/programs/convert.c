/* Conversions between widths: sign extension of negative values, zero extension of unsigned
 * ones, truncation, and signed comparisons across widths. */
u8 out[14];

void test_main(void) {
  s8 sn = -3;
  u8 un = 0xFD;
  s16 s16v;
  u16 u16v;
  s32 s32v;
  u32 u32v;
  u8 b;

  s16v = sn;            /* sign extends to 0xFFFD */
  out[0] = s16v >> 8;
  u16v = un;            /* zero extends to 0x00FD */
  out[1] = u16v >> 8;
  s32v = sn;
  out[2] = s32v >> 24;
  u32v = un;
  out[3] = u32v >> 24;
  s32v = s16v;
  out[4] = s32v >> 16;
  u32v = 0xCAFEBABE;
  b = u32v;             /* truncates to the low byte */
  out[5] = b;
  u16v = u32v;
  out[6] = u16v >> 8;
  s16v = -1000;
  sn = s16v;            /* keeps the low byte: 0x18 */
  out[7] = sn;
  out[8] = s16v < 5;
  out[9] = s16v > -1001;
  s32v = -70000;
  out[10] = s32v < -69999;
  out[11] = s32v > 0;
  s16v = 300;
  s32v = s16v;
  out[12] = s32v >> 8;
  u16v = 0x8000;
  s32v = u16v;          /* an unsigned source never sign extends */
  out[13] = s32v >> 16;
}
