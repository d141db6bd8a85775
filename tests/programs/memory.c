/* Pointers, arrays, structures, unions and bit fields. */
struct point {
  u8 x;
  u16 y;
  s8 z;
};

union word {
  u16 w;
  u8 b[2];
};

struct flags {
  u8 low : 3;
  u8 mid : 4;
  u8 top : 1;
};

u8 out[20];
u8 table[6];
struct point pts[3];
union word uw;
struct flags fl;

void test_main(void) {
  u8 i;
  u8 *p;
  struct point *pp;

  for (i = 0; i < 6; i++)
    table[i] = i * 2 + 1;     /* constant multiplier: shifts and adds */
  p = table;
  out[0] = *p;
  p++;
  out[1] = *p;
  p += 3;
  out[2] = *p;
  out[3] = *(p - 2);
  *p = 99;
  out[4] = table[4];

  pts[0].x = 10;
  pts[1].x = 20;
  pts[2].x = 30;
  pts[1].y = 0x1234;
  pts[2].z = -7;
  pp = &pts[1];
  out[5] = pp->x;
  out[6] = pp->y >> 8;
  pp->y = pp->y + 0x0101;
  out[7] = pts[1].y;
  pp++;
  out[8] = pp->z;
  out[9] = pp->x + pts[0].x;

  uw.w = 0xBEEF;
  out[10] = uw.b[0];       /* the target is little-endian, as is the host */
  out[11] = uw.b[1];
  uw.b[1] = 0x12;
  out[12] = uw.w >> 8;

  fl.low = 5;
  fl.mid = 9;
  fl.top = 1;
  out[13] = fl.low;
  out[14] = fl.mid;
  out[15] = fl.top;
  fl.low = fl.low + 4;     /* 9 wraps to 1 in three bits */
  out[16] = fl.low;
  out[17] = fl.mid;
  fl.mid = 0;
  out[18] = fl.top;
  out[19] = sizeof(union word);   /* the host pads structures, so only the union is compared */
}
