/* A program larger than one 512-word program page of the 12-bit core, small enough for its
 * RAM and its two-level return stack: functions with a constant table and 16-bit arithmetic on
 * a global value, called from both pages of a two-page part (each call through a stub of the
 * caller's page), a helper every step calls one level deeper, and calls through a function
 * pointer to functions of either page. */
u8 out[12];
u16 acc;
typedef void (*step_fn)(u8);

u16 fold(u16 a, u8 k) {
  if (k & 1) return (a << 3) | (a >> 13);
  return a ^ (0x5A00 | k);
}
const u8 table0[8] = {242, 137, 179, 73, 195, 5, 191, 247};
void step0(u8 k) {
  u16 r;
  if (k & 2)
    r = acc - table0[k & 7];
  else
    r = (acc ^ 0xC0CA) + 71;
  if (r & 0x8000) r += 165;
  acc = fold(r, k + 208);
}
const u8 table1[8] = {116, 0, 74, 225, 188, 83, 173, 107};
void step1(u8 k) {
  u16 r;
  if (k & 2)
    r = acc - table1[k & 7];
  else
    r = (acc ^ 0x2319) + 16;
  if (r & 0x8000) r += 148;
  acc = fold(r, k + 210);
}
const u8 table2[8] = {172, 207, 44, 9, 31, 114, 46, 216};
void step2(u8 k) {
  u16 r;
  if (k & 2)
    r = acc - table2[k & 7];
  else
    r = (acc ^ 0x7C57) + 243;
  if (r & 0x8000) r += 114;
  acc = fold(r, k + 29);
}
const u8 table3[8] = {69, 160, 83, 26, 87, 42, 205, 214};
void step3(u8 k) {
  u16 r;
  if (k & 2)
    r = acc - table3[k & 7];
  else
    r = (acc ^ 0xABFA) + 172;
  if (r & 0x8000) r += 153;
  acc = fold(r, k + 121);
}
const u8 table4[8] = {196, 15, 42, 98, 133, 182, 185, 197};
void step4(u8 k) {
  u16 r;
  if (k & 2)
    r = acc - table4[k & 7];
  else
    r = (acc ^ 0x4C27) + 173;
  if (r & 0x8000) r += 80;
  acc = fold(r, k + 30);
}
const u8 table5[8] = {171, 186, 190, 91, 14, 195, 220, 16};
void step5(u8 k) {
  u16 r;
  if (k & 2)
    r = acc - table5[k & 7];
  else
    r = (acc ^ 0x7D5F) + 133;
  if (r & 0x8000) r += 7;
  acc = fold(r, k + 57);
}
void test_main(void) {
  step_fn f;
  u8 i;
  acc = 0x1234;
  for (i = 0; i < 3; i++) {
    step0(i + 0);
    step1(i + 1);
    step2(i + 2);
    step3(i + 3);
    step4(i + 4);
    step5(i + 5);
  }
  out[0] = acc;
  out[1] = acc >> 8;
  for (i = 3; i < 5; i++) {
    step5(i ^ 5);
    step4(i ^ 4);
    step3(i ^ 3);
    step2(i ^ 2);
    step1(i ^ 1);
    step0(i ^ 0);
  }
  out[2] = acc;
  out[3] = acc >> 8;
  f = step1;
  f(2);
  out[4] = acc;
  f = step5;
  f(6);
  out[5] = acc >> 8;
  for (i = 0; i < 4; i++) {
    if (i & 1)
      f = step4;
    else
      f = step2;
    f(i);
  }
  out[6] = acc;
  out[7] = acc >> 8;
  acc = fold(acc, 7);
  out[8] = acc;
  out[9] = acc >> 8;
  out[10] = table3[acc & 7] + table5[(acc >> 8) & 7];
  out[11] = table4[out[10] & 7];
}
