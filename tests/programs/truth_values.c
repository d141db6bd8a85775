/* Words and longs as truth values: !, && and || on wide operands, conditions on single high bits,
 * loops that run until a wide value reaches zero, and complement and negation of longs. */
u8 out[24];
u8 at;
void put(u8 v) { out[at] = v; at++; }

void test_main(void) {
  u16 w = 0x0100;
  u32 l = 0x01000000;
  u32 z = 0;
  s32 s = -2;
  u16 r;
  u32 rl;
  u8 n;

  at = 0;
  put(!w);
  put(!l);
  put(!z);
  put(!!l);
  if (w & 0x100) put(1); else put(2);
  if (l & 0x80000000) put(1); else put(2);
  if (l & 0x01000000) put(3); else put(4);
  if (l) put(5); else put(6);
  if (!z) put(7); else put(8);
  r = ~w & 0x0FFF;
  put(r >> 8);
  rl = ~l;
  put(rl >> 24);
  rl = -l;
  put(rl >> 24);
  s = -s;
  put(s);
  rl = -(s32)l;
  put(rl >> 16);
  n = 0;
  while (l) {
    l >>= 4;
    n++;
  }
  put(n);
  n = 0;
  w = 0xFFFF;
  do {
    w <<= 3;
    n++;
  } while (w);
  put(n);
  put(w == 0 && l == 0);
  l = 0x00010000;
  put((l && w) || (l && !w));
  put(l > 0xFFFF ? 1 : 0);
  put((l & 0xFFFF) == 0);
}
