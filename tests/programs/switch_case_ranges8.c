/* Case constants a byte or one-bit selector cannot hold never match: the constant is compared
 * with the selector's value, not with its low bits. On a signed byte case 255 is not -1, case 128
 * is not -128 and case -129 is not 127; on an unsigned byte case -1 is not 255, case 256 is not
 * 0 and case -256 is not 0; an int1 holds only 0 and 1. Each type is switched through a compare
 * chain (sparse cases, with and without default) and, on the cores that have computed jumps, a
 * jump table (dense cases, no default) whose range runs past the type's end, with selectors at
 * both ends of the range and one inside it; constant selectors of each type besides. The
 * PIC12F508's 512 program words do not hold it. */
// part: 18F452 16F877A 16F887 16F505
u8 out[12];

#ifdef JX_PIC
int1 flag;
#else
struct { u8 v : 1; } flag_bits;
#define flag flag_bits.v
#endif

u8 signed_chain(s8 v) {
  switch (v) {
    case 127: return 1;
    case 128: return 2;
    case 255: return 3;
    case -1: return 4;
    case -128: return 5;
    case -129: return 6;
    case 0: return 7;
    case 256: return 8;
    default: return 9;
  }
}

u8 signed_chain_no_default(s8 v) {
  u8 r = 0;
  switch (v) {
    case 255: r = 3; break;
    case 128: r = 2; break;
    case -127: r = 5; break;
  }
  return r;
}

/* 121..131: the last four are past a signed byte's end; -128 would reach 128 by its bits. */
u8 signed_table(s8 v) {
  u8 r = 0;
  switch (v) {
    case 121: r = 1; break;
    case 122: r = 2; break;
    case 123: r = 3; break;
    case 124: r = 4; break;
    case 125: r = 5; break;
    case 126: r = 6; break;
    case 127: r = 7; break;
    case 128: r = 8; break;
    case 129: r = 9; break;
    case 130: r = 10; break;
    case 131: r = 11; break;
  }
  return r;
}

u8 unsigned_chain(u8 v) {
  switch (v) {
    case -1: return 1;
    case 255: return 2;
    case 256: return 3;
    case -256: return 4;
    case 0: return 5;
    case -32768: return 6;
    default: return 9;
  }
}

/* 250..259: 256..259 are past an unsigned byte's end; 0..3 would reach them by their bits. */
u8 unsigned_table(u8 v) {
  u8 r = 0;
  switch (v) {
    case 250: r = 1; break;
    case 251: r = 2; break;
    case 252: r = 3; break;
    case 253: r = 4; break;
    case 254: r = 5; break;
    case 255: r = 6; break;
    case 256: r = 7; break;
    case 257: r = 8; break;
    case 258: r = 9; break;
    case 259: r = 10; break;
  }
  return r;
}

/* The cases no int1 holds are reached by falling into them only. */
u8 bit_switch(void) {
  u8 r = 0;
  switch (flag) {
    case 2: r += 1;  /* falls through */
    case -1: r += 2;  /* falls through */
    case 257: r += 4; break;
    case 1: r += 5; break;
    case 0: r += 6;
  }
  return r;
}

void test_main(void) {
  u8 i;
  out[0] = signed_chain(-1) + 16 * signed_chain(-128);
  out[1] = signed_chain(127) + 16 * signed_chain(0);
  out[2] = signed_chain(-127) + 16 * signed_chain(1);
  out[3] = signed_chain_no_default(-1) + 4 * signed_chain_no_default(-128) +
           16 * signed_chain_no_default(-127);
  out[4] = 0;
  for (i = 0; i < 12; i++) out[4] += signed_table((s8)(120 + i));
  out[5] = signed_table(-128) + signed_table(-125) + signed_table(-1) + 16 * signed_table(124);
  out[6] = unsigned_chain(255) + 16 * unsigned_chain(0);
  out[7] = unsigned_chain(128) + 16 * unsigned_chain(1);
  out[8] = unsigned_table(0) + unsigned_table(1) + unsigned_table(3) + unsigned_table(4) +
           16 * unsigned_table(249);
  out[9] = unsigned_table(250) + 16 * unsigned_table(255);
  flag = 1;
  out[10] = bit_switch();
  flag = 0;
  out[10] += 16 * bit_switch();
  out[11] = 0;
  switch ((s8)-1) {
    case 255: out[11] = 1; break;
    case -1: out[11] = 2; break;
  }
  switch ((u8)255) {
    case -1: out[11] += 4; break;
    case 255: out[11] += 8; break;
  }
  switch ((s8)-128) {
    case 128: out[11] += 16; break;
    default: out[11] += 32;
  }
  switch ((u8)0) {
    case 256: out[11] += 64; break;
    case -256: out[11] += 64; break;
    case 0: out[11] += 128;
  }
}
