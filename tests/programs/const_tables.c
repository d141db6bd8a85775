/* Constant tables in program memory read with a variable index: byte and word tables, a byte
 * table and a word table of more than 256 bytes (the table pointer's high byte comes from the
 * index), and two tables read both by main-level code and by a timer 0 interrupt handler while
 * interrupts run. Main-level reads hold interrupts off and turn them on again afterwards. On the
 * host the loops run the handler themselves. */
#ifdef JX_PIC
#define POLL()
#else
void tick(void);
#define POLL() tick()
#endif

u8 out[20];
u8 ticks;
u16 isr_sum;

const u8 squares[8] = {0, 1, 4, 9, 16, 25, 36, 49};
const u16 powers[4] = {1, 10, 100, 1000};
/* (i * 37 + 11) & 255 */
const u8 big[300] = {
    11, 48, 85, 122, 159, 196, 233, 14, 51, 88, 125, 162, 199, 236, 17, 54, 91, 128, 165, 202,
    239, 20, 57, 94, 131, 168, 205, 242, 23, 60, 97, 134, 171, 208, 245, 26, 63, 100, 137, 174,
    211, 248, 29, 66, 103, 140, 177, 214, 251, 32, 69, 106, 143, 180, 217, 254, 35, 72, 109, 146,
    183, 220, 1, 38, 75, 112, 149, 186, 223, 4, 41, 78, 115, 152, 189, 226, 7, 44, 81, 118,
    155, 192, 229, 10, 47, 84, 121, 158, 195, 232, 13, 50, 87, 124, 161, 198, 235, 16, 53, 90,
    127, 164, 201, 238, 19, 56, 93, 130, 167, 204, 241, 22, 59, 96, 133, 170, 207, 244, 25, 62,
    99, 136, 173, 210, 247, 28, 65, 102, 139, 176, 213, 250, 31, 68, 105, 142, 179, 216, 253, 34,
    71, 108, 145, 182, 219, 0, 37, 74, 111, 148, 185, 222, 3, 40, 77, 114, 151, 188, 225, 6,
    43, 80, 117, 154, 191, 228, 9, 46, 83, 120, 157, 194, 231, 12, 49, 86, 123, 160, 197, 234,
    15, 52, 89, 126, 163, 200, 237, 18, 55, 92, 129, 166, 203, 240, 21, 58, 95, 132, 169, 206,
    243, 24, 61, 98, 135, 172, 209, 246, 27, 64, 101, 138, 175, 212, 249, 30, 67, 104, 141, 178,
    215, 252, 33, 70, 107, 144, 181, 218, 255, 36, 73, 110, 147, 184, 221, 2, 39, 76, 113, 150,
    187, 224, 5, 42, 79, 116, 153, 190, 227, 8, 45, 82, 119, 156, 193, 230, 11, 48, 85, 122,
    159, 196, 233, 14, 51, 88, 125, 162, 199, 236, 17, 54, 91, 128, 165, 202, 239, 20, 57, 94,
    131, 168, 205, 242, 23, 60, 97, 134, 171, 208, 245, 26, 63, 100, 137, 174, 211, 248, 29, 66};
/* (i * 501 + 7) & 65535 */
const u16 wide[130] = {
    7, 508, 1009, 1510, 2011, 2512, 3013, 3514, 4015, 4516,
    5017, 5518, 6019, 6520, 7021, 7522, 8023, 8524, 9025, 9526,
    10027, 10528, 11029, 11530, 12031, 12532, 13033, 13534, 14035, 14536,
    15037, 15538, 16039, 16540, 17041, 17542, 18043, 18544, 19045, 19546,
    20047, 20548, 21049, 21550, 22051, 22552, 23053, 23554, 24055, 24556,
    25057, 25558, 26059, 26560, 27061, 27562, 28063, 28564, 29065, 29566,
    30067, 30568, 31069, 31570, 32071, 32572, 33073, 33574, 34075, 34576,
    35077, 35578, 36079, 36580, 37081, 37582, 38083, 38584, 39085, 39586,
    40087, 40588, 41089, 41590, 42091, 42592, 43093, 43594, 44095, 44596,
    45097, 45598, 46099, 46600, 47101, 47602, 48103, 48604, 49105, 49606,
    50107, 50608, 51109, 51610, 52111, 52612, 53113, 53614, 54115, 54616,
    55117, 55618, 56119, 56620, 57121, 57622, 58123, 58624, 59125, 59626,
    60127, 60628, 61129, 61630, 62131, 62632, 63133, 63634, 64135, 64636};

#ifdef JX_PIC
#int_timer0
#endif
void tick(void) {
  if (ticks < 8) {
    isr_sum += squares[ticks] + powers[ticks & 3];
    ticks++;
  }
}

void test_main(void) {
  u8 i;
  u8 round;
  u8 sum = 0;
  u16 total = 0;
  u16 k;
  u16 wsum = 0;
  u8 intcon_after = 0x80;

  for (i = 0; i < 8; i++)
    sum += squares[i];
  out[0] = sum;
  i = 5;
  out[1] = squares[i];
  for (i = 0; i < 4; i++)
    total += powers[i];
  out[2] = total;
  out[3] = total >> 8;

  total = 0;
  for (k = 0; k < 300; k++)
    total += big[k];
  out[4] = total;
  out[5] = total >> 8;
  k = 255;
  out[6] = big[k];
  k++;
  out[7] = big[k];
  k = 299;
  out[8] = big[k];

  total = 0;
  for (i = 0; i < 130; i++)
    total += wide[i];
  out[9] = total;
  out[10] = total >> 8;
  i = 129;
  total = wide[i];
  out[11] = total;
  out[12] = total >> 8;

  /* The same tables while the timer interrupt reads them too. */
  ticks = 0;
  isr_sum = 0;
  sum = 0;
#ifdef JX_PIC
  JX_TIMER0_INTERRUPTS_ON();  /* timer 0 free-running, its interrupt and GIE on */
#endif
  for (round = 0; round < 40; round++) {
    for (i = 0; i < 8; i++) {
      sum += squares[i];
      wsum += powers[i & 3];
      POLL();
    }
  }
  while (ticks < 8)
    POLL();
#ifdef JX_PIC
  intcon_after = INTCON & 0x80;
  INTCON = 0;
#endif
  out[13] = sum;
  out[14] = wsum;
  out[15] = wsum >> 8;
  out[16] = isr_sum;
  out[17] = isr_sum >> 8;
  out[18] = ticks;
  out[19] = intcon_after;
}
