/* Whole-structure assignment of larger structures: a 40-byte record with an array member, a
 * 300-byte one (more than a one-byte counter holds), copies chained through a third variable,
 * copies into and out of array elements, members and the object behind a pointer. Bytes
 * beside each copy keep their values. */
struct record {
  u8 id;
  u16 sum;
  u8 data[36];
  u8 last;
};

struct big {
  u8 head;
  u8 body[297];
  u16 tail;
};

struct six {
  u8 a[6];
};

struct holder {
  u8 x;
  struct six r;
};

u8 out[32];
u8 before_a;
struct record ra;
u8 after_a;
struct record rb;
struct record rc;
struct big ba;
struct big bb;
struct six s6;
struct holder h;
struct six sixes[3];

u8 Checksum(struct record *r) {
  u8 i;
  u8 x;
  x = r->id;
  for (i = 0; i < 36; i++) x = x * 3 + r->data[i];
  return x ^ r->last;
}

void test_main(void) {
  u16 i;
  u8 s;
  struct six *p6;
  before_a = 0x11;
  after_a = 0x22;
  rb.id = 7;
  rb.sum = 0x1234;
  for (i = 0; i < 36; i++) rb.data[i] = (u8)(i * 5 + 1);
  rb.last = 0x99;
  ra = rb;
  rb.data[3] = 0;
  rc = ra;
  ra.last = 1;
  out[0] = rc.id;
  out[1] = rc.sum >> 8;
  out[2] = rc.sum;
  out[3] = rc.data[0];
  out[4] = rc.data[3];
  out[5] = rc.data[35];
  out[6] = rc.last;
  out[7] = Checksum(&rc);
  out[8] = before_a;
  out[9] = after_a;
  out[10] = rb.data[3];
  out[11] = ra.last;

  ba.head = 0x5C;
  for (i = 0; i < 297; i++) ba.body[i] = (u8)(i ^ 0x5A);
  ba.tail = 0xBEEF;
  bb = ba;
  ba.body[296] = 0;
  s = 0;
  for (i = 0; i < 297; i++) s = s + bb.body[i];
  out[12] = bb.head;
  out[13] = bb.body[0];
  out[14] = bb.body[255];
  out[15] = bb.body[256];
  out[16] = bb.body[296];
  out[17] = bb.tail >> 8;
  out[18] = bb.tail;
  out[19] = s;
  out[20] = ba.body[296];
  out[21] = ba.body[295];
  out[22] = sizeof(struct big) >> 8;
  out[23] = (u8)sizeof(struct big);

  for (i = 0; i < 6; i++) s6.a[i] = (u8)(i + 0x41);
  p6 = &sixes[1];
  *p6 = s6;
  h.r = s6;
  h.x = 0x77;
  sixes[2] = *p6;
  s6.a[0] = 0;
  out[24] = sixes[1].a[0];
  out[25] = sixes[1].a[5];
  out[26] = sixes[0].a[5];
  out[27] = sixes[2].a[3];
  out[28] = h.r.a[5];
  out[29] = h.x;
  out[30] = sixes[2].a[0];
  out[31] = s6.a[0];
}
