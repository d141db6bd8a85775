/* A jump taken right after a read through a pointer (on the 12-bit core FSR then holds the
 * pointer, so the RAM bank is not known) reaches code that reads a temporary in another bank: the
 * jump selects the bank its target is compiled for. The signed comparison of two widened reads
 * jumps on the sign of one of them; the filler puts the temporaries beyond the first bank. */
u32 crc;
u8 g3 = 0x10;
s16 filler[4] = {0x7FFF, 0x6F94, -4, -0x286D};
u8 out[4];

u8 compare_self(s32 unused) {
  u8 *lp8;
  lp8 = &g3;
  return (u8)((u32)(0xFFFFFFFF << 3) && (s32)(*lp8) >= (s32)(*lp8));
}

void test_main(void) {
  out[0] = compare_self((s32)((u32)0x10 << 8));
  g3 = 0x90;
  out[1] = compare_self(5);
  out[2] = g3;
  out[3] = (u8)filler[2];
}
