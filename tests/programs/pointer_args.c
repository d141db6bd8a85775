/* Pointers passed to and returned from functions: stores into a caller's locals through pointer
 * arguments at every width, a pointer to a pointer, pointers to structure members, an array
 * member indexed through a structure pointer, compound assignments through pointers, and an
 * array of pointers. */
struct rec { u8 k; u16 w; u32 l; u8 arr[4]; };
u8 out[32];
struct rec r1;
u8 buf[6] = {1, 2, 3, 4, 5, 6};
u16 wbuf[3] = {100, 200, 300};

void set8(u8 *p, u8 v) { *p = v; }
void add16(u16 *p, u16 v) { *p += v; }
void xor32(u32 *p, u32 v) { *p ^= v; }
u8 *pick(u8 i) { return &buf[i]; }
void swap8(u8 *a, u8 *b) { u8 t; t = *a; *a = *b; *b = t; }

void test_main(void) {
  u8 loc = 7;
  u16 lw = 0x00FF;
  u32 ll = 0x0000FFFF;
  u8 **pp;
  u8 *p;
  u16 *pw;
  u32 *pl;
  struct rec *rp;
  u8 i;
  u8 *ptrs[3];

  set8(&loc, 9);
  out[0] = loc;
  add16(&lw, 0x0102);
  out[1] = lw; out[2] = lw >> 8;
  xor32(&ll, 0xFFFF0000);
  out[3] = ll >> 24; out[4] = ll;
  p = pick(3);
  out[5] = *p;
  *pick(4) = 50;
  out[6] = buf[4];
  swap8(&buf[0], &buf[5]);
  out[7] = buf[0]; out[8] = buf[5];
  pp = &p;
  **pp = 44;
  out[9] = buf[3];
  *pp = &buf[1];
  out[10] = *p;
  rp = &r1;
  rp->w = 0x1111;
  rp->l = 0x22222222;
  pw = &rp->w;
  *pw += 0x0F0F;
  out[11] = r1.w; out[12] = r1.w >> 8;
  pl = &r1.l;
  *pl -= 0x23;
  out[13] = r1.l; out[14] = r1.l >> 8; out[15] = r1.l >> 24;
  for (i = 0; i < 4; i++)
    rp->arr[i] = i + 0x30;
  i = 2;
  out[16] = rp->arr[i];
  rp->arr[i] += 5;
  out[17] = r1.arr[2];
  rp->w <<= 4;
  out[18] = r1.w >> 8;
  rp->l >>= 12;
  out[19] = r1.l; out[20] = r1.l >> 8;
  rp->k = 200;
  rp->k += 100;
  out[21] = r1.k;
  ptrs[0] = &buf[2];
  ptrs[1] = &loc;
  ptrs[2] = buf;
  out[22] = *ptrs[0];
  out[23] = *ptrs[1];
  i = 2;
  out[24] = *ptrs[i];
  *ptrs[1] = 77;
  out[25] = loc;
  pw = wbuf;
  out[26] = *pw++ ;
  out[27] = *pw >> 8;
  *pw++ += 1;
  out[28] = wbuf[1];
  out[29] = *pw;
  p = buf + 5;
  out[30] = *(p - 1);
  i = 3;
  out[31] = *(p - i);
}
