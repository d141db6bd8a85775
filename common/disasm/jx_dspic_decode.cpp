/*
 * Turns 24-bit dsPIC program words into listing lines by an opcode match followed by a switch on
 * the operand layout. A word that opens a two-word instruction is held back and joined with a
 * later NOP-class word; other words go straight through the match, the field split and the text
 * recipe of their form. Many helpers write an operand together with the separator before it, so
 * both vanish when the addressing mode has no text. The caller's pending word is the only state
 * carried between calls, so the words of a run must arrive in address order.
 */
#include "common/disasm/jx_dspic_decode.h"

#include "common/isa/jx_isa18_text.h"
#include "common/isa/jx_isa30.h"

namespace jx::jxw {

namespace {

using isa::DsPicFields;
using isa::DsPicForm;
using isa::HexText;

std::string Dec(uint32_t value) { return std::to_string(value); }

std::string ByteSuffix(bool byte_mode) { return byte_mode ? ".B" : ""; }

// Source operand by addressing mode p; modes 6 and 7 give nothing here (rows with a
// register-offset form write it themselves).
std::string Source(const DsPicFields& f, const std::string& prefix) {
  // An unprintable mode drops the prefix as well as the operand, so a caller's mnemonic can end up
  // standing alone, as in "CP0  " for 0xE00063.
  const std::string s = Dec(f.ws);
  switch (f.p) {
    case 0: return prefix + "W" + s;
    case 1: return prefix + "[W" + s + "]";
    case 2: return prefix + "[W" + s + "--]";
    case 3: return prefix + "[W" + s + "++]";
    case 4: return prefix + "[--W" + s + "]";
    case 5: return prefix + "[++W" + s + "]";
    default: return {};
  }
}

// The comma and blanks belong to the result, so callers append it directly. Modes 6 and 7 give an
// empty string; the indirect move checks for them first and writes its own register-offset text.
std::string Destination(const DsPicFields& f) {
  const std::string d = Dec(f.wd);
  switch (f.q) {
    case 0: return ",  W" + d;
    case 1: return ",  [W" + d + "]";
    case 2: return ",  [W" + d + "--]";
    case 3: return ",  [W" + d + "++]";
    case 4: return ",  [--W" + d + "]";
    case 5: return ",  [++W" + d + "]";
    default: return {};
  }
}

// ADDRESS + BASE + 2 x the signed 16-bit offset in bits 15-0; six digits, or the 64-bit two's
// complement when the target lies below zero.
std::string Target(uint32_t address, uint32_t word, int base) {
  // The cast to 16 bits makes the offset signed. For 0x3AFFFE at address 0x100 with base 2 it is
  // -2, and the target is 0x100 + 2 - 4 = 0xFE.
  const int64_t offset = static_cast<int16_t>(word & 0xFFFF);
  // The sum is done in 64 signed bits so that a branch below address zero shows up as negative and
  // does not wrap.
  const int64_t target = static_cast<int64_t>(address) + base + 2 * offset;
  if (target < 0) {
    const uint64_t bits = static_cast<uint64_t>(target);
    // The value is written as two 32-bit halves of eight digits each: address 0x10, base 2 and
    // offset -16 give -14, printed as FFFFFFFFFFFFFFF2.
    return HexText(static_cast<uint32_t>(bits >> 32), 8) + HexText(static_cast<uint32_t>(bits), 8);
  }
  return HexText(static_cast<uint32_t>(target), 6);
}

// The two prefixes are separate because some forms space a literal differently from a register;
// SUBR writes "W1#0x05" but "W0  [W4]".
std::string LiteralOr(const DsPicFields& f, const std::string& literal_prefix,
                      const std::string& source_prefix) {
  if (f.literal_source) return literal_prefix + "#0x" + HexText(f.lit5, 2);
  return Source(f, source_prefix);
}

std::string Wreg(const DsPicFields& f) { return f.to_wreg ? ",  WREG" : ""; }

// Offset of the register-offset loads and stores: ten bits k9-k0 from bits 18-15, 13-11 and
// 6-4, k9 the sign, scaled by two for word moves.
std::string MoveOffset(const DsPicFields& f, bool store) {
  // For 0x97BAF2 the three pieces are 15, 7 and 7, so k is 960 + 56 + 7 = 1023, which stands for
  // -1 and prints as -0x002 in a word move.
  const uint32_t k = (f.Bits(18, 15) << 6) | (f.Bits(13, 11) << 3) | f.Bits(6, 4);
  // Byte stores print the digits without "0x"; loads and word stores keep it.
  const bool byte_store = store && f.byte_mode;
  const int scale = f.byte_mode ? 1 : 2;
  if (k < 512) {
    return (byte_store ? " + " : " + 0x") + HexText(k * scale, 3);
  }
  // Here k runs from 512 to 1023, so the magnitude lies between 1 and 512 and is never zero. The
  // largest, scaled for a word move, is 0x400.
  const uint32_t magnitude = 1024 - k;
  return (byte_store ? " + -" : " + -0x") + HexText(magnitude * scale, 3);
}

// Shift of the accumulator instructions in bits 10-7 (signed 4 bits); SAC writes no "0x".
std::string AccumulatorShift(const DsPicFields& f, bool sac) {
  const uint32_t shift = f.Bits(10, 7);
  if (shift == 0) return {};
  const std::string radix = sac ? "" : "0x";
  // Bit 10 is clear on this path, so the three bits 9-7 are the whole shift, 1 to 7. With bit 10
  // set the values 8 to 15 stand for -8 to -1.
  if ((shift & 8) == 0) return ",  #" + radix + HexText(f.Bits(9, 7), 1);
  return ",  #-" + radix + HexText(16 - shift, 1);
}

// Modes 6 and 7 both mean base plus offset register, the latter in bits 14-11. SAC uses this for
// its destination too, since it keeps that operand in the source fields.
std::string RegisterOffsetSource(const DsPicFields& f, const std::string& prefix) {
  if (f.p >= 6) return prefix + "[W" + Dec(f.ws) + "]+[W" + Dec(f.Bits(14, 11)) + "]";
  return Source(f, prefix);
}

// Both prefetch tables are indexed by a four-bit field and carry their own leading separator.
// Entry 4 is empty and means no prefetch, which is why the callers compare the index with 4 before
// naming a destination register.
const char* const kPrefetchX[16] = {
    ", [W8]",  ", [W8]+=2", ", [W8]+=4", ", [W8]+=6", "",          ", [W8]-=6",
    ", [W8]-=4", ", [W8]-=2", ", [W9]",  ", [W9]+=2", ", [W9]+=4", ", [W9]+=6",
    ", [W9]+[W12]", ", [W9]-=6", ", [W9]-=4", ", [W9]-=2"};
const char* const kPrefetchY[16] = {
    ", [W10]",  ", [W10]+=2", ", [W10]+=4", ", [W10]+=6", "",           ", [W11]-=6",
    ", [W11]-=4", ", [W11]-=2", ", [W11]",  ", [W11]+=2", ", [W11]+=4", ", [W11]+=6",
    ", [W11]+[W12]", ", [W11]-=6", ", [W11]-=4", ", [W11]-=2"};

std::string Accumulator(const DsPicFields& f) { return f.Bit(15) ? "B" : "A"; }

std::string DspMultiply(const DsPicFields& f) {
  static const char* const kPairs[8] = {"W4*W5,  ", "W4*W6,  ", "W4*W7,  ", "",
                                        "W5*W6,  ", "W5*W7,  ", "W6*W7,  ", ""};
  const uint32_t pair = f.Bits(18, 16);
  std::string text;
  // This test has to come first: MOVSAC is known by its pair field alone, and its low bits would
  // otherwise select one of the multiply mnemonics.
  if (pair == 7) {
    text = "MOVSAC  ";
  } else if (f.Bits(1, 0) == 3) {
    // In this group the byte-mode flag is no operand size; it chooses between the two mnemonics of
    // each kind.
    text = f.byte_mode ? "MPY.N  " : "MPY  ";
  } else {
    text = f.byte_mode ? "MSC  " : "MAC  ";
  }
  if (pair != 7) text += kPairs[pair];
  text += Accumulator(f);
  const uint32_t x = f.Bits(9, 6);
  text += kPrefetchX[x];
  if (x != 4) text += ",  W" + Dec(4 + f.Bits(13, 12));
  const uint32_t y = f.Bits(5, 2);
  text += kPrefetchY[y];
  if (y != 4) text += f.Bit(15) ? ",  W5" : ",  W4";
  // The low two bits also select the accumulator write-back. Values 2 and 3 write nothing, so the
  // MPY forms, recognised by 3 above, never show one.
  switch (f.Bits(1, 0)) {
    case 0: text += ",  W13"; break;
    case 1: text += ",  [W13]+=2"; break;
    default: break;
  }
  return text;
}

// The low two bits pick the mnemonic and with it the layout. EDAC and ED name a single destination
// after both prefetches, while MAC and MPY name one after each. For 0xF1B04B the fields are op 3,
// pair 1, x 1, y 2 and register 4 + 3, giving "ED  W5*W5,  B, [W8]+=2, [W10]+=4,W7".
std::string DspSquare(const DsPicFields& f) {
  static const char* const kMnemonics[4] = {"MAC  ", "MPY  ", "EDAC  ", "ED  "};
  static const char* const kSquares[4] = {"W4*W4,  ", "W5*W5,  ", "W6*W6,  ", "W7*W7,  "};
  const uint32_t op = f.Bits(1, 0);
  const uint32_t x = f.Bits(9, 6);
  const uint32_t y = f.Bits(5, 2);
  const std::string x_dest = Dec(4 + f.Bits(13, 12));
  std::string text = std::string(kMnemonics[op]) + kSquares[f.Bits(17, 16)] + Accumulator(f);
  text += kPrefetchX[x];
  if (op >= 2) {
    text += kPrefetchY[y];
    // The shared destination is left out only when neither prefetch is present.
    if (!(x == 4 && y == 4)) text += ",W" + x_dest;
  } else {
    if (x != 4) text += ",  W" + x_dest;
    text += kPrefetchY[y];
    if (y != 4) text += f.Bit(15) ? ",W5" : ",W4";
  }
  return text;
}

std::string Multiply(const DsPicFields& f, const char* mnemonic) {
  std::string text = std::string(mnemonic) + "  W" + Dec(f.Bits(14, 11)) + ",  ";
  const std::string s = Dec(f.ws);
  const std::string d = Dec(f.wd);
  switch (f.p) {
    case 0: return text + "W" + s + ",  W" + d;
    case 1: return text + "[W" + s + ",]  W" + d;
    case 2: return text + "[W" + s + ",--]  W" + d;
    case 3: return text + "[W" + s + ",++]  W" + d;
    case 4: return text + "[--W" + s + ",]  W" + d;
    case 5: return text + "[++W" + s + ",]  W" + d;
    default:
      // Only the unsigned-literal forms have a literal operand.
      if (!f.Bit(15)) return text + "#0x" + HexText(f.lit5, 2) + ",  W" + d;
      return text;
  }
}

// The modes are spelled out here instead of calling Source because modes 6 and 7 must blank the
// whole text, mnemonic included. ClearIndirect does the same for its destination.
std::string SignOrZeroExtend(const DsPicFields& f, const char* mnemonic) {
  const std::string s = Dec(f.ws);
  const std::string tail = ",  W" + Dec(f.wd);
  const std::string text = std::string(mnemonic) + "  ";
  switch (f.p) {
    case 0: return text + "W" + s + tail;
    case 1: return text + "[W" + s + "]" + tail;
    case 2: return text + "[W" + s + "--]" + tail;
    case 3: return text + "[W" + s + "++]" + tail;
    case 4: return text + "[--W" + s + "]" + tail;
    case 5: return text + "[++W" + s + "]" + tail;
    default: return {};
  }
}

std::string ClearIndirect(const DsPicFields& f, const char* mnemonic) {
  const std::string d = Dec(f.wd);
  const std::string text = mnemonic + ByteSuffix(f.byte_mode);
  switch (f.q) {
    case 0: return text + "  W" + d;
    case 1: return text + "  [W" + d + "]";
    case 2: return text + "  [W" + d + "--]";
    case 3: return text + "  [W" + d + "++]";
    case 4: return text + "  [--W" + d + "]";
    case 5: return text + "  [++W" + d + "]";
    default: return {};
  }
}

std::string Control(const DsPicFields& f) {
  switch (f.Bits(15, 12)) {
    case 0: return "RESET";
    // Just bit 0 is the operand, so 0xFE4001 prints "PWRSAV  #1".
    case 4: return "PWRSAV  #" + HexText(f.Bits(0, 0), 1);
    case 6: return "CLRWDT";
    case 8: return "POP.S";
    case 10: return "PUSH.S";
    default: return "Unknown: 1111 1110 ???? xxxx xxxx xxxx.";
  }
}

// Finds the opcode row, splits the word into fields and lets the row's form choose the text. An
// empty result is normal for some forms and for a word without a row; the listing line is still
// written, with a blank text column.
std::string InstructionText(uint32_t address, uint32_t word) {
  const isa::DsPicOpcode* row = isa::MatchDsPicOpcode(word);
  if (row == nullptr) return {};
  const DsPicFields f(word);
  const std::string m = isa::DsPicMnemonic(*row, word);
  const std::string b = ByteSuffix(f.byte_mode);
  const std::string s = Dec(f.ws);
  const std::string d = Dec(f.wd);
  switch (row->form) {
    case DsPicForm::kNop: return "NOP  0x" + HexText(f.Bits(15, 0), 4);
    case DsPicForm::kFirstWord: return {};  // handled by the caller
    case DsPicForm::kBare: return m;
    case DsPicForm::kEmpty: return {};
    case DsPicForm::kFlowW: return m + "  W" + s;
    case DsPicForm::kRetlw: return m + b + "  #0x" + HexText(f.Bits(13, 4), 3) + ", W" + s;
    // The mnemonic from the table already ends with the separator and "0x", so the target's digits
    // follow it directly. Base 2 counts the offset from the next instruction.
    case DsPicForm::kRelative: return m + Target(address, word, 2);
    case DsPicForm::kRepeat:
      if (f.Bit(15)) return "REPEAT  W" + s;
      return "REPEAT  #0x" + HexText(f.Bits(13, 0), 4);
    case DsPicForm::kSubr:
      return m + b + "  W" + Dec(f.wb) + LiteralOr(f, "", "  ") + Destination(f);
    case DsPicForm::kMovLit16: return "MOV  #0x" + HexText(f.Bits(19, 4), 4) + ",  W" + s;
    case DsPicForm::kAdd:
      return m + b + "  W" + Dec(f.wb) + LiteralOr(f, ",  ", ",  ") + Destination(f);
    case DsPicForm::kSub:
      return m + b + "  W" + Dec(f.wb) + ",  " + LiteralOr(f, "", "  ") + Destination(f);
    case DsPicForm::kIor:
      return m + b + ",  W" + Dec(f.wb) + ",  " + LiteralOr(f, "", "  ") + Destination(f);
    // Both operands share one offset register, so 0x7A31E2 prints W4 in each: "[W2]+[W4],
    // [W3]+[W4]".
    case DsPicForm::kMovIndirect: {
      const std::string wb = Dec(f.wb);
      std::string text = m + b;
      text += f.p >= 6 ? "  [W" + s + "]+[W" + wb + "]" : Source(f, "  ");
      text += f.q >= 6 ? ",  [W" + d + "]+[W" + wb + "]" : Destination(f);
      return text;
    }
    case DsPicForm::kMovToFile: return "MOV  W" + s + ",  0x" + HexText(f.Bits(18, 4), 4);
    case DsPicForm::kMovFromFile: return "MOV  0x" + HexText(f.Bits(18, 4), 4) + ",  W" + s;
    case DsPicForm::kLoad:
      return std::string("MOV") + (f.byte_mode ? ".B  [W" : "  [W") + s + MoveOffset(f, false) +
             "],  W" + d;
    case DsPicForm::kStore:
      return std::string("MOV") + (f.byte_mode ? ".B  W" : "  W") + s + ",  [W" + d +
             MoveOffset(f, true) + "]";
    // The bit instructions keep their suffix in different places: bit 10 for this form, bit 11 for
    // kBitTest and bit 15 for kBitTestW. That is why none of them uses the common byte suffix.
    case DsPicForm::kBitLit:
      return m + (f.Bit(10) ? ".B  " : "  ") + Source(f, "  ") + ",  #0x" +
             HexText(f.Bits(15, 12), 1);
    case DsPicForm::kBitTest:
      return m + (f.Bit(11) ? ".Z  " : ".C  ") + Source(f, "  ") + ",  #0x" +
             HexText(f.Bits(15, 12), 1);
    case DsPicForm::kBitTestW:
      return m + (f.Bit(15) ? ".Z  " : ".C  ") + Source(f, "  ") + ",  W" + Dec(f.Bits(14, 11));
    case DsPicForm::kBitSkip:
      return m + "  " + Source(f, "  ") + ",  #0x" + HexText(f.Bits(15, 12), 1);
    case DsPicForm::kBitFile:
      return m + "  0x" + HexText(f.Bits(12, 0), 4) + ",  #0x" + HexText(f.Bits(15, 13), 1);
    case DsPicForm::kLit10: return m + b + "  #0x" + HexText(f.Bits(13, 4), 3) + ",  W" + s;
    // Bit 15 turns this row into a byte move with an eight-bit literal; 0xB38FF3 gives #0xFF and
    // W3. Otherwise the literal has ten bits.
    case DsPicForm::kIorLit10:
      if (f.Bit(15)) return "MOV.B  #0x" + HexText(f.Bits(11, 4), 2) + ",  W" + s;
      return "IOR" + b + "  #0x" + HexText(f.Bits(13, 4), 3) + ",  W" + s;
    case DsPicForm::kFileWreg: return m + b + "  0x" + HexText(f.f13, 4) + Wreg(f);
    case DsPicForm::kFileWregOrMov:
      if (f.Bit(15)) return "MOV" + b + "  WREG,  0x" + HexText(f.f13, 4);
      return "IOR" + b + "  0x" + HexText(f.f13, 4) + Wreg(f);
    case DsPicForm::kMul: return Multiply(f, m.c_str());
    case DsPicForm::kSrcDst: return m + b + Source(f, "  ") + Destination(f);
    case DsPicForm::kFile: return m + b + "  0x" + HexText(f.f13, 4);
    case DsPicForm::kMovDouble:
      // The source is a register pair stored as its half number, so doubling bits 3-1 always
      // yields an even register: 2 becomes W4.
      if (f.Bit(15)) return "MOV.D  W" + Dec(f.Bits(3, 1) * 2) + Destination(f);
      if (f.p >= 6) return {};
      return "MOV.D" + Source(f, "  ") + ",  W" + Dec(f.Bits(10, 8));
    case DsPicForm::kDspMultiply: return DspMultiply(f);
    case DsPicForm::kSftac: {
      const std::string acc = "SFTAC  " + Accumulator(f);
      if (!f.Bit(6)) return acc + ",  W" + s;
      // The six-bit count prints as positive up to 16 and as 64 minus the count above that: 0x10
      // gives 0x10, 0x11 gives -0x2F and 0x3F gives -0x01.
      const uint32_t shift = f.Bits(5, 0);
      if (shift <= 16) return acc + ",  #0x" + HexText(f.Bits(4, 0), 2);
      return acc + ",  #-0x" + HexText(64 - shift, 2);
    }
    case DsPicForm::kAccLoad:
      return m + RegisterOffsetSource(f, "  ") + AccumulatorShift(f, false) + ",  " +
             Accumulator(f);
    case DsPicForm::kAccOp:
      switch (f.Bits(13, 12)) {
        case 0: return "ADD  " + Accumulator(f);
        case 1: return "NEG  " + Accumulator(f);
        case 3: return "SUB  " + Accumulator(f);
        default: return "Unknown: 1100 1011 xx?? xxxx xxxx xxxx." + Accumulator(f);
      }
    case DsPicForm::kSac:
      return m + "  " + Accumulator(f) + AccumulatorShift(f, true) +
             RegisterOffsetSource(f, ",  ");
    case DsPicForm::kFf1: return m + Source(f, "  ") + ",  W" + d;
    case DsPicForm::kShiftLeft:
      return std::string(f.byte_mode ? "SL.B  W" : "SL  W") + Source(f, "  ") + Destination(f);
    case DsPicForm::kRotateFile:
      // The digit count is a minimum, not a limit: address 5 prints as "0x5", but 0x1FFF still
      // prints in full.
      return m + b + "  0x" + HexText(f.Bits(12, 0), 1) + (f.to_wreg ? ", WREG" : "");
    case DsPicForm::kDiv: {
      const char* kind = f.Bit(15) ? (f.Bit(6) ? "DIV.UD  W" : "DIV.U  W")
                                   : (f.Bit(6) ? "DIV.SD  W" : "DIV.S  W");
      return kind + d + "  W" + s;
    }
    case DsPicForm::kDivf: return "DIVF  W" + Dec(f.Bits(14, 11)) + ",  W" + s;
    case DsPicForm::kShiftW: {
      std::string text = m + "  W" + Dec(f.Bits(14, 11)) + (f.sub == 13 ? ",  ,  " : ",  ");
      // Bit 6 decides whether the low four bits are a literal shift count or a register number.
      text += f.Bit(6) ? "#0x" + HexText(f.Bits(3, 0), 1) : "W" + s;
      return text + ",  W" + d;
    }
    // The compares on registers take their byte flag from bit 10; the file-register compare below
    // uses the ordinary byte-mode flag.
    case DsPicForm::kCp0: return "CP0" + ByteSuffix(f.Bit(10)) + "  " + Source(f, "  ");
    case DsPicForm::kCp:
      return m + ByteSuffix(f.Bit(10)) + "  W" + Dec(f.Bits(14, 11)) + LiteralOr(f, ",  ", "  ");
    case DsPicForm::kCp0File: return "CP0" + b + "    0x" + HexText(f.f13, 4);
    case DsPicForm::kCpSkip:
      return m + ByteSuffix(f.Bit(10)) + "  W" + Dec(f.Bits(14, 11)) + ",  W" + s;
    case DsPicForm::kClrIndirect: return ClearIndirect(f, m.c_str());
    case DsPicForm::kClrFile:
      return m + b + (f.to_wreg ? std::string("  WREG") : "  0x" + HexText(f.f13, 4));
    case DsPicForm::kDspSquare: return DspSquare(f);
    case DsPicForm::kPushPop: return m + "  0x" + HexText(f.Bits(15, 1), 4);
    case DsPicForm::kLnk:
      if (f.Bit(15)) return "ULNK  ";
      return "LNK  #0x" + HexText(f.Bits(13, 1), 4);
    case DsPicForm::kSeZe: return SignOrZeroExtend(f, m.c_str());
    case DsPicForm::kDisi: return "DISI  #0x" + HexText(f.Bits(13, 0), 4);
    case DsPicForm::kSwap:
      // Bit 15 must be tested before the byte flag, because SWAP.B sets both and would otherwise
      // print as DAW.B.
      if (f.Bit(15)) return "SWAP" + b + "  W" + s;
      if (f.byte_mode) return "DAW.B  W" + s;
      return "EXCH  W" + d + ",  W" + s;
    case DsPicForm::kControl: return Control(f);
  }
  return {};
}

// Text of a two-word instruction: FIRST at ADDRESS - 2, SECOND at ADDRESS.
std::string TwoWordText(uint32_t address, uint32_t first, uint32_t second) {
  // Bits 19-16 tell the three instructions apart: 8 is DO, 2 is CALL, and whatever else arrives
  // here is written as GOTO.
  const uint32_t sub = (first >> 16) & 15;
  if (sub == 8) {
    std::string text = (first & 0x8000) != 0 ? "DO  W" + Dec(first & 15)
                                             : "DO  #0x" + HexText(first & 0x3FFF, 4);
    return text + ",  " + Target(address, second, 4);
  }
  // The low half comes from the first word with bit 0 cleared and seven high bits come from the
  // second: 0x021235 followed by 0x000012 gives 0x1234 + 0x120000 = 0x121234.
  const uint32_t target = ((first & 0xFFFF) & ~1u) + ((second & 0x7F) << 16);
  return std::string(sub == 2 ? "CALL  0x" : "GOTO  0x") + HexText(target, 6);
}

std::string Line(uint32_t address, uint32_t word, const std::string& text) {
  return HexText(address, 5) + "   " + HexText(word, 6) + "   " + text;
}

}  // namespace

std::string DecodeDsPicInstruction(uint32_t address, uint32_t word, uint32_t& pending) {
  // Masking comes first so that stray high bits reach neither the opcode match, the printed word
  // nor the pending value.
  word &= 0xFFFFFF;
  if (isa::IsDsPicFirstWord(word)) {
    pending = word;
    return {};
  }
  if (isa::IsDsPicSecondWord(word) && pending != 0) {
    // Taking the word out and clearing it keeps the next NOP-class word from completing the same
    // instruction again.
    const uint32_t first = pending;
    pending = 0;
    // The first word's own address is not stored, so it is taken to be the one just before. The
    // address must therefore be at least 2 here, or the unsigned subtraction wraps.
    return Line(address - 2, first, TwoWordText(address, first, word)) + "\r\n" +
           Line(address, word, "NOP");
  }
  // Any other word is decoded on its own and leaves a pending first word untouched.
  return Line(address, word, InstructionText(address, word));
}

}  // namespace jx::jxw
