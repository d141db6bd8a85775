/* memset, memcpy and strcpy between the four RAM banks of the PIC16F887 with 2-byte pointers:
 * buffers placed in banks 1, 2 and 3 (the indirect bank bit IRP set for banks 2 and 3) and one
 * left to the allocator; copies in every direction between them, through array names and
 * pointers, from string constants, and rotates in bank 3. Each buffer carries a guard byte.
 * read_bank and write_bank reach the buffers at the first general-purpose bytes of banks 2
 * and 3 (0x110 and 0x190). */
// part: 16F887
u8 out[40];
u8 n;
u8 b1[21];
u8 b2[21];
u8 b3[21];
u8 b0[21];
#ifdef JX_PIC
#locate b1 = 0xA0
#locate b2 = 0x110
#locate b3 = 0x190
#endif
u8 *p;
u8 *q;
#ifndef JX_PIC
/* On the host the first general-purpose bytes of banks 2 and 3 are the buffers placed there. */
#define read_bank(bank, offset) ((bank) == 3 ? b3 : b2)[offset]
#define write_bank(bank, offset, v) (((bank) == 3 ? b3 : b2)[offset] = (v))
#endif

void record(u8 v) { out[n++] = v; }

/* A sum of the first 20 bytes of BUF (weighted by place) and its guard byte. */
void check(u8 *buf) {
  u8 i, sum;
  sum = 0;
  for (i = 0; i < 20; i++) sum += buf[i] ^ (i * 5);
  record(sum);
  record(buf[20]);
}

void test_main(void) {
  u8 i, c;
  n = 0;
  for (i = 0; i < 21; i++) {
    b0[i] = 0xE0;
    b1[i] = 0xE1;
    b2[i] = 0xE2;
    b3[i] = 0xE3;
  }
  memset(b3, 0x33, 20);
  memset(b2, 0x22, 20);
  check(b3);
  check(b2);
  for (i = 0; i < 20; i++) b1[i] = i * 9 + 1;
  memcpy(b2, b1, 20);           /* bank 1 to bank 2 */
  memcpy(b3, b2, 19);           /* bank 2 to bank 3 */
  check(b2);
  check(b3);
  memcpy(b0, b3, 20);           /* bank 3 to bank 0 */
  check(b0);
  p = b3;
  q = b1;
  c = 0x77;
  memset(p, c, 10);
  memcpy(q, p, 6);              /* through pointers: bank 3 to bank 1 */
  check(b3);
  check(b1);
  p = &b2[4];
  memcpy(p, "bank two", 8);
  check(b2);
  strcpy(b3, "THREE");
  check(b3);
  strcpy(b1, b3);               /* bank 3 to bank 1 */
  check(b1);
  q = b2;
  p = b3;
  strcpy(q, p);                 /* bank 3 to bank 2 through pointers */
  check(b2);
  memcpy(b0, b2, 3);            /* unrolled */
  memcpy(b3, b0, 8);
  check(b0);
  check(b3);
  rotate_left(b3, 20);
  check(b3);
  out[n++] = read_bank(3, 0);
  i = 1;
  out[n++] = read_bank(2, i);
  write_bank(3, 2, 0x5C);
  write_bank(2, i, 0xC5);
  out[n++] = b3[2];
  out[n++] = b2[1];
}
