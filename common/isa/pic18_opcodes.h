// The PIC18 (16-bit core) instruction forms as plain data: one row per instruction id, with
// the base word (every operand field zero), the bits that identify the form when decoding,
// and the operand layout. The compiler's encoder and list-file disassembler read this table,
// and so can any other decoder of PIC18 program words: the table knows nothing of the
// compiler's records and needs nothing but <cstdint>.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jx::pic18 {

// How the operand bits of a form are laid out in its program word.
enum class OperandLayout : uint8_t {
  kNone,           // no operand field
  kFileDest,       // f (8 bits), access bit 8; the destination is part of the id
  kFile,           // f (8 bits), access bit 8
  kBitFile,        // f (8 bits), access bit 8, bit number in bits 9..11
  kLiteral8,       // k (8 bits)
  kBank,           // MOVLB: bank number in the low bits
  kFast,           // RETFIE/RETURN: the fast bit 0 (the fast variant has its own id)
  kRelative8,      // signed 8-bit word offset (conditional branches)
  kRelative11,     // signed 11-bit word offset (BRA, RCALL)
  kCallGoto,       // 20-bit word address: low 8 bits here, the rest in the second word
  kLfsr,           // FSR number in bits 4..5, literal bits 8..11 in bits 0..3; rest in word 2
  kMovff,          // 12-bit source register; the destination is in the second word
  kSecondWord,     // 0xF000 + 12 bits (second word of a two-word instruction)
  kRawData,        // the whole word is data
};

// Destination suffix of a byte-oriented form.
enum class Destination : uint8_t { kNone, kF, kW };

struct OpcodeForm {
  uint8_t id;              // instruction id (index in kOpcodeForms)
  const char* name;        // mnemonic as printed, upper case
  uint16_t base;           // the word with all operand fields zero
  uint16_t decode_mask;    // bits that identify the form; 0: never produced by decoding
  OperandLayout layout;
  Destination destination;
  uint8_t words;           // program words of the instruction (2: a second-word record follows)
};

inline constexpr size_t kOpcodeFormCount = 114;

// Ids the compiler refers to by name.
enum : uint8_t {
  kIdBra = 67,
  kIdRcall = 68,
  kIdCall = 70,
  kIdGoto = 73,
  kIdMovlw = 76,
  kIdReset = 80,
  kIdGotoAlternate = 97,
  kIdMovphw = 98,
  kIdMovplw = 99,
  kIdClrw = 100,
  kIdCallLabel = 101,
  kIdJumpLabel = 102,
  kIdLfsr = 103,
  kIdSecondWord = 104,
  kIdCallFast = 105,
  kIdGotoLabel = 106,
  kIdRawData = 107,
  kIdDataLabel = 108,
  kIdTrap = 109,
  kIdTret = 110,
  kIdFnop = 111,
  kIdMovpuw = 112,
  kIdEmptyWord = 113,
};

