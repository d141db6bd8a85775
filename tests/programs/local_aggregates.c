/* Local arrays and structures: arrays passed to functions, elements indexed by variables,
 * structure members updated through pointers, and a small local structure copied. */
struct pr { u8 a; u16 b; };
u8 out[16];

u8 sum(u8 *p, u8 n) {
  u8 s = 0;
  while (n--)
    s += *p++;
  return s;
}

void fill(struct pr *p, u8 v) {
  p->a = v;
  p->b = (u16)v << 8 | v;
}

void test_main(void) {
  u8 arr[6];
  u16 warr[3];
  struct pr s;
  struct pr sarr[2];
  u8 i;
  for (i = 0; i < 6; i++)
    arr[i] = 6 - i;
  out[0] = sum(arr, 6);
  out[1] = sum(&arr[2], 3);
  i = 4;
  arr[i] = arr[i - 1] + arr[i + 1];
  out[2] = arr[4];
  warr[0] = 0x0102;
  warr[1] = 0x0304;
  warr[2] = warr[0] + warr[1];
  i = 2;
  out[3] = warr[i] >> 8;
  out[4] = warr[i - 2];
  s.a = 9;
  s.b = 0x1234;
  s.b += s.a;
  out[5] = s.b;
  fill(&s, 0x55);
  out[6] = s.a;
  out[7] = s.b >> 8;
  fill(&sarr[1], 0x66);
  sarr[0].a = 1;
  out[8] = sarr[1].a + sarr[0].a;
  out[9] = sarr[1].b;
  sarr[0] = sarr[1];
  out[10] = sarr[0].b >> 8;
}
