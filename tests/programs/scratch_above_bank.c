/* A function's scratch bytes that do not fit in what is left of a bank move to the next bank;
 * the free bytes passed over count as taken by the function's frame, so the frames of the
 * functions it calls start above the block (the callee's parameter overlaid the operands of a
 * sum that waited there during the call). Functions with locals of 8 to 88 bytes end them at
 * every distance from the bank's end. Each row keeps one byte of OUT. */
// part: 18F452
struct sf { u8 lo : 4; u8 hi : 4; };
struct sf st = {3, 0xA};
u16 g3 = 8, g16 = 0x1234;
u8 out[12];
u8 pad[168];

/* helpK is called by rowK, which has K bytes of locals, while three operands of its sum wait in
 * the scratch bytes. */
#define HELP(K)                 \
  u32 help##K(u32 v) {          \
    u32 t;                      \
    t = v + v;                  \
    return t ^ 0x5A5A5A5A;      \
  }
#define ROW(K)                                                          \
  u32 row##K(u32 x) {                                                   \
    u8 loc[K];                                                          \
    u8 i;                                                               \
    for (i = 0; i < K; i++) loc[i] = (u8)(i + x);                       \
    return (u32)((s32)(s16)(st.hi + g16) +                              \
                 ((s32)(g16 ^ x) + ((s32)(g3 - x) + (s32)help##K(x)))) + \
           loc[K - 1];                                                  \
  }

#ifdef JX_PIC
#separate
#endif
HELP(8)
#ifdef JX_PIC
#separate
#endif
ROW(8)

#ifdef JX_PIC
#separate
#endif
HELP(16)
#ifdef JX_PIC
#separate
#endif
ROW(16)

#ifdef JX_PIC
#separate
#endif
HELP(24)
#ifdef JX_PIC
#separate
#endif
ROW(24)

#ifdef JX_PIC
#separate
#endif
HELP(32)
#ifdef JX_PIC
#separate
#endif
ROW(32)

#ifdef JX_PIC
#separate
#endif
HELP(40)
#ifdef JX_PIC
#separate
#endif
ROW(40)

#ifdef JX_PIC
#separate
#endif
HELP(48)
#ifdef JX_PIC
#separate
#endif
ROW(48)

#ifdef JX_PIC
#separate
#endif
HELP(56)
#ifdef JX_PIC
#separate
#endif
ROW(56)

#ifdef JX_PIC
#separate
#endif
HELP(64)
#ifdef JX_PIC
#separate
#endif
ROW(64)

#ifdef JX_PIC
#separate
#endif
HELP(72)
#ifdef JX_PIC
#separate
#endif
ROW(72)

#ifdef JX_PIC
#separate
#endif
HELP(80)
#ifdef JX_PIC
#separate
#endif
ROW(80)

#ifdef JX_PIC
#separate
#endif
HELP(88)
#ifdef JX_PIC
#separate
#endif
ROW(88)

void keep(u8 k, u32 v) {
  out[k] = (u8)(v ^ v >> 8 ^ v >> 16 ^ v >> 24);
}

void test_main(void) {
  u8 k;
  for (k = 0; k < 168; k++) pad[k] = k;
  keep(0, row8(0x7665));
  keep(1, row16(0x7665));
  keep(2, row24(0x7665));
  keep(3, row32(0x7665));
  keep(4, row40(0x7665));
  keep(5, row48(0x7665));
  keep(6, row56(0x7665));
  keep(7, row64(0x7665));
  keep(8, row72(0x7665));
  keep(9, row80(0x7665));
  keep(10, row88(0x7665));
  out[11] = pad[167];
}
