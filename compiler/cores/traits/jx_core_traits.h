// Per-core constants of the three compiler builds (16-bit core JXH, 14-bit core JXM, 12-bit
// core JXB). Every routine that answers differently per core reads its constant from here, so
// a build is chosen by picking one traits object, never by conditionals in the code.
#pragma once

#include <cstdint>
#include <span>

namespace jx {

enum class CoreBuild : uint8_t { kJxh, kJxm, kJxb };

// A port of the build: its letter, data register, latch register (0 when the core has no
// latches) and TRIS register (on the 12-bit core, the operand of the TRIS instruction), and the
// device-record byte that holds its pin mask.
struct CorePort {
  char letter;
  uint16_t address;
  uint16_t latch;
  uint16_t tris;
  uint16_t mask_offset;
};

// How the RAM map of a device record is read.
enum class RamLayout : uint8_t {
  kBanks,       // 16 bank bytes (0 = the 256-byte bank exists) and an access-bank split
  kPerAddress,  // one byte per address 0-511 (0 = free)
};

// Register rules that depend on the device as well as on the core. C_DEVICE_ID is the
// record's "C Device ID"; FALLBACK is what the caller gets for a unit the core does not know.
using CcpControlRule = uint16_t (*)(int n, uint16_t c_device_id, uint16_t fallback);
using LcdRegisterRule = uint16_t (*)(char letter, int n, uint16_t c_device_id, uint8_t lcd_kind);
using BankGprStartRule = uint8_t (*)(int bank, uint16_t c_device_id);
using ScratchSizeRule = uint8_t (*)(bool large, uint8_t pointer_bits, bool has_port_e);
// The comparator control register of a part of comparator kind KIND (record byte 539).
using CmconRule = uint16_t (*)(uint8_t comparator_kind);

// The ids (`INSTR_ID`) the build numbers the instructions every core has by, and the forms of
// them the code generator writes: the shared back end, the call generator, the placement and
// the statement compiler name an instruction through the traits of their build. Byte forms:
// _F writes the file register, _W writes W. The rotates through the carry are RLCF/RRCF (RLF
// and RRF of the 14-bit and 12-bit cores).
struct InstructionIds {
  uint8_t ADDWF_F, ADDWF_W, ANDWF_F, ANDWF_W, CLRF, CLRW, COMF_F, COMF_W, DECF_F, DECF_W;
  uint8_t DECFSZ_F, DECFSZ_W, INCF_F, INCF_W, INCFSZ_F, INCFSZ_W, IORWF_F, IORWF_W, MOVF_F;
  uint8_t MOVF_W, MOVWF, NOP, RLCF_F, RLCF_W, RRCF_F, RRCF_W, SUBWF_F, SUBWF_W, SWAPF_F;
  uint8_t SWAPF_W, XORWF_F, XORWF_W;
  uint8_t BCF, BSF, BTFSC, BTFSS;
  uint8_t ADDLW, ANDLW, IORLW, MOVLW, SUBLW, XORLW, RETLW, RETURN, RETFIE, SLEEP, CLRWDT;
  uint8_t JUMP_LABEL;  // GOTO of a label of the function being generated
  uint8_t GOTO_LABEL;  // GOTO of a label anywhere in program memory
  uint8_t CALL_LABEL;  // CALL of a label
  uint8_t MOVPHW;      // MOVLW of a label's high address bits
  uint8_t MOVPLW;      // MOVLW of a label's low address byte
  uint8_t DATA_WORD;   // a raw program word: the operand itself
};

struct CoreTraits {
  CoreBuild build;
  const char* name;           // "JXH", "JXM", "JXB"
  uint8_t build_family;       // device family code the build compiles for
  char interrupt_letter;      // interrupt tables selected at compile setup ('B' = none)
  const char* predefined_macro;

  // Pointers and #device options.
  uint8_t default_pointer_bits;       // set by SelectDevice before the lookup
  uint8_t pointer_bits_after_select;  // 0 = keep the default after a successful selection
  bool accepts_high_ints;             // "HIGH_INTS=1"
  bool accepts_pointer16;             // "*=16"
  bool accepts_pointer5;              // "*=5"
  bool icd_rom_start_in_bytes;        // the debugger style's "ROM Start" is a byte address

  // Memory.
  RamLayout ram_layout;
  uint16_t ram_map_size;       // addresses covered by the RAM map and ReserveRamByte
  uint16_t ram_bank_size;      // for the first free register of a bank
  uint16_t data_address_end;   // the first data address the core's instructions cannot name
  uint32_t rom_page_words;
  uint8_t rom_page_max;

  // Fixed registers.
  CmconRule cmcon_address;
  uint16_t lvdcon_address;
  bool has_gie_bit;
  uint16_t gie_bit;             // interrupt mask bit
  uint16_t gie_bit_high_ints;   // the same with HIGH_INTS

  // Memory rules.
  bool one_byte_pointers_close_upper_ram;  // 0x100 and up are taken with 8-bit pointers
  ScratchSizeRule scratch_size;
  BankGprStartRule bank_gpr_start;

  // Register rules.
  CcpControlRule ccp_control;
  LcdRegisterRule lcd_register;

  // Ports.
  std::span<const CorePort> ports;
  bool has_latches;             // without latches a port's latch is the port itself
  uint16_t first_port_address;  // pin code = bit address + 1 - 8 x this
  uint16_t tris_z_address;      // TRIS of port 'Z' (register 0x90, its own direction bits)
  bool tris_z_either_case;      // 'z' names port Z as well

  // Core registers used by generated code, and the carry and zero flags as bit addresses.
  uint16_t indf_address;
  uint16_t fsr_address;
  uint16_t status_address;
  uint16_t carry_bit;
  uint16_t zero_bit;
  uint16_t pcl_address;         // the low byte of the program counter
  InstructionIds ids;
  // The first instruction of a switch's jump-table routine, which adds the index in W to PCL:
  // ADDWFC on the 16-bit core (the range check before the call leaves the carry set), ADDWF
  // on the others.
  uint8_t table_jump_add_id;

  // Program words and output formats.
  uint8_t bytes_per_address;       // GETENV "BYTES_PER_ADDRESS"; program addresses count bytes or words
  uint8_t bits_per_instruction;    // GETENV "BITS_PER_INSTRUCTION"
  uint16_t empty_program_word;     // an unprogrammed program word
  const char* hex_format0_heading; // Intel HEX format 0 as registered in the HEX file
  bool hex_extended_addresses;     // format 0 writes extended linear address records
  uint8_t coff_rom_width_bits;
  uint8_t coff_ram_width_bits;
  const char* option_text;         // family option written into the project file

  // Limits and defaults.
  uint32_t largest_array;          // bytes of a declared array
  uint32_t largest_const_array;
  uint8_t debug_fuse_word;         // DEBUG fuse assumed for ICD builds when the part names none
  uint16_t debug_fuse_mask;        // (value = mask)

  // Fuse slots: configuration word taken from the per-slot bytes (16-bit core) or from the
  // two-word set at record byte 815 (14-bit and 12-bit cores).
  bool fuse_word_from_slot_bytes;
};

const CoreTraits& TraitsOf(CoreBuild build);
const CoreTraits& JxhTraits();
const CoreTraits& JxmTraits();
const CoreTraits& JxbTraits();

}  // namespace jx
