/* memset, memcpy and strcpy of 0, 1, 255, 256 and 300 bytes, through array names and
 * pointers, from RAM and from string constants; rotates of 300 bytes; read_bank and
 * write_bank. Each buffer carries a guard byte after the bytes a call may touch. */
u8 out[52];
u8 n;
u8 src[302];
u8 dst[302];
u8 *pd;
u8 *ps;

void record(u8 v) { out[n++] = v; }

/* A sum of the first COUNT bytes of DST and the guard byte after them. */
void check(u16 count) {
  u16 i;
  u8 sum;
  sum = 0;
  for (i = 0; i < count; i++) sum += dst[i] ^ (u8)i;
  record(sum);
  record(dst[count]);
}

void clear(void) {
  u16 i;
  for (i = 0; i < 302; i++) dst[i] = 0xEE;
}

void test_main(void) {
  u16 i;
  u8 c;
  u16 count;
  n = 0;
  for (i = 0; i < 302; i++) src[i] = (u8)(i * 7 + 3);

  clear();
  memset(dst, 0x5A, 0);
  check(1);
  memset(dst, 0x11, 1);
  check(2);
  memset(dst, 0x22, 255);
  check(255);
  memset(dst, 0x33, 256);
  check(256);
  memset(dst, 0x44, 300);
  check(300);
  clear();
  count = 300;
  pd = dst;
  c = 0x66;
  memset(pd, c, count);
  check(300);

  clear();
  memcpy(dst, src, 0);
  check(1);
  memcpy(dst, src, 1);
  check(2);
  memcpy(dst, src, 255);
  check(255);
  clear();
  memcpy(dst, src, 256);
  check(256);
  clear();
  memcpy(dst, src, 300);
  check(300);
  clear();
  pd = dst;
  ps = &src[1];
  count = 256;
  memcpy(pd, ps, count);
  check(256);
  c = 0;
  clear();
  memcpy(dst, src, c);
  check(1);

  clear();
  strcpy(dst, "");
  check(1);
  strcpy(dst, "PIC");
  check(4);
  for (i = 0; i < 300; i++) src[i] = (u8)(i % 251 + 1);
  src[300] = 0;
  clear();
  strcpy(dst, src);
  check(301);
  src[255] = 0;
  clear();
  ps = src;
  pd = dst;
  strcpy(pd, ps);
  check(256);

  /* Rotates of more than 256 bytes: a loop with a two-byte counter. */
  for (i = 0; i < 300; i++) dst[i] = (u8)(i * 3 + 1);
  dst[300] = 0xEE;
  rotate_left(dst, 300);
  check(300);
  rotate_right(dst, 300);
  rotate_right(dst, 300);
  check(300);

  write_bank(5, 0xF0, 0xA5);
  write_bank(5, 0xF1, 0x3C);
  c = 0xF1;
  record(read_bank(5, 0xF0));
  record(read_bank(5, c));
}
