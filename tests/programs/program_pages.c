/* A program larger than one 2048-word program page of the 14-bit core: many functions, each
 * with a switch, a constant table and wide arithmetic, called from a chain that crosses the
 * pages back and forth and through a function pointer, and a timer 0 interrupt handler that
 * calls one of them. On the host the wait loop runs the handler itself. */
#ifdef JX_PIC
#define POLL()
#else
void tick(void);
#define POLL() tick()
#endif

/* Bytes 0 to 5 hold low halves and 6 to 11 high halves of single step results, 12 and 13 the
   chain's value, 14 to 17 the interrupt part, 18 and 19 the calls through the pointer. */
u8 out[20];
u8 ticks;
u16 tick_sum;

/* Eight entries match the & 7 on the indices; a shorter table would be read past its end. */
const u8 table00[8] = {38, 177, 147, 44, 176, 201, 212, 9};
/* The low three bits of k pick one operation on a, then the result is mixed with its own scaled
   product and a table byte chosen by bits 3 to 5 of a. For a = 0x1234 and k = 0: r = 4910, wide =
   4910 * 73 + 212 = 358642, wide >> 9 = 700, and 4910 ^ 700 gives 0x1192, whose top bit is clear,
   so it is returned as it is. */
u16 step00(u16 a, u8 k) {
  u32 wide;
  u16 r;
  switch (k & 7) {
    case 0: r = a + 250; break;
    case 1: r = a ^ 0x0848; break;
    case 2: r = (a << 4) | (a >> 12); break;
    case 3: r = a - table00[k & 7]; break;
    case 4: r = a * 4; break;
    case 5: r = ~a + table00[(k + 1) & 7]; break;
    default: r = a + k;
  }
  /* The product can reach 65535 * 73 = 4784055, which needs 23 bits, so r is widened before the
     multiplication. */
  wide = (u32)r * 73 + table00[(a >> 3) & 7];
  r ^= (u16)(wide >> 9);
  if (r & 0x8000) r += 250;
  return r;
}
const u8 table01[8] = {168, 214, 102, 228, 87, 112, 222, 208};
u16 step01(u16 a, u8 k) {
  u32 wide;
  u16 r;
  switch (k & 7) {
    case 0: r = a + 173; break;
    case 1: r = a ^ 0xCAF0; break;
    /* The shift counts add up to 16, so this rotates a left by five: 0x8001 becomes 0x0030. */
    case 2: r = (a << 5) | (a >> 11); break;
    case 3: r = a - table01[k & 7]; break;
    case 4: r = a * 22; break;
    case 5: r = ~a + table01[(k + 1) & 7]; break;
    default: r = a + k;
  }
  wide = (u32)r * 241 + table01[(a >> 3) & 7];
  r ^= (u16)(wide >> 10);
  if (r & 0x8000) r += 173;
  return r;
}
const u8 table02[8] = {112, 210, 241, 73, 157, 153, 241, 203};
u16 step02(u16 a, u8 k) {
  u32 wide;
  u16 r;
  switch (k & 7) {
    case 0: r = a + 211; break;
    case 1: r = a ^ 0x9E33; break;
    case 2: r = (a << 1) | (a >> 15); break;
    case 3: r = a - table02[k & 7]; break;
    case 4: r = a * 28; break;
    /* ~a equals -a - 1 and the index is 6 here, so r is 240 - a modulo 65536: a = 16 gives 224. */
    case 5: r = ~a + table02[(k + 1) & 7]; break;
    default: r = a + k;
  }
  wide = (u32)r * 51 + table02[(a >> 3) & 7];
  r ^= (u16)(wide >> 6);
  if (r & 0x8000) r += 211;
  return r;
}
const u8 table03[8] = {174, 35, 203, 83, 212, 218, 238, 144};
u16 step03(u16 a, u8 k) {
  u32 wide;
  u16 r;
  switch (k & 7) {
    case 0: r = a + 240; break;
    case 1: r = a ^ 0x9E13; break;
    case 2: r = (a << 2) | (a >> 14); break;
    case 3: r = a - table03[k & 7]; break;
    case 4: r = a * 22; break;
    case 5: r = ~a + table03[(k + 1) & 7]; break;
    default: r = a + k;
  }
  wide = (u32)r * 19 + table03[(a >> 3) & 7];
  r ^= (u16)(wide >> 7);
  if (r & 0x8000) r += 240;
  return r;
}
const u8 table04[8] = {11, 204, 212, 69, 223, 77, 148, 4};
u16 step04(u16 a, u8 k) {
  u32 wide;
  u16 r;
  switch (k & 7) {
    case 0: r = a + 246; break;
    case 1: r = a ^ 0xDF36; break;
    case 2: r = (a << 1) | (a >> 15); break;
    /* The index is always 3 in this case, so 69 is subtracted; a = 0 wraps to 0xFFBB. */
    case 3: r = a - table04[k & 7]; break;
    case 4: r = a * 28; break;
    case 5: r = ~a + table04[(k + 1) & 7]; break;
    default: r = a + k;
  }
  wide = (u32)r * 55 + table04[(a >> 3) & 7];
  r ^= (u16)(wide >> 6);
  if (r & 0x8000) r += 246;
  return r;
}
const u8 table05[8] = {29, 19, 4, 77, 89, 229, 189, 118};
u16 step05(u16 a, u8 k) {
  u32 wide;
  u16 r;
  switch (k & 7) {
    case 0: r = a + 17; break;
    case 1: r = a ^ 0x0717; break;
    case 2: r = (a << 2) | (a >> 14); break;
    case 3: r = a - table05[k & 7]; break;
    case 4: r = a * 24; break;
    case 5: r = ~a + table05[(k + 1) & 7]; break;
    default: r = a + k;
  }
  wide = (u32)r * 23 + table05[(a >> 3) & 7];
  r ^= (u16)(wide >> 7);
  if (r & 0x8000) r += 17;
  return r;
}
const u8 table06[8] = {99, 57, 84, 17, 193, 114, 103, 104};
u16 step06(u16 a, u8 k) {
  u32 wide;
  u16 r;
  switch (k & 7) {
    case 0: r = a + 163; break;
    case 1: r = a ^ 0xDE4C; break;
    case 2: r = (a << 5) | (a >> 11); break;
    case 3: r = a - table06[k & 7]; break;
    case 4: r = a * 29; break;
    case 5: r = ~a + table06[(k + 1) & 7]; break;
    /* Selectors 6 and 7 come here and add the whole k, not its low three bits. The chain passes 6,
       7 and 8; 8 masks to 0 and takes the first case instead. */
    default: r = a + k;
  }
  wide = (u32)r * 77 + table06[(a >> 3) & 7];
  r ^= (u16)(wide >> 10);
  if (r & 0x8000) r += 163;
  return r;
}
const u8 table07[8] = {59, 129, 161, 118, 212, 28, 164, 210};
u16 step07(u16 a, u8 k) {
  u32 wide;
  u16 r;
  switch (k & 7) {
    case 0: r = a + 76; break;
    case 1: r = a ^ 0x935D; break;
    case 2: r = (a << 2) | (a >> 14); break;
    case 3: r = a - table07[k & 7]; break;
    case 4: r = a * 29; break;
    case 5: r = ~a + table07[(k + 1) & 7]; break;
    default: r = a + k;
  }
  wide = (u32)r * 93 + table07[(a >> 3) & 7];
  r ^= (u16)(wide >> 7);
  if (r & 0x8000) r += 76;
  return r;
}
const u8 table08[8] = {26, 193, 210, 255, 13, 166, 199, 70};
u16 step08(u16 a, u8 k) {
  u32 wide;
  u16 r;
  switch (k & 7) {
    case 0: r = a + 39; break;
    case 1: r = a ^ 0x2B9D; break;
    case 2: r = (a << 5) | (a >> 11); break;
    case 3: r = a - table08[k & 7]; break;
    case 4: r = a * 12; break;
    case 5: r = ~a + table08[(k + 1) & 7]; break;
    default: r = a + k;
  }
  wide = (u32)r * 157 + table08[(a >> 3) & 7];
  r ^= (u16)(wide >> 10);
  if (r & 0x8000) r += 39;
  return r;
}
const u8 table09[8] = {101, 243, 22, 226, 113, 119, 228, 88};
u16 step09(u16 a, u8 k) {
  u32 wide;
  u16 r;
  switch (k & 7) {
    case 0: r = a + 223; break;
    case 1: r = a ^ 0xA5F6; break;
    case 2: r = (a << 6) | (a >> 10); break;
    case 3: r = a - table09[k & 7]; break;
    case 4: r = a * 17; break;
    case 5: r = ~a + table09[(k + 1) & 7]; break;
    default: r = a + k;
  }
  wide = (u32)r * 247 + table09[(a >> 3) & 7];
  /* The shifted value is at most 7903, which fits 13 bits, so the top three bits of r stay as the
     switch left them. */
  r ^= (u16)(wide >> 11);
  if (r & 0x8000) r += 223;
  return r;
}
const u8 table10[8] = {233, 27, 237, 159, 27, 54, 154, 118};
u16 step10(u16 a, u8 k) {
  u32 wide;
  u16 r;
  switch (k & 7) {
    case 0: r = a + 82; break;
    case 1: r = a ^ 0x380D; break;
    case 2: r = (a << 2) | (a >> 14); break;
    case 3: r = a - table10[k & 7]; break;
    case 4: r = a * 4; break;
    case 5: r = ~a + table10[(k + 1) & 7]; break;
    default: r = a + k;
  }
  wide = (u32)r * 13 + table10[(a >> 3) & 7];
  r ^= (u16)(wide >> 7);
  if (r & 0x8000) r += 82;
  return r;
}
const u8 table11[8] = {162, 184, 4, 76, 189, 96, 117, 221};
/* Both test_main and the timer handler call this step; test_main does so only before it turns the
   timer interrupt on, so the calls do not overlap. */
