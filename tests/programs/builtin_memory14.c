/* memset, memcpy and strcpy on the 14-bit core (one indirect pointer: FSR and INDF) of 0, 1, 5,
 * 8, 9 and 40 bytes (the unrolled and the loop forms), through array names and pointers, with
 * constant and variable counts, from RAM and from string constants; rotates of
 * 40 bytes; read_bank and write_bank at the top of RAM bank 3, past every variable. Each buffer
 * carries a guard byte after the bytes a call may touch. */
// part: 16F877A 16F887
u8 out[40];
u8 n;
u8 src[42];
u8 dst[42];
u8 *pd;
u8 *ps;

void record(u8 v) { out[n++] = v; }

/* A sum of the first COUNT bytes of DST and the guard byte after them. */
void check(u8 count) {
  u8 i, sum;
  sum = 0;
  for (i = 0; i < count; i++) sum += dst[i] ^ i;
  record(sum);
  record(dst[count]);
}

void clear(void) {
  u8 i;
  for (i = 0; i < 42; i++) dst[i] = 0xEE;
}

void test_main(void) {
  u8 i, c;
  u16 count;
  n = 0;
  for (i = 0; i < 42; i++) src[i] = i * 7 + 3;

  clear();
  memset(dst, 0x5A, 0);
  check(1);
  memset(dst, 0x11, 1);
  check(2);
  memset(dst, 0x44, 40);
  check(40);
  clear();
  count = 39;
  pd = &dst[1];
  c = 0x66;
  memset(pd, c, count);
  check(40);
  count = 0;
  memset(pd, 0x77, count);      /* a count of 0 at run time: nothing */
  check(40);

  clear();
  memcpy(dst, src, 1);
  check(2);
  memcpy(dst, src, 8);          /* unrolled */
  check(9);
  clear();
  memcpy(dst, src, 9);          /* a loop */
  check(10);
  clear();
  pd = dst;
  ps = &src[3];
  memcpy(pd, ps, 5);            /* two pointers: a loop */
  check(6);
  clear();
  memcpy(dst, ps, 5);           /* one pointer, unrolled through FSR */
  check(6);
  clear();
  count = 40;
  memcpy(pd, src, count);
  check(40);
  c = 0;
  clear();
  memcpy(dst, src, c);
  check(1);

  clear();
  strcpy(dst, "");
  check(1);
  strcpy(dst, "PIC16");
  check(6);
  memcpy(&dst[2], "ABCDEFGHIJ", 7);
  check(10);
  clear();
  for (i = 0; i < 39; i++) src[i] = i % 31 + 1;
  src[39] = 0;
  strcpy(dst, src);
  check(40);
  src[20] = 0;
  clear();
  ps = src;
  pd = dst;
  strcpy(pd, ps);
  check(22);

  /* Rotates of 40 bytes. */
  for (i = 0; i < 40; i++) dst[i] = i * 3 + 1;
  dst[40] = 0xEE;
  rotate_left(dst, 40);
  check(40);
  rotate_right(dst, 40);
  rotate_right(dst, 40);
  check(40);

  write_bank(3, 0x5E, 0xA5);
  write_bank(3, 0x5F, 0x3C);
  c = 0x5F;
  record(read_bank(3, 0x5E));
  record(read_bank(3, c));
}
