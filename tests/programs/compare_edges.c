/* Comparisons at the edges of each width: unsigned longs around 0xFF, 0xFFFF and 0x80000000,
 * signed longs around -1, 0 and the byte boundaries, and words and signed words around 0x00FF,
 * 0x0100 and 0x8000, walked through pointers. */
u8 out[40];
u8 at;
void put(u8 v) { out[at] = v; at++; }
u32 ua[6] = {0, 0xFF, 0x100, 0xFFFF, 0x10000, 0x80000000};
s32 sa[6] = {-1, 0, 1, -256, 0x00FFFFFF, -0x7FFFFFFF};
u16 wa[4] = {0x00FF, 0x0100, 0x7FFF, 0x8000};
s16 swa[4] = {-1, 255, -256, 0x7FFF};

void test_main(void) {
  u8 i;
  u8 bits;
  u32 *up;
  s32 *sp;
  at = 0;
  up = ua;
  sp = sa;
  for (i = 0; i < 5; i++, up++, sp++) {
    bits = 0;
    if (*up < up[1]) bits |= 1;
    if (up[1] > *up) bits |= 2;
    if (*up >= up[1]) bits |= 4;
    if (*sp < sp[1]) bits |= 8;
    if (sp[1] <= *sp) bits |= 16;
    if (*sp == sp[1]) bits |= 32;
    if (*up <= 0xFFFF) bits |= 64;
    if (*sp > -2) bits |= 128;
    put(bits);
  }
  for (i = 0; i < 3; i++) {
    bits = 0;
    if (wa[i] < wa[i + 1]) bits |= 1;
    if (wa[i] > 0x00FF) bits |= 2;
    if (swa[i] < swa[i + 1]) bits |= 4;
    if (swa[i] > -1) bits |= 8;
    if (swa[i] >= 255) bits |= 16;
    if (swa[i] <= -256) bits |= 32;
    if (wa[i] != 0x0100) bits |= 64;
    if (swa[i] < 0) bits |= 128;
    put(bits);
  }
  put(ua[5] > 0x7FFFFFFF);
  put(sa[5] < -0x7FFFFFFE);
  put(sa[4] > 0x00FFFFFE);
  put(sa[0] < sa[1]);
  put(swa[2] < swa[0]);
}
