/* Selections of every shape as values and as targets: array elements of structures with variable
 * indices, a pointer member indexed, array members through a structure pointer, a
 * two-dimensional array with variable indices, chains of assignments at different widths and a
 * compound assignment to an element whose index has a side effect. */
struct two { u8 lo; u8 hi; };
struct holder { u8 n; u8 *ptr; u16 w[3]; struct two t[2]; };
u8 out[28];
struct two pairs[4];
struct holder h;
u8 data[5] = {1, 2, 3, 4, 5};
u8 grid[3][2] = {{1, 2}, {3, 4}, {5, 6}};

void test_main(void) {
  u8 i;
  u8 j;
  struct holder *hp;
  u8 a;
  u16 b;
  u32 c;

  for (i = 0; i < 4; i++) {
    pairs[i].lo = i;
    pairs[i].hi = i + 10;
  }
  i = 2;
  out[0] = pairs[i].hi;
  pairs[i].lo += 7;
  out[1] = pairs[2].lo;
  out[2] = pairs[i + 1].hi - pairs[i - 1].lo;
  h.ptr = data;
  h.n = 3;
  out[3] = h.ptr[i];
  h.ptr[i] += 10;
  out[4] = data[2];
  hp = &h;
  out[5] = hp->ptr[h.n];
  hp->ptr[1] = 20;
  out[6] = data[1];
  hp->w[i] = 0x1234;
  hp->w[i] -= 0x0035;
  out[7] = h.w[2]; out[8] = h.w[2] >> 8;
  hp->t[1].hi = 0x77;
  out[9] = h.t[1].hi;
  j = 1;
  h.t[j].lo = 0x66;
  out[10] = hp->t[j].lo;
  hp->t[j].lo++;
  out[11] = h.t[1].lo;
  i = 2; j = 1;
  out[12] = grid[i][j];
  grid[i][j] += grid[j][i - 2];
  out[13] = grid[2][1];
  a = b = c = 0x12345;
  out[14] = a; out[15] = b >> 8; out[16] = c >> 16;
  c = b = a = 0xFE;
  out[17] = c;
  out[18] = b >> 8;
  hp->n = h.w[2] = 0x0501;
  out[19] = h.n;
  out[20] = h.w[2] >> 8;
  i = 0;
  data[i++] += 5;
  out[21] = data[0];
  out[22] = i;
}
