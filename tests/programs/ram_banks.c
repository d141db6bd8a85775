/* More variables than two RAM banks of the 14-bit core hold, so the allocator fills all four:
 * arrays indexed and walked by pointers, copies between arrays of different banks, memset and
 * memcpy across banks, a structure reached through a pointer, wide elements, bit operations
 * and a function taking pointers into any bank. */
struct slot {
  u8 tag;
  u16 count;
  u32 total;
  u8 flags;
};

u8 out[44];
u8 first[40];
u8 second[40];
u8 third[40];
u8 fourth[40];
u16 words[16];
u32 longs[4];
struct slot slots[4];
u8 n;

void record(u8 v) { out[n++] = v; }

u8 sum(u8 *p, u8 count) {
  u8 s = 0;
  while (count--) s += *p++;
  return s;
}

void copy(u8 *to, u8 *from, u8 count) {
  u8 i;
  for (i = 0; i < count; i++) to[i] = from[i] ^ i;
}

void tally(struct slot *e, u8 v) {
  e->count += v;
  e->total += (u32)v * 1000;
  if (v & 1) e->flags |= 0x80;
  e->tag = v;
}

void test_main(void) {
  u8 i;
  u8 *p;
  u16 w;
  n = 0;
  for (i = 0; i < 40; i++) {
    first[i] = i * 3;
    second[i] = 200 - i;
    third[i] = i ^ 0x5A;
    fourth[i] = i + i;
  }
  record(sum(first, 40));
  record(sum(second, 40));
  record(sum(third, 40));
  record(sum(fourth, 40));
  copy(fourth, first, 30);
  copy(first + 30, third + 10, 10);
  copy(third, second, 40);
  record(sum(first, 40));
  record(sum(third, 40));
  record(sum(fourth, 40));
  memset(second + 5, 0x11, 30);
  memcpy(fourth + 2, second, 38);
  record(sum(second, 40));
  record(sum(fourth, 40));
  record(fourth[39]);
  p = &third[39];
  for (i = 0; i < 10; i++) *p-- += i;
  record(third[39]);
  record(third[30]);
  record(sum(third, 40));
  for (i = 0; i < 16; i++) words[i] = (u16)first[i] * 300 + fourth[i];
  w = 0;
  for (i = 0; i < 16; i++) w += words[i];
  record(w);
  record(w >> 8);
  for (i = 0; i < 4; i++) longs[i] = (u32)words[i * 3] * words[i * 3 + 1];
  record(longs[3]);
  record(longs[3] >> 8);
  record(longs[3] >> 16);
  record(longs[3] >> 24);
  for (i = 0; i < 4; i++) {
    slots[i].count = 0;
    slots[i].total = 0;
    slots[i].flags = i;
  }
  for (i = 0; i < 12; i++) tally(&slots[i & 3], third[i] + i);
  for (i = 0; i < 4; i++) {
    record(slots[i].tag);
    record(slots[i].count);
    record(slots[i].total >> 8);
    record(slots[i].flags);
  }
  bit_set(first[30], 7);
  bit_clear(second[30], 4);
  record(first[30]);
  record(second[30]);
  record(bit_test(fourth[31], 1));
  record(n);
}
