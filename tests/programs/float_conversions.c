/* Conversions between floats and integers of every width, both ways: exact values, the edges of
 * each width, truncation toward zero of fractions and negative values, and integers stored from
 * floats through casts and plain assignment. */
u8 out[48];

void put16(u8 k, u16 v) { out[k] = v; out[k + 1] = v >> 8; }
void put32(u8 k, u32 v) { out[k] = v; out[k + 1] = v >> 8; out[k + 2] = v >> 16; out[k + 3] = v >> 24; }

void test_main(void) {
  float f;
  u8 b = 200;
  s8 sb = -128;
  u16 w = 65535;
  s16 sw = -32768;
  u32 l = 16777215;
  s32 sl = -16777216;
  s16 rs;
  s32 rl;
  u32 ru;

  f = b; out[0] = (u8)(f / 2);
  f = sb; out[1] = (s8)(f / 2);
  f = w; put16(2, (u16)(f - 1));
  f = sw; put16(4, (s16)(f + 1));
  f = l; put32(6, (u32)(f + 1));
  f = sl; put32(10, (s32)(f - 2));
  f = 2.75; out[14] = (u8)f;
  f = -2.75; out[15] = (s8)f;
  rs = f; put16(16, rs);
  f = 32767.5; rs = f; put16(18, rs);
  f = -0.5; rs = f; put16(20, rs);
  f = 123456.75; rl = f; put32(22, rl);
  f = -123456.75; rl = f; put32(26, rl);
  f = 2147483520; rl = f; put32(30, rl);
  f = 3000000000; ru = f; put32(34, ru);
  f = 40000; w = f; put16(38, w);
  sw = 1000;
  f = (float)sw / 8; out[40] = (u8)f;
  f = (float)(sw / 8); out[41] = (u8)f;
  out[42] = (u8)(float)250;
  sb = (s8)(float)-100;
  out[43] = sb;
}
