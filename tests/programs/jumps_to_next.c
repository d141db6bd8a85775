/* Statements whose jumps reach the code right after them: a break at the end of a switch's last
 * case and default, a continue at the end of a loop's body, a return at the end of a function,
 * a goto to the next label, empty then and else branches, and tests whose branches are all
 * empty. The jumps are left out of the code; what the statements compute stays. Two results share
 * a byte of OUT (the second times 16), so that the 12-bit parts' RAM holds it. */
u8 out[10];
u8 a, b, c;
u16 w;

u8 last_case(u8 x) {
  switch (x) {
    case 1: return 3;
    default: return 4;
  }
}

u8 returns_at_end(u8 x) {
  if (x > 5) return x - 5;
  return x + 5;
}

void empty_return(void) {
  c++;
  return;
}

u8 nested(u8 x, u8 y) {
  switch (x) {
    case 0:
      switch (y) {
        case 0: x = 10; break;
        case 1: break;
        default: break;
      }
      break;
    case 1:
      x = 20;
      break;
    default:
      break;
  }
  return x;
}

void test_main(void) {
  u8 i;
  u8 n;

  a = 3;
  b = 0;
  c = 0;
  w = 300;
  if (a) b = 1; else b = 2;
  out[0] = b;
  if (a) { }
  if (a) { } else { }
  if (a == 3) { } else { c = 1; }
  out[0] += c * 16;
  if (w > 300) { }
  if (w == 300) { b = 7; } else { }
  out[1] = b;

  n = 0;
  i = 4;
  while (i) {
    i--;
    n += 2;
    continue;
  }
  out[1] += n * 16;
  do { c++; } while (0);
  out[2] = c;

  for (i = 0; i < 6; i++) {
    switch (i) {
      case 1: b = 2; break;
      case 2: b = 3; break;
      case 4: break;
      default: break;
    }
  }
  out[2] += b * 16;
  switch (a) { case 1: b = 9; default: break; }
  out[3] = b;
  switch (a) { case 3: b = 11; break; case 2: break; }
  out[3] += b * 16;
  switch (w) { case 1000: b = 2; break; default: break; }
  out[4] = b;
  switch (w) { case 300: b = 12; break; case 1000: break; }
  out[4] += b * 16;

  goto next;
next:
  out[5] = last_case(1);
  out[5] += last_case(a) * 16;
  out[6] = returns_at_end(a);
  out[6] += returns_at_end(9) * 16;
  empty_return();
  out[7] = c;

  n = 0;
  for (i = 0; i < 3; i++) { if (c) continue; }
  for (i = 0; i < 5; i++) { if (i & 1) continue; n++; }
  out[7] += n * 16;
  out[8] = nested(0, 0);
  out[8] += nested(0, 1) * 16;
  out[9] = nested(1, 0);
  out[9] += nested(5, 5) * 16;
}