namespace rows {

using L = OperandLayout;
using D = Destination;

// Rows 97 to 113 other than 103, 104, 105, 109 and 110 are the compiler's own forms (labels
// not yet resolved, data words, empty words); decoding never yields them.
inline constexpr OpcodeForm kOpcodeForms[kOpcodeFormCount] = {
    {0, "ADDWF", 0x2600, 0xFE00, L::kFileDest, D::kF, 1},
    {1, "ADDWF", 0x2400, 0xFE00, L::kFileDest, D::kW, 1},
    {2, "ADDWFC", 0x2200, 0xFE00, L::kFileDest, D::kF, 1},
    {3, "ADDWFC", 0x2000, 0xFE00, L::kFileDest, D::kW, 1},
    {4, "ANDWF", 0x1600, 0xFE00, L::kFileDest, D::kF, 1},
    {5, "ANDWF", 0x1400, 0xFE00, L::kFileDest, D::kW, 1},
    {6, "CLRF", 0x6A00, 0xFE00, L::kFile, D::kNone, 1},
    {7, "COMF", 0x1E00, 0xFE00, L::kFileDest, D::kF, 1},
    {8, "COMF", 0x1C00, 0xFE00, L::kFileDest, D::kW, 1},
    {9, "CPFSEQ", 0x6200, 0xFE00, L::kFile, D::kNone, 1},
    {10, "CPFSGT", 0x6400, 0xFE00, L::kFile, D::kNone, 1},
    {11, "CPFSLT", 0x6000, 0xFE00, L::kFile, D::kNone, 1},
    {12, "DECF", 0x0600, 0xFE00, L::kFileDest, D::kF, 1},
    {13, "DECF", 0x0400, 0xFE00, L::kFileDest, D::kW, 1},
    {14, "DECFSZ", 0x2E00, 0xFE00, L::kFileDest, D::kF, 1},
    {15, "DECFSZ", 0x2C00, 0xFE00, L::kFileDest, D::kW, 1},
    {16, "DCFSNZ", 0x4E00, 0xFE00, L::kFileDest, D::kF, 1},
    {17, "DCFSNZ", 0x4C00, 0xFE00, L::kFileDest, D::kW, 1},
    {18, "INCF", 0x2A00, 0xFE00, L::kFileDest, D::kF, 1},
    {19, "INCF", 0x2800, 0xFE00, L::kFileDest, D::kW, 1},
    {20, "INCFSZ", 0x3E00, 0xFE00, L::kFileDest, D::kF, 1},
    {21, "INCFSZ", 0x3C00, 0xFE00, L::kFileDest, D::kW, 1},
    {22, "INFSNZ", 0x4A00, 0xFE00, L::kFileDest, D::kF, 1},
    {23, "INFSNZ", 0x4800, 0xFE00, L::kFileDest, D::kW, 1},
    {24, "IORWF", 0x1200, 0xFE00, L::kFileDest, D::kF, 1},
    {25, "IORWF", 0x1000, 0xFE00, L::kFileDest, D::kW, 1},
    {26, "MOVF", 0x5200, 0xFE00, L::kFileDest, D::kF, 1},
    {27, "MOVF", 0x5000, 0xFE00, L::kFileDest, D::kW, 1},
    {28, "MOVFF", 0xC000, 0xF000, L::kMovff, D::kNone, 2},
    {29, "MOVWF", 0x6E00, 0xFE00, L::kFile, D::kNone, 1},
    {30, "MULWF", 0x0200, 0xFE00, L::kFile, D::kNone, 1},
    {31, "NEGF", 0x6C00, 0xFE00, L::kFile, D::kNone, 1},
    {32, "NOP", 0x0000, 0xFFFF, L::kNone, D::kNone, 1},
    {33, "RLCF", 0x3600, 0xFE00, L::kFileDest, D::kF, 1},
    {34, "RLCF", 0x3400, 0xFE00, L::kFileDest, D::kW, 1},
    {35, "RLNCF", 0x4600, 0xFE00, L::kFileDest, D::kF, 1},
    {36, "RLNCF", 0x4400, 0xFE00, L::kFileDest, D::kW, 1},
    {37, "RRCF", 0x3200, 0xFE00, L::kFileDest, D::kF, 1},
    {38, "RRCF", 0x3000, 0xFE00, L::kFileDest, D::kW, 1},
    {39, "RRNCF", 0x4200, 0xFE00, L::kFileDest, D::kF, 1},
    {40, "RRNCF", 0x4000, 0xFE00, L::kFileDest, D::kW, 1},
    {41, "SETF", 0x6800, 0xFE00, L::kFile, D::kNone, 1},
    {42, "SUBFWB", 0x5600, 0xFE00, L::kFileDest, D::kF, 1},
    {43, "SUBFWB", 0x5400, 0xFE00, L::kFileDest, D::kW, 1},
    {44, "SUBWF", 0x5E00, 0xFE00, L::kFileDest, D::kF, 1},
    {45, "SUBWF", 0x5C00, 0xFE00, L::kFileDest, D::kW, 1},
    {46, "SUBWFB", 0x5A00, 0xFE00, L::kFileDest, D::kF, 1},
    {47, "SUBWFB", 0x5800, 0xFE00, L::kFileDest, D::kW, 1},
    {48, "SWAPF", 0x3A00, 0xFE00, L::kFileDest, D::kF, 1},
    {49, "SWAPF", 0x3800, 0xFE00, L::kFileDest, D::kW, 1},
    {50, "TSTFSZ", 0x6600, 0xFE00, L::kFile, D::kNone, 1},
    {51, "XORWF", 0x1A00, 0xFE00, L::kFileDest, D::kF, 1},
    {52, "XORWF", 0x1800, 0xFE00, L::kFileDest, D::kW, 1},
    {53, "BCF", 0x9000, 0xF000, L::kBitFile, D::kNone, 1},
    {54, "BSF", 0x8000, 0xF000, L::kBitFile, D::kNone, 1},
    {55, "BTFSC", 0xB000, 0xF000, L::kBitFile, D::kNone, 1},
    {56, "BTFSS", 0xA000, 0xF000, L::kBitFile, D::kNone, 1},
    {57, "BTG", 0x7000, 0xF000, L::kBitFile, D::kNone, 1},
    {58, "ADDLW", 0x0F00, 0xFF00, L::kLiteral8, D::kNone, 1},
    {59, "ANDLW", 0x0B00, 0xFF00, L::kLiteral8, D::kNone, 1},
    {60, "BC", 0xE200, 0xFF00, L::kRelative8, D::kNone, 1},
    {61, "BN", 0xE600, 0xFF00, L::kRelative8, D::kNone, 1},
    {62, "BNC", 0xE300, 0xFF00, L::kRelative8, D::kNone, 1},
    {63, "BNN", 0xE700, 0xFF00, L::kRelative8, D::kNone, 1},
    {64, "BNOV", 0xE500, 0xFF00, L::kRelative8, D::kNone, 1},
    {65, "BNZ", 0xE100, 0xFF00, L::kRelative8, D::kNone, 1},
    {66, "BOV", 0xE400, 0xFF00, L::kRelative8, D::kNone, 1},
    {67, "BRA", 0xD000, 0xF800, L::kRelative11, D::kNone, 1},
    {68, "RCALL", 0xD800, 0xF800, L::kRelative11, D::kNone, 1},
    {69, "BZ", 0xE000, 0xFF00, L::kRelative8, D::kNone, 1},
    {70, "CALL", 0xEC00, 0xFF00, L::kCallGoto, D::kNone, 2},
    {71, "CLRWDT", 0x0004, 0xFFFF, L::kNone, D::kNone, 1},
    {72, "DAW", 0x0007, 0xFFFF, L::kNone, D::kNone, 1},
    {73, "GOTO", 0xEF00, 0xFF00, L::kCallGoto, D::kNone, 2},
    {74, "IORLW", 0x0900, 0xFF00, L::kLiteral8, D::kNone, 1},
    {75, "MOVLB", 0x0100, 0xFFF0, L::kBank, D::kNone, 1},
    {76, "MOVLW", 0x0E00, 0xFF00, L::kLiteral8, D::kNone, 1},
    {77, "MULLW", 0x0D00, 0xFF00, L::kLiteral8, D::kNone, 1},
    {78, "POP", 0x0006, 0xFFFF, L::kNone, D::kNone, 1},
    {79, "PUSH", 0x0005, 0xFFFF, L::kNone, D::kNone, 1},
    {80, "RESET", 0x00FF, 0xFFFF, L::kNone, D::kNone, 1},
    {81, "RETFIE", 0x0010, 0xFFFF, L::kFast, D::kNone, 1},
    {82, "RETFIE", 0x0011, 0xFFFF, L::kFast, D::kNone, 1},
    {83, "RETLW", 0x0C00, 0xFF00, L::kLiteral8, D::kNone, 1},
    {84, "RETURN", 0x0012, 0xFFFF, L::kFast, D::kNone, 1},
    {85, "RETURN", 0x0013, 0xFFFF, L::kFast, D::kNone, 1},
    {86, "SLEEP", 0x0003, 0xFFFF, L::kNone, D::kNone, 1},
    {87, "SUBLW", 0x0800, 0xFF00, L::kLiteral8, D::kNone, 1},
    {88, "TBLRD*", 0x0008, 0xFFFF, L::kNone, D::kNone, 1},
    {89, "TBLRD*+", 0x0009, 0xFFFF, L::kNone, D::kNone, 1},
    {90, "TBLRD*-", 0x000A, 0xFFFF, L::kNone, D::kNone, 1},
    {91, "TBLRD+*", 0x000B, 0xFFFF, L::kNone, D::kNone, 1},
    {92, "TBLWT*", 0x000C, 0xFFFF, L::kNone, D::kNone, 1},
    {93, "TBLWT*+", 0x000D, 0xFFFF, L::kNone, D::kNone, 1},
    {94, "TBLWT*-", 0x000E, 0xFFFF, L::kNone, D::kNone, 1},
    {95, "TBLWT+*", 0x000F, 0xFFFF, L::kNone, D::kNone, 1},
    {96, "XORLW", 0x0A00, 0xFF00, L::kLiteral8, D::kNone, 1},
    {97, "GOTO", 0xEF00, 0, L::kCallGoto, D::kNone, 2},
    {98, "MOVPHW", 0x0D00, 0, L::kLiteral8, D::kNone, 1},
    {99, "MOVPLW", 0x0D00, 0, L::kLiteral8, D::kNone, 1},
    {100, "CLRW", 0x6AE8, 0, L::kNone, D::kNone, 1},
    {101, "CALL", 0xEC00, 0, L::kCallGoto, D::kNone, 2},
    {102, "GOTO", 0xEF00, 0, L::kCallGoto, D::kNone, 2},
    {103, "LFSR", 0xEE00, 0xFF00, L::kLfsr, D::kNone, 2},
    {104, "", 0xF000, 0xF000, L::kSecondWord, D::kNone, 1},
    {105, "CALL", 0xED00, 0xFF00, L::kCallGoto, D::kNone, 2},
    {106, "GOTO", 0xEF00, 0, L::kCallGoto, D::kNone, 2},
    {107, "DATA", 0x0000, 0, L::kRawData, D::kNone, 1},
    {108, "DATA", 0x0000, 0, L::kNone, D::kNone, 1},
    {109, "TRAP", 0x00E0, 0xFFFF, L::kNone, D::kNone, 1},
    {110, "TRET", 0x00E1, 0xFFFF, L::kNone, D::kNone, 1},
    {111, "FNOP", 0xFFFF, 0, L::kSecondWord, D::kNone, 1},
    {112, "MOVPUW", 0x0D00, 0, L::kLiteral8, D::kNone, 1},
    {113, "", 0x0000, 0, L::kNone, D::kNone, 1},
};

}  // namespace rows

