/* Globals with initializers: negative and large values at every width, arrays of words, signed
 * words, longs and signed bytes, a structure with a long and an array, a structure nested in
 * another, and a string in a byte array. Members are read one by one: the host pads structures. */
struct rec {
  s8 a;
  u16 b;
  s32 c;
  u8 d[3];
};
struct wrap {
  u8 k;
  struct rec r;
  u8 tail[2];
};

u8 out[40];
s16 gs16 = -2;
s32 gs32 = -123456;
u32 gu32 = 4000000000;
u16 gw[3] = {0xFFFF, 0, 0x8000};
s16 gsw[3] = {-1, 300, -300};
u32 gl[2] = {0x11223344, 0xFFFFFFFF};
s8 gsb[4] = {-1, -128, 127, 0};
struct rec grec = {-5, 0xABCD, -70000, {1, 2, 3}};
struct wrap gwrap = {9, {4, 0x1234, 0x01020304, {7, 8, 9}}, {0x66, 0x55}};
u8 gstr[6] = "hello";
u8 after = 0x77;

void test_main(void) {
  u8 i;
  out[0] = gs16; out[1] = gs16 >> 8;
  out[2] = gs32; out[3] = gs32 >> 8; out[4] = gs32 >> 16; out[5] = gs32 >> 24;
  out[6] = gu32 >> 24; out[7] = gu32;
  for (i = 0; i < 3; i++) {
    out[8 + i] = gw[i] >> 8;
    out[11 + i] = gsw[i];
  }
  out[14] = gl[0] >> 16; out[15] = gl[1] >> 8;
  out[16] = gsb[0]; out[17] = gsb[1]; out[18] = gsb[2];
  out[19] = grec.a; out[20] = grec.b; out[21] = grec.c >> 8; out[22] = grec.c >> 24; out[23] = grec.d[2];
  out[24] = gwrap.k; out[25] = gwrap.r.a; out[26] = gwrap.r.b >> 8; out[27] = gwrap.r.c >> 24;
  out[28] = gwrap.r.d[0]; out[29] = gwrap.r.d[2]; out[30] = gwrap.tail[1];
  out[31] = gstr[0]; out[32] = gstr[4]; out[33] = gstr[5];
  out[34] = after;
  out[35] = gsw[1] >> 8;
}