u16 step11(u16 a, u8 k) {
  u32 wide;
  u16 r;
  switch (k & 7) {
    case 0: r = a + 57; break;
    case 1: r = a ^ 0xEF2B; break;
    case 2: r = (a << 3) | (a >> 13); break;
    case 3: r = a - table11[k & 7]; break;
    case 4: r = a * 21; break;
    case 5: r = ~a + table11[(k + 1) & 7]; break;
    default: r = a + k;
  }
  wide = (u32)r * 43 + table11[(a >> 3) & 7];
  r ^= (u16)(wide >> 8);
  if (r & 0x8000) r += 57;
  return r;
}

#ifdef JX_PIC
#int_timer0
#endif
void tick(void) {
  ticks++;
  /* ticks is raised first, so the first tick passes k = 1: from tick_sum = 7 the step returns
     0xC73A and the sum becomes 0xC741. */
  tick_sum += step11(tick_sum, ticks);
}

void test_main(void) {
  u16 (*g)(u16, u8);
  u16 v;
  u8 i;
  u8 k;
  v = 0x1234;
  /* Step n gets i + n, so the three rounds give it three consecutive selectors, and a wrong result
     in one step carries into the calls after it. */
  for (i = 0; i < 3; i++) {
    v = step00(v, i + 0);
    v = step01(v, i + 1);
    v = step02(v, i + 2);
    v = step03(v, i + 3);
    v = step04(v, i + 4);
    v = step05(v, i + 5);
    v = step06(v, i + 6);
    v = step07(v, i + 7);
    v = step08(v, i + 8);
    v = step09(v, i + 9);
    v = step10(v, i + 10);
    v = step11(v, i + 11);
  }
  for (k = 0; k < 12; k++) out[k] = 0;
  k = 0;
  /* v is only read here, so these calls do not depend on one another. */
  out[0] = step00(v, 0);
  out[6] = step03(v, 1) >> 8;
  out[1] = step02(v, 2);
  out[7] = step01(v, 3) >> 8;
  out[2] = step04(v, 4);
  out[8] = step11(v, 5) >> 8;
  out[3] = step06(v, 6);
  out[9] = step09(v, 7) >> 8;
  out[4] = step08(v, 8);
  out[10] = step07(v, 9) >> 8;
  out[5] = step10(v, 10);
  out[11] = step05(v, 11) >> 8;
  out[12] = v;
  out[13] = v >> 8;
  /* The handler changes both, so they are set before its interrupt is enabled. */
  ticks = 0;
  tick_sum = 7;
#ifdef JX_PIC
  JX_TIMER0_INTERRUPTS_ON();
#endif
  while (ticks < 2)
    POLL();
#ifdef JX_PIC
  /* Clearing INTCON stops further ticks, so ticks and both bytes of tick_sum are read from one
     state. */
  INTCON = 0;
#endif
  out[14] = ticks;
  out[15] = tick_sum;
  out[16] = tick_sum >> 8;
  out[17] = step00(tick_sum, 3);
  g = step00;
  v = 1;
  /* Each round goes through step00, then step05. In the first, step00 turns 1 into 216, step05
     returns 1704 and v becomes 1920; an odd sum would be made even. */
  for (k = 0; k < 3; k++) {
    v = g(v, k);
    g = step05;
    v += g(v, k + 1);
    if (v & 1) v++;
    g = step00;
  }
  out[18] = v;
  out[19] = v >> 8;
}