using rows::kOpcodeForms;

// The form a program word belongs to, or nullptr when no real instruction has that word.
// Second words (0xFxxx) decode as id 104; what they mean depends on the word before.
constexpr const OpcodeForm* DecodeOpcodeForm(uint16_t word) {
  for (const OpcodeForm& form : kOpcodeForms) {
    if (form.decode_mask != 0 && (word & form.decode_mask) == form.base) return &form;
  }
  return nullptr;
}

namespace detail {

constexpr bool IdsMatchRows() {
  for (size_t i = 0; i < kOpcodeFormCount; ++i)
    if (kOpcodeForms[i].id != i) return false;
  return true;
}

// No word may match two decodable forms: they must disagree on some bit both of them fix.
constexpr bool DecodableFormsAreDisjoint() {
  for (const OpcodeForm& a : kOpcodeForms) {
    for (const OpcodeForm& b : kOpcodeForms) {
      if (&a == &b || a.decode_mask == 0 || b.decode_mask == 0) continue;
      uint16_t common = a.decode_mask & b.decode_mask;
      if ((a.base & common) == (b.base & common)) return false;
    }
  }
  return true;
}

static_assert(IdsMatchRows(), "row order must equal the instruction ids");
static_assert(DecodableFormsAreDisjoint(), "two decodable forms share a word");

}  // namespace detail

// Base word of an id; ids beyond the table give the empty word's 0.
constexpr uint16_t BaseOpcode(uint8_t id) {
  return id < kOpcodeFormCount ? kOpcodeForms[id].base : 0;
}

}  // namespace jx::pic18
