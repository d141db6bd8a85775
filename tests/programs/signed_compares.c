/* Comparisons between operands of different widths and signedness, with values the host and the
 * target both read the same way (signed values meet unsigned ones only where both agree). */
u8 out[32];
u8 at;
void put(u8 v) { out[at] = v; at++; }

void test_main(void) {
  s8 sb = -5;
  u8 ub = 100;
  s16 sw = -300;
  u16 uw = 1000;
  s32 sl = -100000;
  u32 ul = 100000;
  s16 sw2 = 100;
  s32 sl2 = 1000;

  at = 0;
  put(sb < 0);
  put(sw < sb);
  put(sb < sw);
  put(sl < sw);
  put(sw > sl);
  put(sl <= -100000);
  put(sl >= -99999);
  put(sw2 == ub);
  put(sw2 < uw);
  put(sl2 == uw);
  put(sl2 >= ub);
  put(sl2 > sw);
  put(sw < sl2);
  put(sb > sw);
  put(sb >= -5);
  put(sb <= -6);
  put(sw >= -300);
  put(sw > -300);
  put(sw != -300);
  put(sl < 0);
  put(sl > -100001);
  put((s32)ul > sl2);
  put(sw < 0 && sl < 0);
  put(sb < sw2);
  put(sw < (s16)ub);
  put((s16)uw > sw);
  put(sb == -5);
  put(sw2 > sb);
  put(sl2 > 256);
  put(sw < -255);
  put(sl < -65536);
  put(sl > -65536);
}
