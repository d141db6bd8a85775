/* sizeof of constant tables in program memory gives the table's bytes, as for the same tables
 * in RAM: byte, word, long, float and structure tables, a string, two-dimensional tables and
 * one of their rows, a table of one element and a table of one row, with and without
 * parentheses; and loops bounded by sizeof walk each table whole. The host computes every
 * size from the same declarations (its structures packed as the target's are). */
#ifdef JX_PIC
#define PACKED
#else
#define PACKED __attribute__((packed))
#endif

struct PACKED point { u8 x; u16 y; };

const u8 bytes[5] = {3, 1, 4, 1, 5};
const char text[] = "HELLO";
const u16 words[] = {100, 200, 300};
const u32 longs[2] = {70000, 5};
const float reals[3] = {1.5, 2.5, 4.0};
const struct point points[3] = {{1, 1000}, {2, 2000}, {3, 3000}};
const u8 grid[3][4] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
const u16 wgrid[2][3] = {{1, 2, 3}, {4, 5, 6}};
const char names[3][6] = {"ab", "cde", "f"};
const u8 one[1] = {9};
const u8 single[1][5] = {{1, 2, 3, 4, 5}};

u8 out[13];

void test_main(void) {
  u8 i, sum;
  out[0] = sizeof(bytes);
  out[1] = sizeof(text);
  out[2] = sizeof(words) + 16 * sizeof(single);
  out[3] = sizeof(longs) + 16 * sizeof(reals);
  out[4] = sizeof(points) + 16 * sizeof(points[1]);
  out[5] = sizeof(grid) + 16 * sizeof(grid[1]);
  out[6] = sizeof(wgrid) + 16 * sizeof(wgrid[1]);
  out[7] = sizeof(names);
  out[8] = sizeof(names[2]) + 16 * sizeof(one);
  out[9] = sizeof single[0];
  sum = 0;
  for (i = 0; i < sizeof(bytes); i++) sum += bytes[i];
  out[10] = sum;
  sum = 0;
  for (i = 0; i < sizeof(words) / sizeof(words[0]); i++) sum += (u8)words[i];
  out[11] = sum;
  sum = 0;
  for (i = 0; i < sizeof(text) - 1; i++) sum += text[i];
  out[12] = sum;
}
