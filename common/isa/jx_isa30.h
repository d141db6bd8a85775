// The 24-bit core (dsPIC30F/33F): opcode rows and field layout of one program word.
#pragma once

#include <cstdint>
#include <span>

namespace jx::isa {

// How the operand bits of a row are laid out; the printer writes each form.
enum class DsPicForm : uint8_t {
  kNop,            // NOP, or the second word of CALL / GOTO / DO
  kFirstWord,      // first word of CALL, GOTO or DO
  kBare,           // the mnemonic text alone
  kEmpty,          // a word the decoder leaves without text
  kFlowW,          // computed CALL/RCALL/GOTO/BRA through Ws
  kRetlw,          // RETLW #lit10, Wn
  kRelative,       // PC-relative branch; the mnemonic text ends where the target starts
  kRepeat,         // REPEAT Wn / #lit14
  kSubr,           // SUBR / SUBBR Wb, source or lit5, destination
  kMovLit16,       // MOV #lit16, Wn
  kAdd,            // ADD / ADDC Wb, source or lit5, destination
  kSub,            // SUB / SUBB / AND / XOR Wb, source or lit5, destination
  kIor,            // IOR Wb, source or lit5, destination
  kMovIndirect,    // MOV source, destination (register-offset modes too)
  kMovToFile,      // MOV Wns, f
  kMovFromFile,    // MOV f, Wnd
  kLoad,           // MOV [Ws + offset], Wd
  kStore,          // MOV Ws, [Wd + offset]
  kBitLit,         // BSET/BCLR/BTG source, #bit4
  kBitTest,        // BTST/BTSTS source, #bit4 (.Z / .C by bit 11)
  kBitTestW,       // BTST/BSW source, Wb (.Z / .C by bit 15)
  kBitSkip,        // BTSS/BTSC source, #bit4
  kBitFile,        // byte bit operations on a file register
  kLit10,          // ADD..XOR / IOR #lit10, Wn
  kIorLit10,       // IOR #lit10 / MOV.B #lit8, Wn
  kFileWreg,       // op f {, WREG}
  kFileWregOrMov,  // IOR f {, WREG} / MOV WREG, f
  kMul,            // MUL.xx Wb, source, Wd
  kSrcDst,         // op source, destination
  kFile,           // op f
  kMovDouble,      // MOV.D
  kDspMultiply,    // MAC / MPY / MSC / MOVSAC
  kSftac,          // SFTAC
  kAccLoad,        // ADD / LAC source, shift, accumulator
  kAccOp,          // ADD / NEG / SUB accumulator
  kSac,            // SAC / SAC.R
  kFf1,            // FF1R / FF1L / FBCL source, Wd
  kShiftLeft,      // SL source, destination
  kRotateFile,     // RLNC / RLC f
  kDiv,            // DIV.S / DIV.SD / DIV.U / DIV.UD
  kDivf,           // DIVF
  kShiftW,         // SL / LSR / ASR Wb, Wns or #lit4, Wnd
  kCp0,            // CP0 source
  kCp,             // CP / CPB Wb, source or lit5
  kCp0File,        // CP0 f
  kCpSkip,         // CPSGT / CPSLT / CPSNE / CPSEQ Wb, Wn
  kClrIndirect,    // CLR / SETM destination
  kClrFile,        // CLR / SETM f or WREG
  kDspSquare,      // MAC / MPY / EDAC / ED with a square
  kPushPop,        // PUSH / POP f
  kLnk,            // LNK #lit14 / ULNK
  kSeZe,           // SE / ZE
  kDisi,           // DISI #lit14
  kSwap,           // SWAP / DAW.B / EXCH
  kControl,        // RESET / PWRSAV / CLRWDT / POP.S / PUSH.S
};

struct DsPicOpcode {
  uint32_t value;
  uint32_t mask;
  const char* mnemonic;   // bit 15 clear (or the only spelling)
  const char* alternate;  // bit 15 set, where the row has two spellings; else null
  DsPicForm form;
};

// Rows in decoding order: the first matching row is the instruction.
std::span<const DsPicOpcode> DsPicOpcodes();
const DsPicOpcode* MatchDsPicOpcode(uint32_t word);

// The mnemonic of ROW for WORD: the alternate when the row has one and bit 15 is set.
const char* DsPicMnemonic(const DsPicOpcode& row, uint32_t word);

// Field layout shared by most instructions.
struct DsPicFields {
  explicit DsPicFields(uint32_t word);
  uint32_t word;
  uint8_t group;    // bits 23-20
  uint8_t sub;      // bits 19-16
  uint8_t wb;       // bits 18-15
  bool byte_mode;   // bit 14
  uint8_t q;        // bits 13-11: destination mode
  uint8_t wd;       // bits 10-7
  uint8_t p;        // bits 6-4: source mode
  uint8_t ws;       // bits 3-0
  uint8_t lit5;     // bits 4-0
  uint16_t f13;     // bits 12-0
  bool to_wreg;     // bit 13 clear: the result goes to WREG
  bool literal_source;  // bits 6-5 both set
  bool Bit(int n) const { return (word >> n) & 1; }
  uint32_t Bits(int high, int low) const { return (word >> low) & ((1u << (high - low + 1)) - 1); }
};

// True for a word that starts a two-word instruction (group 0, sub 2, 4 or 8).
bool IsDsPicFirstWord(uint32_t word);
// True for a word that can complete one (group 0, sub 0).
bool IsDsPicSecondWord(uint32_t word);

}  // namespace jx::isa
