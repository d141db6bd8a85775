/* Inline and separate functions: an #inline body expanded at each call and a #separate one
 * called, both working on globals, give the same results as plain calls. */
u8 out[8];
u8 acc;
u16 wide;

#ifdef JX_PIC
#inline
#endif
void twice(void) {
  acc = acc + acc;
}

#ifdef JX_PIC
#separate
#endif
void widen(void) {
  wide = wide << 1;
  wide |= acc;
}

void plain(void) {
  acc ^= 0x33;
}

void test_main(void) {
  u8 i;

  acc = 3;
  wide = 0x0100;
  twice();
  out[0] = acc;
  widen();
  out[1] = wide;
  out[2] = wide >> 8;
  for (i = 0; i < 3; i++) {
    twice();
    plain();
    widen();
  }
  out[3] = acc;
  out[4] = wide;
  out[5] = wide >> 8;
  plain();
  twice();
  out[6] = acc;
}
