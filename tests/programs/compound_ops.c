/* Compound assignments of every operator at 8, 16 and 32 bits on globals, with constant and
 * variable right sides, signed 16-bit ones and array elements. Results go out low byte first. */
u8 out[56];
u8 at;
u8 g8;
u16 g16;
u32 g32;
s8 gs8;
s16 gs16;
s32 gs32;
u16 arr16[3];
u32 arr32[2];

void put(u32 v) {
  out[at] = v;
  at++;
}
void put2(u16 v) {
  out[at] = v;
  out[at + 1] = v >> 8;
  at += 2;
}
void put4(u32 v) {
  out[at] = v;
  out[at + 1] = v >> 8;
  out[at + 2] = v >> 16;
  out[at + 3] = v >> 24;
  at += 4;
}

void test_main(void) {
  u8 s = 3;
  u16 l16 = 0x8001;
  u32 l32 = 0x80000001;
  s16 ls16 = -2;

  at = 0;
  g8 = 0xF0;
  g8 += 0x20; put(g8);
  g8 -= 0x31; put(g8);
  g8 &= 0x3C; put(g8);
  g8 |= 0x81; put(g8);
  g8 ^= 0xFF; put(g8);
  g8 <<= s; put(g8);
  g8 >>= 2; put(g8);

  g16 = 0x12F0;
  g16 += 0x0120; put2(g16);
  g16 -= 0x04FF; put2(g16);
  g16 &= 0xF0F3; put2(g16);
  g16 |= 0x8001; put2(g16);
  g16 ^= l16; put2(g16);
  g16 <<= s; put2(g16);
  g16 >>= s; put2(g16);

  g32 = 0x00FFFF00;
  g32 += 0x00000100; put4(g32);
  g32 -= l32; put4(g32);
  g32 &= 0x0FF0FF0F; put4(g32);
  g32 |= l16; put4(g32);
  g32 ^= l32; put4(g32);
  g32 <<= s; put4(g32);
  g32 >>= 5; put4(g32);

  gs16 = -1000;
  gs16 += ls16; put2(gs16);
  gs16 -= 3000; put2(gs16);
  arr16[1] = 0x00FF;
  arr16[1] += 1;
  arr16[2] = 0x1000;
  arr16[2] -= 1;
  put2(arr16[1] | arr16[2]);
}
