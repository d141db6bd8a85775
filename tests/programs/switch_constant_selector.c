/* A switch whose selector folds to a constant but has a side effect: (u8)(--x || 7) is 1 and x
 * still counts down. The constant selector jumped straight to its case and the decrement was
 * lost. Found by random testing; a plain constant selector and a variable one for contrast. */
u8 out[8];
u16 x = 5;
u8 r;

void test_main(void) {
  u8 i;
  switch ((u8)((--x) || 7)) {
  }
  out[0] = x;
  switch ((u8)((--x) || 7) & 3) {
  case 1:
    r = 3;
    break;
  default:
    r = 4;
  }
  out[1] = x;
  out[2] = r;
  switch ((u8)((x++) && 0)) {
  case 0:
    r = 6;
  case 1:
    r++;
  }
  out[3] = x;
  out[4] = r;
  switch (2) {
  case 2:
    r = 9;
    break;
  }
  out[5] = r;
  for (i = 0; i < 2; i++) {
    switch ((u8)(!0 ? (u8)((--x) || 0x7FFF) : 3)) {
    case 1:
      r += 2;
    }
  }
  out[6] = x;
  out[7] = r;
}
