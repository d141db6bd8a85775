/* Pointers to wider types: stepping a pointer moves by the element size, stores go through the
 * pointer, and pointers compare by address. */
u8 out[11];
u16 words[4] = {0x1111, 0x2222, 0x3333, 0x4444};
u32 longs[3] = {0x01020304, 0x05060708, 0x090A0B0C};

void test_main(void) {
  u16 *wp;
  u32 *lp;
  u8 *bp;
  u8 i;

  wp = words;
  wp++;
  out[0] = *wp >> 8;
  *wp = 0xABCD;
  out[1] = words[1];
  wp += 2;
  out[2] = *wp >> 8;
  out[3] = wp > words;
  out[4] = wp == &words[3];

  lp = &longs[2];
  out[5] = *lp >> 16;
  lp--;
  *lp = *lp + 0x10;
  out[6] = longs[1];

  bp = (u8 *)words;
  out[7] = bp[0];
  out[8] = bp[3];        /* the high byte of words[1]: 0xAB */

  for (i = 0; i < 4; i++)
    words[i] = words[i] + i;
  wp = words;
  out[9] = *(wp + 3);
  out[10] = wp[2];
}
