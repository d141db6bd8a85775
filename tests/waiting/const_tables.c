/* Constant tables in program memory read with a variable index. The compiler currently stops
 * with "Function used but not defined: ??0" (the table-read routine is not generated). */
u8 out[4];
const u8 squares[8] = {0, 1, 4, 9, 16, 25, 36, 49};
const u16 powers[4] = {1, 10, 100, 1000};

void test_main(void) {
  u8 i;
  u8 sum = 0;
  u16 total = 0;

  for (i = 0; i < 8; i++)
    sum += squares[i];
  out[0] = sum;
  i = 5;
  out[1] = squares[i];
  for (i = 0; i < 4; i++)
    total += powers[i];
  out[2] = total;
  out[3] = total >> 8;
}
