/* The program the watch library's end-to-end tests look at: globals of every kind of type
 * (structure with bit fields, arrays of one and two dimensions, pointers, an enumeration, a
 * union, a bit variable, signed and 32-bit values, a float, a string), macros with and without
 * parameters, and a function with parameters and locals that stops at WATCH_POINT(). The
 * target build stops there in gpsim; the host build prints the value of every expression of
 * watch_table.h at that point. */
#define LIMIT 7
#define SQ(x) ((x) * (x))
#define PAIR_SUM(a, b) ((a) + (b))

struct rec {
  u8 a;
  u16 b;
  u8 flag : 1;
  u8 bits : 3;
};
enum color { RED, GREEN = 5, BLUE };
struct pair {
  u8 x;
  s8 y;
};
struct flagset {
  u8 bit0 : 1;
  u8 bit1 : 1;
  u8 bit2 : 1;
  u8 rest : 5;
};
union word_bytes {
  u16 w;
  u8 b[2];
};

struct rec s;
u8 arr[10];
s16 warr[3][2];
struct rec *p;
u8 *bp;
struct flagset flags;
enum color col;
s8 neg;
u32 big;
s32 sbig;
float fl;
char name[6];
char *np;
struct pair pairs[3];
union word_bytes wb;
BIT ready;
u16 hits;
u16 total;

u16 helper(u8 k, u16 m) {
  u16 local;
  u8 scratch[4];
  local = k * 3 + m;
  scratch[0] = k;
  scratch[1] = k + 1;
  scratch[2] = k + 2;
  scratch[3] = 0;
  WATCH_POINT();
  return local;
}

void test_main(void) {
  u8 i;
  s.a = 11;
  s.b = 1234;
  s.flag = 1;
  s.bits = 5;
  for (i = 0; i < 10; i++)
    arr[i] = i * LIMIT;
  warr[1][0] = 300;
  warr[2][1] = -2;
  p = &s;
  bp = &arr[4];
  flags.bit0 = 1;
  flags.bit2 = 1;
  flags.rest = 9;
  col = BLUE;
  neg = -5;
  big = 100000;
  sbig = -70000;
  fl = 2.75;
  name[0] = 'H';
  name[1] = 'i';
  name[2] = 0;
  np = name;
  pairs[1].x = 17;
  pairs[1].y = -42;
  pairs[2].x = 200;
  wb.w = 0x1234;
  ready = 1;
  total = helper(4, 100);
}
