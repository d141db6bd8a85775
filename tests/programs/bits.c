/* Single bits: one-bit variables, bit tests and sets on bytes through masks, and bit fields
 * of one bit packed next to wider ones. */
struct status {
  u8 ready : 1;
  u8 error : 1;
  u8 count : 4;
  u8 spare : 2;
};

u8 out[10];
struct status st;
u8 flags;

void test_main(void) {
  u8 i;
  u8 set = 0;

  flags = 0;
  for (i = 0; i < 8; i += 3)
    flags |= 1 << i;        /* bits 0, 3 and 6 */
  out[0] = flags;
  flags &= ~(1 << 3);
  out[1] = flags;
  for (i = 0; i < 8; i++)
    if (flags & (1 << i))
      set++;
  out[2] = set;
  flags ^= 0x81;
  out[3] = flags;

  st.ready = 1;
  st.error = 0;
  st.count = 13;
  st.spare = 2;
  out[4] = st.ready;
  out[5] = st.count;
  st.count++;
  st.count++;
  st.count++;               /* 16 wraps to 0 in four bits */
  out[6] = st.count;
  out[7] = st.spare;
  st.error = !st.ready;
  out[8] = st.error;
  out[9] = st.ready && !st.error;
}
