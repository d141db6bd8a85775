/* A two-dimensional array and an array of structures read with variable indices (rows of four
 * bytes, elements of three bytes), in RAM and as constant tables in program memory. */
struct item {
  u8 key;
  u16 value;
};

u8 out[10];
u8 grid[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
struct item items[3] = {{1, 100}, {2, 2000}, {3, 30000}};
const u8 cgrid[3][4] = {{21, 22, 23, 24}, {25, 26, 27, 28}, {29, 30, 31, 32}};
const struct item citems[3] = {{7, 700}, {8, 8000}, {9, 60000}};

void test_main(void) {
  u8 i;
  u8 j;
  u8 sum = 0;
  u16 total = 0;

  for (i = 0; i < 3; i++)
    for (j = 0; j < 4; j++)
      sum += grid[i][j] ^ i;
  out[0] = sum;
  for (i = 0; i < 3; i++)
    total += items[i].value;
  out[1] = total;
  out[2] = total >> 8;
  out[3] = items[i - 1].key;

  sum = 0;
  for (i = 0; i < 3; i++)
    for (j = 0; j < 4; j++)
      sum += cgrid[i][j] ^ j;
  out[4] = sum;
  total = 0;
  for (i = 0; i < 3; i++)
    total += citems[i].value;
  out[5] = total;
  out[6] = total >> 8;
  out[7] = citems[i - 1].key;
  i = 2;
  j = 1;
  out[8] = cgrid[i][j];
  out[9] = citems[j].value >> 8;
}
