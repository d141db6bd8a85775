/* Globals and statics with initializers: scalars of every width, arrays and structures set
 * before main() runs, and a static local that keeps its value across calls. */
struct pair {
  u8 a;
  u16 b;
};

u8 out[18];
u8 g8 = 0x5C;
u16 g16 = 0xA1B2;
u32 g32 = 0x01020304;
s8 gs = -9;
u8 garr[5] = {3, 1, 4, 1, 5};
struct pair gp = {7, 0x3344};
u8 gzero;
static u16 hidden = 0x0C0D;

u8 last;

void counter_step(void) {
  static u8 calls = 40;
  static u16 wide_calls = 0x00FE;
  calls += 2;
  wide_calls++;
  last = calls;
  hidden = wide_calls;
}

void test_main(void) {
  u8 i;
  u8 sum = 0;

  out[0] = g8;
  out[1] = g16;
  out[2] = g16 >> 8;
  out[3] = g32;
  out[4] = g32 >> 24;
  out[5] = gs;
  for (i = 0; i < 5; i++)
    sum += garr[i];
  out[6] = sum;
  out[7] = gp.a;
  out[8] = gp.b >> 8;
  out[9] = gzero;
  out[15] = hidden;
  counter_step();
  out[10] = last;
  counter_step();
  counter_step();
  out[11] = last;
  out[12] = last - out[10];
  g8++;
  out[13] = g8;
  garr[2] = 40;
  out[14] = garr[2] + garr[3];
  out[16] = hidden;
  out[17] = hidden >> 8;
}
