/* Pointer arithmetic: the difference of two pointers counts elements, pointers compare by
 * address, a pointer steps by a variable, *p++ stores walk an array, and pointers to words and
 * longs scale their steps by the element size. */
u8 out[24];
u8 bytes[8] = {10, 20, 30, 40, 50, 60, 70, 80};
u16 words[5] = {0x0101, 0x0202, 0x0303, 0x0404, 0x0505};
s32 longs[3] = {-1, 0x12345678, -300000};

void test_main(void) {
  u8 *p;
  u8 *q;
  u16 *w;
  u16 *w2;
  s32 *l;
  u8 i;
  u8 n;

  p = bytes;
  q = &bytes[7];
  out[0] = q - p;
  out[1] = p < q;
  out[2] = p >= q;
  out[3] = *(q - 3);
  i = 2;
  out[4] = *(p + i);
  out[5] = p[i + 3];
  p = p + i;
  out[6] = *p;
  p -= 1;
  out[7] = *p;
  n = 0;
  for (p = bytes; p < q; p++)
    n += *p;
  out[8] = n;
  out[9] = p == q;
  p = bytes;
  *p++ = 11;
  *p++ = 21;
  out[10] = bytes[0];
  out[11] = bytes[1];
  out[12] = *p;
  out[13] = *--p;
  w = words;
  w2 = &words[4];
  out[14] = w2 - w;
  w += i;
  out[15] = *w;
  out[16] = w[1] >> 8;
  *(w + 1) += 0x1010;
  out[17] = words[3];
  out[18] = words[3] >> 8;
  l = longs;
  l++;
  out[19] = *l >> 24;
  out[20] = (*l)++ ;
  out[21] = longs[1];
  l = &longs[2];
  out[22] = *l >> 16;
  out[23] = l != &longs[2];
}
