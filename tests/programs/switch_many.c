/* Switch statements with many cases: a dense run of byte values next to sparse ones (the largest
 * byte values included), signed byte cases at both ends of the range, grouped word cases, and a
 * long selector whose upper bytes must not be ignored. */
u8 out[24];

u8 classify(u8 v) {
  switch (v) {
    case 0: return 10;
    case 1: return 11;
    case 2: return 12;
    case 3: return 13;
    case 4: return 14;
    case 5: return 15;
    case 6: return 16;
    case 7: return 17;
    case 8: return 18;
    case 9: return 19;
    case 10: return 20;
    case 11: return 21;
    case 12: return 22;
    case 13: return 23;
    case 14: return 24;
    case 15: return 25;
    case 16: return 26;
    case 17: return 27;
    case 100: return 30;
    case 127: return 31;
    case 128: return 32;
    case 200: return 33;
    case 255: return 34;
  }
  return 99;
}

u8 sclass(s8 v) {
  u8 r = 0;
  switch (v) {
    case -128: r = 1; break;
    case -1: r = 2; break;
    case 0: r = 3; break;
    case 1: r = 4; break;
    case 127: r = 5; break;
    default: r = 6;
  }
  return r;
}

u8 wclass(u16 v) {
  u8 r;
  switch (v) {
    case 1: case 2: case 3: case 4: r = 1; break;
    case 0x100: case 0x101: r = 2; break;
    case 0x8000: r = 3; break;
    case 0xFF: r = 4; break;
    default: r = 5; break;
  }
  return r;
}

u8 lclass(u32 v) {
  switch (v) {
    case 0: return 1;
    case 0x1000: return 2;
    case 0xFFFF: return 3;
    case 0x0101: return 4;
  }
  return 5;
}

void test_main(void) {
  u8 i;
  u8 s = 0;
  u8 vals[8] = {0, 17, 18, 100, 127, 128, 200, 255};

  for (i = 0; i < 20; i++)
    s += classify(i);
  out[0] = s;
  for (i = 0; i < 8; i++)
    out[1 + i] = classify(vals[i]);
  out[9] = sclass(-128);
  out[10] = sclass(-1);
  out[11] = sclass(0);
  out[12] = sclass(127);
  out[13] = sclass(-2);
  out[14] = wclass(4);
  out[15] = wclass(0x101);
  out[16] = wclass(0x8000);
  out[17] = wclass(0xFF);
  out[18] = wclass(0x1FF);
  out[19] = lclass(0x1000);
  out[20] = lclass(0xFFFFFFFF);
  out[21] = lclass(0x00010101);
  out[22] = lclass(0x00000001);
  out[23] = lclass(0);
}
