/* Arrays with initializers: a two-dimensional array and an array of structures, read and
 * written at constant indices. */
struct item {
  u8 key;
  u16 value;
};

u8 out[8];
u8 grid[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
struct item items[3] = {{1, 100}, {2, 2000}, {3, 30000}};

void test_main(void) {
  u16 total;

  out[0] = grid[0][3];
  out[1] = grid[2][1];
  grid[1][3] = 77;
  out[2] = grid[1][3] + grid[0][0];
  out[3] = grid[1][2];       /* the neighbour of the byte written is untouched */

  total = items[0].value + items[1].value;
  total += items[2].value;
  out[4] = total;
  out[5] = total >> 8;
  out[6] = items[2].key;
  items[1].key = 9;
  out[7] = items[1].key + items[0].key;
}
