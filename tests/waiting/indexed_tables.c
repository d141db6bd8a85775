/* A two-dimensional array and an array of structures read with variable indices. The compiler
 * currently stops with "Internal Error - Contact TAV  GENOP SCR=n" (n numbers the code record)
 * for a variable row index (rows of four bytes) and for a variable structure element index
 * (elements of three bytes) alike; a one-dimensional byte or word array indexes fine. */
struct item {
  u8 key;
  u16 value;
};

u8 out[4];
u8 grid[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
struct item items[3] = {{1, 100}, {2, 2000}, {3, 30000}};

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
}
