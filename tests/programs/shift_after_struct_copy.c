/* A 32-bit shift by a variable count in a statement that is no assignment (a call argument, an
 * if and a while condition, a return value) right after the assignment of a structure of five
 * bytes or more: the shift's scratch byte is sized by the shift's own operands, not by the
 * structure the last assignment wrote. */
u8 out[8];
struct block { u8 bytes[5]; } one, two;
struct words { u16 w[4]; } three, four;
u32 value;
u8 count;
u16 low;

void take(u32 p) { low = (u16)p; }

u32 shifted(void) {
  one = two;
  return value >> count;
}

void test_main(void) {
  u8 loops = 0;
  value = 0x12345678;
  count = 10;
  two.bytes[0] = 0x42;
  one = two;
  take(value >> count);
  out[0] = low;
  out[1] = low >> 8;
  three = four;
  if ((value << count) == 0xD159E000) out[2] = 1;
  one = two;
  while ((value >> count) != 0) {
    count++;
    loops++;
  }
  out[3] = loops;
  count = 4;
  out[4] = (u8)(shifted() >> 8);
  out[5] = one.bytes[0];
}
