/* Variables in several RAM banks (large arrays push later ones past 0x100 and 0x200): arithmetic,
 * pointers and calls that mix them. */
u8 out[24];
u8 pad1[200];
u8 pad2[120];
u16 far16;
u32 far32;
u8 farb[8];
/* The declarations ahead of high8 total 608 bytes (0x260), so shrinking a pad can move later
   variables into a lower bank. */
u8 pad3[250];
u8 high8;
u16 high16;

u16 addw(u16 a, u16 b) { return a + b; }

void test_main(void) {
  u8 i;
  u8 *p;
  u16 *pw;

  pad1[199] = 3;
  pad2[0] = 4;
  pad2[119] = 5;
  far16 = 0x1234;
  far32 = 0x89ABCDEF;
  high8 = 0x42;
  high16 = 0xBEEF;
  for (i = 0; i < 8; i++)
    farb[i] = i + i + i;
  out[0] = pad1[199] + pad2[0] + pad2[119];
  out[1] = far16 >> 8;
  far16 += high16;
  out[2] = far16; out[3] = far16 >> 8;
  /* far16 is 0xD123 by now and widens with zeros, so only the low half changes, giving 0x89AB1CCC. */
  far32 ^= far16;
  out[4] = far32; out[5] = far32 >> 24;
  out[6] = high8 + farb[5];
  p = &farb[2];
  out[7] = *p;
  *p = high8;
  out[8] = farb[2];
  p = &high8;
  (*p)++;
  out[9] = high8;
  pw = &high16;
  *pw += far16;
  out[10] = high16; out[11] = high16 >> 8;
  /* 0xD123 + 0x9012 carries out of 16 bits, leaving 0x6135. */
  high16 = addw(far16, high16);
  out[12] = high16; out[13] = high16 >> 8;
  i = 6;
  farb[i] += pad2[119];
  out[14] = farb[6];
  pad3[249] = 9;
  p = pad3;
  out[15] = p[249];
  out[16] = pad3[249] + high8;
  /* A u8 index ends this loop only while the bound is at most 255. */
  for (i = 0; i < 250; i++)
    pad3[i] = i;
  p = &pad3[200];
  /* 200 + 240 is 440, stored as 184. */
  out[17] = *p + *(p + 40);
  out[18] = p > pad3;
  out[19] = high8 == 0x43;
  if (far16 > high16) out[20] = 1; else out[20] = 2;
  out[21] = pad1[199] < high8;
  out[22] = sizeof(pad3) == 250;
  out[23] = farb[7] - pad2[0];
}
