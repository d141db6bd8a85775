/* && and || with a constant on one side: a decided operation still runs its left condition
 * (both of its exits lead on), a neutral constant that follows code of its own gives a 0/1
 * value, and the dropped operand of a constant left side frees its scratch bytes, so long
 * chains of them stay within the scratch area. These stopped with an internal error or with
 * "Expression too complex". */
u8 out[12];
u8 r = 1;
u8 z = 0;
u8 hits;
s32 g5 = 2;
u32 g3 = 5;
s16 g2 = 7;

u8 bump(void) {
  hits++;
  return 1;
}

void test_main(void) {
  s16 l;
  hits = 0;
  if (r && (r || 1))
    out[0] = 5;
  out[1] = r || (r && 0);
  out[2] = (z != 0 && r) || 1;
  out[3] = (r > 0 || z) && 0;
  out[4] = (s32)!(r) || !((g5 > g5) || 1);
  out[5] = r || (bump(), 0);
  out[6] = z || (bump(), 0);
  out[7] = z && (bump(), 1);
  out[8] = r && (bump(), 1);
  out[9] = hits;
  l = (0 && ((((u32)g2) >> 28) >= ((s32)g2 <= g3)) && (g2 > (s16)g3)) + (0 && (g3 << 3) > (u32)g2 + g3) +
      (1 || ((u32)g2 << 5) > g3) + (0 && ((s32)g2 << 2) == (s32)g3 + 3);
  out[10] = l;
  out[11] = r && (r || z) && !(z && r);
}
