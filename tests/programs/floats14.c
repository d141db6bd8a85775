/* The floats program for the 14-bit parts, its test_main split into four functions so that each
 * fits in a 2048-word program page: exact float arithmetic (sums, products and quotients of
 * small binary fractions), so the target's routines and the host's IEEE arithmetic agree: the
 * four operators, compound assignment, negation, comparisons as values and in conditions, a
 * float as a condition, calls with float arguments and results, array elements, structure
 * members, pointers to floats, and integer operands of every width. */
// part: 16F877A 16F887
struct reading { u8 id; float value; };

u8 out[32];
float table[4];
struct reading rd[2];
float x;
float y;

float average(float a, float b) { return (a + b) / 2; }
float scaled(s16 raw) { return raw * 0.25; }
void halve(float *p) { *p = *p / 2; }

void operators(void) {
  float z;
  z = x + y;
  out[0] = (s8)(z * 4);
  z = x - y;
  out[1] = (s8)(z * 4);
  z = x * y;
  out[2] = (s8)(z * 16);
  z = x / y;
  out[3] = (s8)(z * 10);
  z = x; z += 0.5; out[4] = (u8)z;
  z -= y; out[5] = (u8)(z * 4);
  z *= 2; out[6] = (u8)(z * 2);
  z /= 8; out[7] = (u8)(z * 16);
  z = -x; out[8] = (s8)(z * 2);
}

void comparisons(void) {
  float z;
  out[9] = x > y;
  out[10] = x < y;
  out[11] = x >= 3.5;
  out[12] = x <= 3.5;
  out[13] = x == 3.5;
  out[14] = y != -1.25;
  out[15] = 0;
  if (y < 0 && x > 3) out[15] = 1;
  z = 0;
  out[16] = z ? 1 : 2;
  out[17] = !z;
  out[31] = (x > y) + (y > x) * 2 + (x == x) * 4;
}

void calls_and_aggregates(void) {
  float *p;
  u8 i;
  s16 w = -300;
  out[18] = (u8)average(x, 4.5);
  out[19] = (s8)scaled(w);
  for (i = 0; i < 4; i++) table[i] = i * 1.5;
  out[20] = (u8)(table[3] * 2);
  rd[1].value = table[2] + x;
  rd[1].id = 9;
  out[21] = (u8)(rd[1].value * 2);
  p = &table[1];
  halve(p);
  out[22] = (u8)(table[1] * 4);
  p = &rd[1].value;
  *p = *p * 4;
  out[23] = (u8)rd[1].value;
}

void widths_and_loops(void) {
  float z;
  u8 i;
  u8 n;
  s16 w = -300;
  u32 big = 100000;
  s8 sb = -8;
  z = big * 0.5;
  out[24] = (u32)z >> 8;
  out[25] = (u32)z >> 16;
  z = sb * x;
  out[26] = (s8)z;
  z = w / 4;
  out[27] = (s16)z >> 8;
  n = 0;
  for (z = 0; z < 2; z += 0.25) n++;
  out[28] = n;
  z = 1;
  for (i = 0; i < 10; i++) z = z * 2;
  out[29] = (u16)z >> 8;
  z = 1024;
  while (z > 1) z /= 2;
  out[30] = (u8)(z * 8);
}

void test_main(void) {
  x = 3.5;
  y = -1.25;
  operators();
  comparisons();
  calls_and_aggregates();
  widths_and_loops();
}
