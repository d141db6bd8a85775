/* Assignment of a nine-byte structure (with a nested structure and a union) as a whole: every
 * member arrives, and a later change of the source does not reach the copy. */
struct inner {
  u8 tag;
  u16 count;
};

struct outer {
  struct inner in;
  u32 stamp;
  union {
    u16 word;
    u8 bytes[2];
  } u;
};

u8 out[6];
struct outer first;
struct outer second;

void test_main(void) {
  first.in.tag = 0x42;
  first.in.count = 0x01FF;
  first.stamp = 0x00FFFFFF;
  first.u.word = 0x1234;
  second = first;
  first.in.tag = 0;
  out[0] = second.in.tag;
  out[1] = second.in.count >> 8;
  out[2] = second.stamp >> 24;
  out[3] = second.stamp;
  out[4] = second.u.bytes[1];
  out[5] = first.in.tag;
}
