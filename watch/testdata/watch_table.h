/* Watch expressions checked at WATCH_POINT() in watched.c, each valid both as C and as a watch
 * expression. W(e): an integer value; WF(e): a float value. The host build prints each value;
 * the test evaluates each text with the watch library against the target's RAM. */
#define WATCH_TABLE \
  W(s.a) \
  W(s.b) \
  W(s.flag) \
  W(s.bits) \
  W(arr[3]) \
  W(arr[9]) \
  W(warr[1][0]) \
  W(warr[2][1]) \
  W(p->b) \
  W((*p).a) \
  W(*bp) \
  W(flags.bit0) \
  W(flags.bit1) \
  W(flags.bit2) \
  W(flags.rest) \
  W(pairs[1].x) \
  W(pairs[1].y) \
  W(pairs[2].x) \
  W(wb.w) \
  W(wb.b[0]) \
  W(wb.b[1]) \
  W(neg) \
  W(big) \
  W(sbig) \
  W(ready) \
  W(hits) \
  W(k) \
  W(m) \
  W(local) \
  W(scratch[2]) \
  W(LIMIT) \
  W(SQ(3)) \
  W(PAIR_SUM(k, arr[2])) \
  W(s.a + arr[3] * 2) \
  W(local - m) \
  W(big / 1000) \
  W(neg * 3) \
  W(s.b >> 3) \
  W(arr[1] << 2) \
  W(s.b % 100) \
  W((arr[5] > arr[4]) && (s.b == 1234)) \
  W(s.a == 12 || pairs[1].x == 17) \
  W(m != 100) \
  W(pairs[1].y < 0 ? 1 : 2) \
  W(~s.a & 0xFF) \
  W(s.a | 0x30) \
  W(s.a ^ 0x0F) \
  W(warr[1][0] + warr[2][1]) \
  W(-neg) \
  W(!s.flag) \
  WF(fl) \
  WF(fl * 2) \
  WF(fl + 0.25)
