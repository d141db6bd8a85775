/* Structures as whole values and through pointers: assignment of a small structure copies every
 * member, a function updates a structure through a pointer argument, nested structures and a
 * union inside a structure. */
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

u8 out[13];
struct outer first;
struct outer second;

void bump(struct outer *p, u8 by) {
  p->in.count += by;
  p->stamp = p->stamp + 1;
  p->u.bytes[0] ^= by;
}

void test_main(void) {
  struct inner local;

  first.in.tag = 0x42;
  first.in.count = 0x01FF;
  first.stamp = 0x00FFFFFF;
  first.u.word = 0x1234;
  second.in = first.in;
  second.stamp = first.stamp;
  second.u.word = first.u.word;
  bump(&first, 3);
  out[0] = second.in.tag;
  out[1] = second.in.count >> 8;
  out[2] = second.stamp >> 24;
  out[3] = second.u.bytes[1];
  out[4] = first.in.count;
  out[5] = first.in.count >> 8;
  out[6] = first.stamp >> 24;
  out[7] = first.u.word;
  local = first.in;
  local.tag++;
  out[8] = local.tag;
  out[9] = first.in.tag;
  out[10] = local.count;
  bump(&second, 0x80);
  out[11] = second.u.word;
  out[12] = second.in.count;
}
