/* Case constants compared with a 16- or 32-bit selector's value, not its bits: a signed word
 * never holds 65535 or 32768, an unsigned word never -1 or -32768, a signed double word holds
 * 65535 and 32768 as themselves, and an unsigned double word takes -1 as 0xFFFFFFFF and -32768
 * as 0xFFFF8000, as C converts them. Compare chains with and without default, selectors at both
 * ends of each range, and constant selectors. The PIC12F508's 512 program words do not hold
 * the double-word compares. */
// part: 18F452 16F877A 16F887 16F505
u8 out[10];

u8 signed_word(s16 v) {
  switch (v) {
    case 32767: return 1;
    case 32768: return 2;
    case 65535: return 3;
    case -1: return 4;
    case -32768: return 5;
    case 0: return 6;
    default: return 9;
  }
}

u8 unsigned_word(u16 v) {
  u8 r = 0;
  switch (v) {
    case -1: r = 1; break;
    case 65535: r = 2; break;
    case -32768: r = 3; break;
    case 32768: r = 4; break;
    case 0: r = 5; break;
  }
  return r;
}

u8 signed_long(s32 v) {
  switch (v) {
    case -1: return 1;
    case 65535: return 2;
    case -32768: return 3;
    case 32768: return 4;
    case 32767: return 5;
    default: return 9;
  }
}

u8 unsigned_long(u32 v) {
  u8 r = 0;
  switch (v) {
    case -1: r = 1; break;
    case 65535: r = 2; break;
    case -32768: r = 3; break;
    case 32768: r = 4; break;
  }
  return r;
}

void test_main(void) {
  out[0] = signed_word(-1) + 16 * signed_word(-32768);
  out[1] = signed_word(32767) + 16 * signed_word(1);
  out[2] = unsigned_word(65535) + 16 * unsigned_word(32768);
  out[3] = unsigned_word(0) + 16 * unsigned_word(32767);
  out[4] = signed_long(-1) + 16 * signed_long(65535);
  out[5] = signed_long(-32768) + 16 * signed_long(32768);
  out[6] = signed_long(0x1FFFF) + 16 * signed_long(0x18000);
  out[7] = unsigned_long(0xFFFFFFFF) + 16 * unsigned_long(0xFFFF);
  out[8] = unsigned_long(0xFFFF8000) + 16 * unsigned_long(0x8000) + 64 * unsigned_long(0x7FFF8000);
  out[9] = 0;
  switch ((s16)-1) {
    case 65535: out[9] = 1; break;
    case -1: out[9] = 2; break;
  }
  switch ((u16)65535) {
    case -1: out[9] += 4; break;
    case 65535: out[9] += 8; break;
  }
  switch ((u32)0xFFFFFFFF) {
    case -1: out[9] += 16; break;
    default: out[9] += 32;
  }
  switch ((s32)-32768) {
    case 32768: out[9] += 64; break;
    case -32768: out[9] += 128;
  }
}
