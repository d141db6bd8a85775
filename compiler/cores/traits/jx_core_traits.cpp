// The traits objects of the three builds.
#include "compiler/cores/traits/jx_core_traits.h"

#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/cores/core14/jx_core14_ids.h"

namespace jx {
namespace {

// ----- Instruction ids: one row per instruction, the 16-bit core's id and the 14-bit core's (the
// 12-bit core numbers its instructions as the 14-bit core does).

namespace op16 = codegen::op;
namespace op14 = core14::op;

struct IdRow {
  uint8_t InstructionIds::*field;
  uint8_t core16;
  uint8_t core14;
};

constexpr IdRow kIdRows[] = {
    {&InstructionIds::ADDWF_F, op16::ADDWF_F, op14::ADDWF_F},
    {&InstructionIds::ADDWF_W, op16::ADDWF_W, op14::ADDWF_W},
    {&InstructionIds::ANDWF_F, op16::ANDWF_F, op14::ANDWF_F},
    {&InstructionIds::ANDWF_W, op16::ANDWF_W, op14::ANDWF_W},
    {&InstructionIds::CLRF, op16::CLRF, op14::CLRF},
    {&InstructionIds::CLRW, op16::CLRW, op14::CLRW},
    {&InstructionIds::COMF_F, op16::COMF_F, op14::COMF_F},
    {&InstructionIds::COMF_W, op16::COMF_W, op14::COMF_W},
    {&InstructionIds::DECF_F, op16::DECF_F, op14::DECF_F},
    {&InstructionIds::DECF_W, op16::DECF_W, op14::DECF_W},
    {&InstructionIds::DECFSZ_F, op16::DECFSZ_F, op14::DECFSZ_F},
    {&InstructionIds::DECFSZ_W, op16::DECFSZ_W, op14::DECFSZ_W},
    {&InstructionIds::INCF_F, op16::INCF_F, op14::INCF_F},
    {&InstructionIds::INCF_W, op16::INCF_W, op14::INCF_W},
    {&InstructionIds::INCFSZ_F, op16::INCFSZ_F, op14::INCFSZ_F},
    {&InstructionIds::INCFSZ_W, op16::INCFSZ_W, op14::INCFSZ_W},
    {&InstructionIds::IORWF_F, op16::IORWF_F, op14::IORWF_F},
    {&InstructionIds::IORWF_W, op16::IORWF_W, op14::IORWF_W},
    {&InstructionIds::MOVF_F, op16::MOVF_F, op14::MOVF_F},
    {&InstructionIds::MOVF_W, op16::MOVF_W, op14::MOVF_W},
    {&InstructionIds::MOVWF, op16::MOVWF, op14::MOVWF},
    {&InstructionIds::NOP, op16::NOP, op14::NOP},
    {&InstructionIds::RLCF_F, op16::RLCF_F, op14::RLF_F},
    {&InstructionIds::RLCF_W, op16::RLCF_W, op14::RLF_W},
    {&InstructionIds::RRCF_F, op16::RRCF_F, op14::RRF_F},
    {&InstructionIds::RRCF_W, op16::RRCF_W, op14::RRF_W},
    {&InstructionIds::SUBWF_F, op16::SUBWF_F, op14::SUBWF_F},
    {&InstructionIds::SUBWF_W, op16::SUBWF_W, op14::SUBWF_W},
    {&InstructionIds::SWAPF_F, op16::SWAPF_F, op14::SWAPF_F},
    {&InstructionIds::SWAPF_W, op16::SWAPF_W, op14::SWAPF_W},
    {&InstructionIds::XORWF_F, op16::XORWF_F, op14::XORWF_F},
    {&InstructionIds::XORWF_W, op16::XORWF_W, op14::XORWF_W},
    {&InstructionIds::BCF, op16::BCF, op14::BCF},
    {&InstructionIds::BSF, op16::BSF, op14::BSF},
    {&InstructionIds::BTFSC, op16::BTFSC, op14::BTFSC},
    {&InstructionIds::BTFSS, op16::BTFSS, op14::BTFSS},
    {&InstructionIds::ADDLW, op16::ADDLW, op14::ADDLW},
    {&InstructionIds::ANDLW, op16::ANDLW, op14::ANDLW},
    {&InstructionIds::IORLW, op16::IORLW, op14::IORLW},
    {&InstructionIds::MOVLW, op16::MOVLW, op14::MOVLW},
    {&InstructionIds::SUBLW, op16::SUBLW, op14::SUBLW},
    {&InstructionIds::XORLW, op16::XORLW, op14::XORLW},
    {&InstructionIds::RETLW, op16::RETLW, op14::RETLW},
    {&InstructionIds::RETURN, op16::RETURN, op14::RETURN},
    {&InstructionIds::RETFIE, op16::RETFIE, op14::RETFIE},
    {&InstructionIds::SLEEP, op16::SLEEP, op14::SLEEP},
    {&InstructionIds::CLRWDT, op16::CLRWDT, op14::CLRWDT},
    {&InstructionIds::JUMP_LABEL, op16::JUMP_LABEL, op14::GOTO},
    {&InstructionIds::GOTO_LABEL, op16::GOTO_LABEL, op14::GOTO_LABEL},
    {&InstructionIds::CALL_LABEL, op16::CALL_LABEL, op14::CALL},
    {&InstructionIds::MOVPHW, op16::MOVPHW, op14::MOVPHW},
    {&InstructionIds::MOVPLW, op16::MOVPLW, op14::MOVPLW},
    {&InstructionIds::DATA_WORD, op16::DATA_WORD, op14::DATA_WORD},
};

// Every field of InstructionIds has its row.
static_assert(sizeof(kIdRows) / sizeof(kIdRows[0]) == sizeof(InstructionIds));

constexpr InstructionIds IdsOf(bool core16) {
  InstructionIds ids{};
  for (const IdRow& row : kIdRows) ids.*row.field = core16 ? row.core16 : row.core14;
  return ids;
}

// ----- Register rules

uint16_t CcpControl16(int n, uint16_t, uint16_t fallback) {
  static const uint16_t kCcpCon[] = {0xFBD, 0xFBA, 0xFB7, 0xF73, 0xF70};
  return n >= 1 && n <= 5 ? kCcpCon[n - 1] : fallback;
}

uint16_t CcpControl14(int n, uint16_t id, uint16_t fallback) {
  switch (n) {
    case 1: return id == 683 || id == 684 ? 0x15 : 0x17;
    case 2: return 0x1D;
    case 3: return 0x97;
    default: return fallback;
  }
}

// LCDDATA0-10 sit at 0xF60-0xF6A; the second UART's registers follow, so LCDDATA11-23 sit at
// 0xF70-0xF7C.
uint16_t Lcd16(char letter, int n, uint16_t, uint8_t) {
  switch (letter) {
    case 'C': return 0xF59;
    case 'P': return 0xF58;
    case 'S': return static_cast<uint16_t>(0xF5A + n);
    case 'D': return static_cast<uint16_t>(n <= 10 ? 0xF60 + n : 0xF70 + n - 11);
    default: return 0;
  }
}

// The 14-bit LCD parts keep their registers in bank 2 (and bank 3 for the 42-segment kind,
// whose data bytes N = COM x 6 + byte interleave the two banks).
uint16_t Lcd14(char letter, int n, uint16_t id, uint8_t lcd_kind) {
  if (id >= 920 && id != 946) {
    switch (letter) {
      case 'C': return 0x10F;
      case 'P': return 0x10E;
      case 'S': return static_cast<uint16_t>(0x10D + n);
      case 'D': return static_cast<uint16_t>(0x110 + n);
      default: return 0;
    }
  }
  switch (letter) {
    case 'C': return 0x107;
    case 'P': return 0x108;
    case 'S': return static_cast<uint16_t>(n < 3 ? 0x11C + n : 0x199 + n);
    case 'D': {
      if (lcd_kind != 4 || n < 3) return static_cast<uint16_t>(0x110 + n);
      static const uint16_t kBase[] = {0x18D, 0x10D, 0x18A, 0x10A, 0x187, 0x107, 0x184};
      if (n > 23) return 0;
      return static_cast<uint16_t>(kBase[n / 3 - 1] + n);
    }
    default: return 0;
  }
}

uint16_t LcdNone(char, int, uint16_t, uint8_t) { return 0; }

uint8_t BankGprNone(int, uint16_t) { return 0; }

// The low 7 bits are the offset of a bank's first general-purpose register. The PIC16F886/887
// have general-purpose RAM from 0x110 and 0x190 in banks 2 and 3, as the PIC16F876/877.
uint8_t BankGpr14(int bank, uint16_t id) {
  switch (id) {
    case 71: case 711: case 2508: case 2509:
      return 0xFF;
    case 66: case 67: case 76: case 77: case 866: case 867: case 876: case 877: case 886: case 887:
      return bank == 2 || bank == 3 ? 0x90 : 0xA0;
    default:
      return 0xA0;
  }
}

uint8_t ScratchFixed(bool large, uint8_t, bool) { return large ? 5 : 2; }

// ----- Comparator control register

uint16_t Cmcon16(uint8_t) { return 0xFB4; }

// The 14-bit parts place CMCON by comparator kind: 0x19 (630/676, One Unit, 635, 636/639),
// 0x9C (16F/18F, F87/F88, 91x), 0x119 (781/782, and CM1CON0 of the 68x/690), 0x107 (CM1CON0
// of the 88x), 0x07 (PIC10), else 0x1F (627/628 and the rest).
uint16_t Cmcon14(uint8_t kind) {
  switch (kind) {
    case 2: case 6: case 11: case 12: return 0x19;
    case 4: case 9: case 13: return 0x9C;
    case 5: case 14: return 0x119;
    case 15: return 0x107;
    case 10: return 0x07;
    default: return 0x1F;
  }
}

uint16_t Cmcon12(uint8_t) { return 7; }

// 12-bit core: 8-bit pointers and port E need room for the FSR shadow bytes, which follow the
// bytes the code generator keeps its temporaries in.
uint8_t Scratch12(bool large, uint8_t pointer_bits, bool has_port_e) {
  const uint8_t base = large ? 5 : 2;
  if (has_port_e) return static_cast<uint8_t>(base + 2);
  if (pointer_bits == 8) return static_cast<uint8_t>(base + 1);
  return base;
}

// ----- Ports

// PIC18: ports at 0xF80-0xF88 with latches 9 and TRIS 18 registers above; port K, its latch
// and its TRIS register sit just below, at 0xF7D-0xF7F.
constexpr CorePort kPorts16[] = {
    {'A', 3968, 3977, 3986, 603}, {'B', 3969, 3978, 3987, 604}, {'C', 3970, 3979, 3988, 605},
    {'D', 3971, 3980, 3989, 606}, {'E', 3972, 3981, 3990, 607}, {'F', 3973, 3982, 3991, 608},
    {'G', 3974, 3983, 3992, 609}, {'H', 3975, 3984, 3993, 923}, {'J', 3976, 3985, 3994, 924},
    {'K', 3965, 3966, 3967, 933},
};

// 14-bit core: ports from address 5, TRIS registers in bank 1, no latches; port K keeps its
// PIC18 addresses.
constexpr CorePort kPorts14[] = {
    {'A', 5, 5, 0x85, 603},  {'B', 6, 6, 0x86, 604},   {'C', 7, 7, 0x87, 605},
    {'D', 8, 8, 0x88, 606},  {'E', 9, 9, 0x89, 607},   {'F', 10, 10, 0x8A, 608},
    {'G', 11, 11, 0x8B, 609}, {'H', 12, 12, 0x8C, 923}, {'J', 13, 13, 0x8D, 924},
    {'K', 3965, 3965, 3967, 933},
};

// 12-bit core: the same port addresses; there are no TRIS registers (the TRIS instruction
// sets directions).
constexpr CorePort kPorts12[] = {
    {'A', 5, 5, 0, 603},  {'B', 6, 6, 0, 604},   {'C', 7, 7, 0, 605},   {'D', 8, 8, 0, 606},
    {'E', 9, 9, 0, 607},  {'F', 10, 10, 0, 608}, {'G', 11, 11, 0, 609}, {'H', 12, 12, 0, 923},
    {'J', 13, 13, 0, 924}, {'K', 3965, 3965, 0, 933},
};

constexpr CoreTraits kJxh = {
    .build = CoreBuild::kJxh,
    .name = "JXH",
    .build_family = 3,
    .interrupt_letter = 'H',
    .predefined_macro = "__JXH__",
    .default_pointer_bits = 16,
    .pointer_bits_after_select = 0,
    .accepts_high_ints = true,
    .accepts_pointer16 = true,
    .accepts_pointer5 = false,
    .icd_rom_start_in_bytes = true,
    .ram_layout = RamLayout::kBanks,
    .ram_map_size = 4096,
    .ram_bank_size = 256,
    .data_address_end = 0x1000,
    .rom_page_words = 32768,
    .rom_page_max = 9,
    .cmcon_address = Cmcon16,
    .lvdcon_address = 4050,
    .has_gie_bit = true,
    .gie_bit = 32663,
    .gie_bit_high_ints = 32662,
    .one_byte_pointers_close_upper_ram = true,
    .scratch_size = ScratchFixed,
    .bank_gpr_start = BankGprNone,
    .ccp_control = CcpControl16,
    .lcd_register = Lcd16,
    .ports = kPorts16,
    .has_latches = true,
    .first_port_address = 3968,
    .tris_z_address = 0x90,
    .tris_z_either_case = false,
    .indf_address = 0xFEF,
    .fsr_address = 0xFE9,
    .status_address = 0xFD8,
    .carry_bit = 0x7EC0,
    .zero_bit = 0x7EC2,
    .pcl_address = 0xFF9,
    .ids = IdsOf(true),
    .table_jump_add_id = op16::ADDWFC_F,
    .bytes_per_address = 1,
    .bits_per_instruction = 16,
    .empty_program_word = 0xFFFF,
    .hex_format0_heading = "INHX32",
    .hex_extended_addresses = true,
    .coff_rom_width_bits = 8,
    .coff_ram_width_bits = 8,
    .option_text = "+FH",
    .largest_array = 65504,
    .largest_const_array = 65504,
    .debug_fuse_word = 4,
    .debug_fuse_mask = 0x80,
    .fuse_word_from_slot_bytes = true,
};

constexpr CoreTraits kJxm = {
    .build = CoreBuild::kJxm,
    .name = "JXM",
    .build_family = 1,
    .interrupt_letter = 'M',
    .predefined_macro = "__JXM__",
    .default_pointer_bits = 8,
    .pointer_bits_after_select = 0,
    .accepts_high_ints = false,
    .accepts_pointer16 = true,
    .accepts_pointer5 = false,
    .icd_rom_start_in_bytes = false,
    .ram_layout = RamLayout::kPerAddress,
    .ram_map_size = 1024,
    .ram_bank_size = 128,
    .data_address_end = 0x200,
    .rom_page_words = 2048,
    .rom_page_max = 4,
    .cmcon_address = Cmcon14,
    // LVDCON of the 14-bit parts with a low-voltage detect (the PIC16F91x family): 137 is TRISE.
    .lvdcon_address = 0x109,
    .has_gie_bit = true,
    .gie_bit = 95,
    .gie_bit_high_ints = 95,
    .one_byte_pointers_close_upper_ram = true,
    .scratch_size = ScratchFixed,
    .bank_gpr_start = BankGpr14,
    .ccp_control = CcpControl14,
    .lcd_register = Lcd14,
    .ports = kPorts14,
    .has_latches = false,
    .first_port_address = 5,
    .tris_z_address = 0x90,
    .tris_z_either_case = false,
    .indf_address = 0,
    .fsr_address = 4,
    .status_address = 3,
    .carry_bit = 0x18,
    .zero_bit = 0x1A,
    .pcl_address = 0x02,
    .ids = IdsOf(false),
    .table_jump_add_id = op14::ADDWF_F,
    .bytes_per_address = 2,
    .bits_per_instruction = 14,
    .empty_program_word = 0x3FFF,
    .hex_format0_heading = "INHX8",
    .hex_extended_addresses = false,
    .coff_rom_width_bits = 14,
    .coff_ram_width_bits = 7,
    .option_text = "+FM",
    .largest_array = 128,
    .largest_const_array = 256,
    .debug_fuse_word = 1,
    .debug_fuse_mask = 0x800,
    .fuse_word_from_slot_bytes = false,
};

constexpr CoreTraits kJxb = {
    .build = CoreBuild::kJxb,
    .name = "JXB",
    .build_family = 0,
    .interrupt_letter = 'B',
    .predefined_macro = "__JXB__",
    .default_pointer_bits = 8,
    .pointer_bits_after_select = 5,
    .accepts_high_ints = false,
    .accepts_pointer16 = false,
    .accepts_pointer5 = true,
    .icd_rom_start_in_bytes = false,
    .ram_layout = RamLayout::kPerAddress,
    .ram_map_size = 1024,
    .ram_bank_size = 32,
    .data_address_end = 0x80,
    .rom_page_words = 512,
    .rom_page_max = 8,
    .cmcon_address = Cmcon12,
    .lvdcon_address = 4050,
    .has_gie_bit = false,  // the 12-bit core has no interrupts
    .gie_bit = 0,
    .gie_bit_high_ints = 0,
    .one_byte_pointers_close_upper_ram = false,  // the record describes 512 addresses
    .scratch_size = Scratch12,
    .bank_gpr_start = BankGpr14,
    .ccp_control = CcpControl14,
    .lcd_register = LcdNone,
    .ports = kPorts12,
    .has_latches = false,
    .first_port_address = 5,
    .tris_z_address = 0x90,
    .tris_z_either_case = true,
    .indf_address = 0,
    .fsr_address = 4,
    .status_address = 3,
    .carry_bit = 0x18,
    .zero_bit = 0x1A,
    .pcl_address = 0x02,
    .ids = IdsOf(false),
    .table_jump_add_id = op14::ADDWF_F,
    .bytes_per_address = 2,
    .bits_per_instruction = 12,
    .empty_program_word = 0xFFF,
    .hex_format0_heading = "INHX8",
    .hex_extended_addresses = false,
    .coff_rom_width_bits = 12,
    .coff_ram_width_bits = 5,
    .option_text = "+FB",
    .largest_array = 128,
    .largest_const_array = 256,
    .debug_fuse_word = 1,
    .debug_fuse_mask = 0x800,
    .fuse_word_from_slot_bytes = false,
};

}  // namespace

const CoreTraits& JxhTraits() { return kJxh; }
const CoreTraits& JxmTraits() { return kJxm; }
const CoreTraits& JxbTraits() { return kJxb; }

const CoreTraits& TraitsOf(CoreBuild build) {
  switch (build) {
    case CoreBuild::kJxm: return kJxm;
    case CoreBuild::kJxb: return kJxb;
    case CoreBuild::kJxh: break;
  }
  return kJxh;
}

}  // namespace jx
