/* Switch statements dense enough for a jump table: byte selectors with cases from 0 and from
 * 40, a fall-through between two cases, and selectors below, inside and above the table. */
u8 out[24];

u8 dense(u8 v) {
  u8 r = 0;
  switch (v) {
    case 0: r = 5; break;
    case 1: r = 7; break;
    case 2: r = 11; break;
    case 3: r = 13; break;
    case 4: r = 17; break;
    case 5: r = 19; break;
    case 6: r = 23; break;
    case 7: r = 29; break;
    case 8: r = 31; break;
    case 9: r = 37; break;
  }
  return r;
}

u8 offset(u8 v) {
  u8 r = 1;
  switch (v) {
    case 40: r += 1;  /* falls through */
    case 41: r += 2; break;
    case 42: r += 4; break;
    case 43: r += 8; break;
    case 44: r += 16; break;
    case 45: r += 32; break;
    case 46: r += 64; break;
    case 47: r += 128; break;
  }
  return r;
}

void test_main(void) {
  u8 i;
  u8 s = 0;
  for (i = 0; i < 12; i++)
    s += dense(i);
  out[0] = s;
  out[1] = dense(255);
  out[2] = dense(10);
  for (i = 0; i < 10; i++)
    out[3 + i] = offset(38 + i);
  out[13] = offset(0);
  out[14] = offset(255);
  out[15] = offset(168);
}
