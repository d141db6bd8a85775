#include "compiler/codegen/isa/pic18f452_test_device.h"

namespace jx::codegen::test {

IsaTableDevice Pic18f452TestDevice() {
  IsaTableDevice d;
  d.name = "PIC18F452";
  d.family = 3;
  d.access_split = 0x7F;
  d.scratch_address = 0x00;
  d.scratch_size = 2;
  d.rom_words = 16384;
  d.icd_support = true;
  // Configuration word i holds CONFIGiL in its low byte and CONFIGiH in its high byte.
  d.fuses = {
      // CONFIG1H: FOSC2:FOSC0 (bits 0..2), OSCSEN (bit 5, active low).
      {"LP", 0x0700, 0x0000, 1}, {"XT", 0x0700, 0x0100, 1}, {"HS", 0x0700, 0x0200, 1},
      {"RC", 0x0700, 0x0300, 1}, {"EC", 0x0700, 0x0400, 1}, {"EC_IO", 0x0700, 0x0500, 1},
      {"H4", 0x0700, 0x0600, 1}, {"RC_IO", 0x0700, 0x0700, 1},
      {"OSCSEN", 0x2000, 0x0000, 1}, {"NOOSCSEN", 0x2000, 0x2000, 1},
      // CONFIG2L: PWRTEN (bit 0, active low), BOREN (bit 1), BORV1:BORV0 (bits 2..3).
      {"PUT", 0x0001, 0x0000, 2}, {"NOPUT", 0x0001, 0x0001, 2},
      {"BROWNOUT", 0x0002, 0x0002, 2}, {"NOBROWNOUT", 0x0002, 0x0000, 2},
      {"BORV45", 0x000C, 0x0000, 2}, {"BORV42", 0x000C, 0x0004, 2},
      {"BORV27", 0x000C, 0x0008, 2}, {"BORV20", 0x000C, 0x000C, 2},
      // CONFIG2H: WDTEN (bit 0), WDTPS2:WDTPS0 (bits 1..3).
      {"WDT", 0x0100, 0x0100, 2}, {"NOWDT", 0x0100, 0x0000, 2},
      {"WDT1", 0x0E00, 0x0000, 2}, {"WDT2", 0x0E00, 0x0200, 2}, {"WDT4", 0x0E00, 0x0400, 2},
      {"WDT8", 0x0E00, 0x0600, 2}, {"WDT16", 0x0E00, 0x0800, 2}, {"WDT32", 0x0E00, 0x0A00, 2},
      {"WDT64", 0x0E00, 0x0C00, 2}, {"WDT128", 0x0E00, 0x0E00, 2},
      // CONFIG3H: CCP2MX (bit 0).
      {"CCP2C1", 0x0100, 0x0100, 3}, {"CCP2B3", 0x0100, 0x0000, 3},
      // CONFIG4L: STVREN (bit 0), LVP (bit 2), DEBUG (bit 7, active low).
      {"STVREN", 0x0001, 0x0001, 4}, {"NOSTVREN", 0x0001, 0x0000, 4},
      {"LVP", 0x0004, 0x0004, 4}, {"NOLVP", 0x0004, 0x0000, 4},
      {"DEBUG", 0x0080, 0x0000, 4}, {"NODEBUG", 0x0080, 0x0080, 4},
      // CONFIG5L: CP0..CP3 (bits 0..3); CONFIG5H: CPB (bit 6), CPD (bit 7); all active low.
      {"PROTECT", 0x000F, 0x0000, 5}, {"NOPROTECT", 0x000F, 0x000F, 5},
      {"CPB", 0x4000, 0x0000, 5}, {"NOCPB", 0x4000, 0x4000, 5},
      {"CPD", 0x8000, 0x0000, 5}, {"NOCPD", 0x8000, 0x8000, 5},
      // CONFIG6L: WRT0..WRT3; CONFIG6H: WRTC (bit 5), WRTB (bit 6), WRTD (bit 7).
      {"WRT", 0x000F, 0x0000, 6}, {"NOWRT", 0x000F, 0x000F, 6},
      {"WRTC", 0x2000, 0x0000, 6}, {"NOWRTC", 0x2000, 0x2000, 6},
      {"WRTB", 0x4000, 0x0000, 6}, {"NOWRTB", 0x4000, 0x4000, 6},
      {"WRTD", 0x8000, 0x0000, 6}, {"NOWRTD", 0x8000, 0x8000, 6},
      // CONFIG7L: EBTR0..EBTR3; CONFIG7H: EBTRB (bit 6).
      {"EBTR", 0x000F, 0x0000, 7}, {"NOEBTR", 0x000F, 0x000F, 7},
      {"EBTRB", 0x4000, 0x0000, 7}, {"NOEBTRB", 0x4000, 0x4000, 7},
  };
  return d;
}

}  // namespace jx::codegen::test
