/* Bit, byte and value built-ins compared with the host's values: bit_set, bit_clear and
 * bit_test with constant and variable bit numbers, swap, abs, make8, make16, make32, shifts and
 * rotates of arrays and of bytes behind a pointer, isamong, toupper and tolower. */
u8 out[80];
u8 n;

/* There is no bounds check: test_main appends 74 bytes to the 80 in out, so new cases have six
   left. */
void record(u8 v) { out[n++] = v; }
void record16(u16 v) { record(make8(v, 0)); record(make8(v, 1)); }
/* Low byte first, as record16 keeps only the low half of v: 0x80000200 is stored as 00 02 00 80. */
void record32(u32 v) { record16(v); record16(v >> 16); }

u8 a[4];
u8 big[12];
u8 *p;

void test_main(void) {
  u8 b, i, k;
  u16 w;
  u32 d;
  s8 sb;
  s16 sw;
  s32 sd;
  n = 0;

  b = 0x10;
  w = 0x0100;
  d = 0;
  bit_set(b, 0);
  bit_clear(b, 4);
  bit_set(w, 15);
  bit_clear(w, 8);
  bit_set(d, 31);
  bit_set(d, 9);
  record(b);
  record16(w);
  record32(d);
  /* With i at 0, 3 and 6, b goes from 0x01 to 0x49 and d gains bits 20, 23 and 26; w stays 0x8000,
     its bits 7, 10 and 13 being clear already. */
  for (i = 0; i < 8; i += 3) {
    bit_set(b, i);
    bit_clear(w, i + 7);
    bit_set(d, i + 20);
  }
  record(b);
  record16(w);
  record32(d);
  k = 0;
  for (i = 0; i < 32; i++)
    if (bit_test(d, i)) k++;
  record(k);
  record(bit_test(w, 15));
  record(bit_test(w, 9));
  if (bit_test(b, 6)) record(1); else record(2);

  b = 0x3C;
  swap(b);
  record(b);
  sb = -100;
  sw = -1234;
  sd = -123456;
  record(abs(sb));
  record16(abs(sw));
  record32(abs(sd));
  sw = 300;
  record16(abs(sw));
  record(abs(-7));

  d = 0x89ABCDEF;
  record(make8(d, 2));
  record(make8(d, 0));
  i = 0x12;
  k = 0x34;
  w = make16(i, k);
  record16(w);
  /* The first argument becomes the top byte: 0x1234C312, b being 0xC3 since the swap. */
  d = make32(i, k, b, i);
  record32(d);
  w = 0x5678;
  d = make32(i, w);
  record32(d);
  d = make32(k);
  record32(d);

  a[0] = 0x81; a[1] = 0x42; a[2] = 0x24; a[3] = 0x18;
  record(shift_left(a, 4, 1));
  record(a[0]); record(a[3]);
  k = 0;
  /* Undoes the shift above: the 1 that entered a[0] comes out again and a is back to 81 42 24 18. */
  record(shift_right(a, 4, k));
  record(a[0]); record(a[3]);
  rotate_left(a, 1);
  rotate_right(&a[1], 1);
  rotate_left(a, 4);
  rotate_right(a, 3);
  record(a[0]); record(a[1]); record(a[2]); record(a[3]);
  for (i = 0; i < 12; i++) big[i] = i * 17 + 1;
  rotate_left(big, 12);
  /* Cancels the rotate before it, so only the next one shows: bit 0 of big[0] moves to the top of
     big[11], 0xBC becoming 0xDE. */
  rotate_right(big, 12);
  rotate_right(big, 12);
  record(big[0]); record(big[5]); record(big[11]);
  p = big;
  rotate_left(p, 1);
  rotate_left(p, 3);
  rotate_right(p, 2);
  rotate_left(p, 6);
  record(big[0]); record(big[1]); record(big[2]); record(big[5]);
  k = 1;
  record(shift_left(p, 5, k));
  record(shift_right(p, 7, 0));
  record(big[0]); record(big[4]); record(big[6]);

  k = 0;
  /* Ten digits count 1 each and eleven other characters 2 each, so k ends at 32. */
  for (i = 32; i < 128; i++) {
    if (isamong(i, "0123456789")) k++;
    if (isamong(i, "aeiouAEIOU!")) k += 2;
  }
  record(k);
  record(isamong('5', "0123"));
  record(isamong('3', "0123"));
  w = 0;
  /* The bound must stay below 256, which a u8 never reaches; the sum is 32385, within 16 bits. */
  for (i = 0; i < 255; i++) {
    w += toupper(i);
    w += tolower(i) ^ i;
  }
  record16(w);
  record(toupper('q'));
  record(tolower('Q'));
}
