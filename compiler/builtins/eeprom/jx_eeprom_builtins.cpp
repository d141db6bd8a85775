/*
 * Generates the PIC instruction sequences behind the EEPROM, program memory, external memory and
 * configuration memory builtins, for 14-bit and 16-bit cores. Each builtin loads the address
 * registers, adds the table or EECON1 steps, and either unlocks the write inline or calls a shared
 * routine made by MakeRoutine. Values pass between emitted pieces in fixed places: EEADR or
 * TBLPTR, EEDATA or TABLAT, FSR, and the kPseudo scratch bytes. The unlock sequence (0x55, then
 * 0xAA, to EECON2, then WR set) must stay unbroken, so interrupts are off around it.
 */
#include "compiler/builtins/eeprom/jx_eeprom_builtins.h"

#include <string>

#include "compiler/builtins/services/jx_handler_support.h"
#include "compiler/codegen/ir/jx_ir_hold.h"
#include "compiler/codegen/ir/jx_ir_scratch.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;

namespace {

// EECON1 bits.
constexpr uint8_t kRd = 0, kWr = 1, kWren = 2, kFree = 4, kCfgs = 6, kEepgd = 7;

// Data EEPROM kinds of the device record.
constexpr uint8_t kEe84 = 1, kEeNormal = 2, kEe62x = 3, kEe4Word = 4;

// 16-bit core registers of the table reads and writes.
constexpr uint16_t kTblptrU = 0xFF8, kTblptrH = 0xFF7, kTblptrL = 0xFF6, kTablat = 0xFF5;
constexpr uint16_t kMemcon = 0xF9C;
// 16-bit table instruction numbers: TBLRD*, *+, *-, +* and TBLWT* .. +*; TSTFSZ.
constexpr uint8_t kTblrd = 88, kTblrdPostinc = 89, kTblrdPostdec = 90, kTblrdPreinc = 91;
constexpr uint8_t kTblwt = 92, kTblwtPostinc = 93, kTblwtPreinc = 95, kTstfsz = 50;

// Register file addresses for one device family. A 0 means the family gets no such register here;
// LoadEepromAddress tests eeadrh for 0 before it considers a word-wide address.
struct EeRegisters {
  uint16_t eecon1, eecon2, eedata, eeadr, eedath, eeadrh;
};

// On the 14-bit core the addresses carry their bank (0x18C is offset 0x0C in bank 3), except for
// kEe84, where they are bare offsets and the caller switches RP0 itself. The program memory code
// passes kEeNormal whatever the data EEPROM kind is, because it needs the register set that has
// EEDATH and EEADRH.
EeRegisters RegistersOf(const LibraryCore& core, uint8_t kind) {
  if (core.pic18) return {0xFA6, 0xFA7, 0xFA8, 0xFA9, 0, 0xFAA};
  switch (kind) {
    case kEe84: return {0x08, 0x09, 0x08, 0x09, 0, 0};  // EECON1/EECON2 in bank 1 (RP0 set)
    case kEe62x: return {0x9C, 0x9D, 0x9A, 0x9B, 0, 0};
    default: return {0x18C, 0x18D, 0x10C, 0x10D, 0x10E, 0x10F};
  }
}

// A bit is addressed as one number over the whole register file, eight per register: bit 2 of
// 0x18C is 396 * 8 + 2 = 3170. The same form is used for STATUS, INTCON and RCON bits further
// down.
uint32_t Bit(uint16_t reg, uint8_t bit) { return reg * 8u + bit; }

// An empty record that carries LABEL.
void Anchor(EXPR_RECORD& code, uint16_t label) {
  // Gives a jump target that does not depend on what is emitted next, for places where the
  // following instruction is conditional or belongs to the caller.
  NewCodeRecord(code);
  code.Last().Label = label;
}

// L: BTFSC EECON1,WR; GOTO L; BCF EECON1,WREN.
void WaitForWrite(BuiltinLibrary& lib, EXPR_RECORD& code, const EeRegisters& r) {
  // Clearing WREN at the end is a side effect that callers rely on and must allow for: a further
  // write needs WREN set again, and a wait placed between setting WREN and setting WR would
  // disable the write.
  const uint16_t again = lib.NewLabel();
  EmitBit(code, lib.Core().in.btfsc, Bit(r.eecon1, kWr));
  // A label is put on the record emitted just before it, not on the one that follows. The same
  // holds wherever code.Last().Label is set in the generators below, so the line above the
  // assignment is the jump target.
  code.Last().Label = again;
  Goto(lib, code, again);
  EmitBit(code, lib.Core().in.bcf, Bit(r.eecon1, kWren));
}

// The data address into EEADR, as a Word (EEADRH too) on parts with more than 256 bytes.
void LoadEepromAddress(BuiltinLibrary& lib, EXPR_RECORD& code, const EeRegisters& r,
                       const OPERAND& address) {
  const bool wide = lib.Model().GetDataEepromSize16() * 16u > 256 && r.eeadrh != 0;
  EmitMove(code, NewOpAddrTyped(r.eeadr, wide ? kTypeWord : kTypeByte), address);
}

// ---- Table pointer (16-bit core)

void LoadTablePointer(BuiltinLibrary& lib, EXPR_RECORD& code, const OPERAND& address) {
  // Bytes the address type does not have are cleared instead of read from whatever lies behind the
  // variable. A constant always supplies its bytes: 0x1F000 gives TBLPTRU 0x01, TBLPTRH 0xF0 and
  // TBLPTRL 0x00, whereas a 16-bit variable gets 0 in TBLPTRU.
  const uint16_t size = lib.TypeSize(address.VType);
  const bool constant = IsConstant(address);
  EmitMove(code, NewOpAddr8(kTblptrU), size > 2 || constant ? ByteOfOperand(address, 2) : NewOpConst8(0));
  EmitMove(code, NewOpAddr8(kTblptrH), size > 1 || constant ? ByteOfOperand(address, 1) : NewOpConst8(0));
  EmitMove(code, NewOpAddr8(kTblptrL), ByteOfOperand(address, 0));
}

// TBLPTRU back to the page of the external program memory (0 without).
void ResetTablePointerUpper(BuiltinLibrary& lib, EXPR_RECORD& code) {
  // The shift binds tighter than the mask, so this is bits 16 to 23 of the size: 0x20000 gives 2,
  // and a size below 0x10000 gives 0.
  EmitMove(code, NewOpAddr8(kTblptrU), NewOpConst8(lib.Model().GetExternalMemorySize() >> 16 & 0xFF));
}

// The routines take no operands. Their inputs must already be in the table pointer or EEADR, the
// data registers and the kPseudo bytes when the call is emitted. A failing status is turned into a
// compile error.
void CallRoutine(BuiltinLibrary& lib, EXPR_RECORD& code, uint16_t routine) {
  Status status;
  lib.Calls().EmitLibraryCall(code, routine, NewOpNone(), NewOpNone(), NewOpNone(), status);
  if (!status.ok()) throw jx::fe::Ecerror(status.code, status.detail);
}

// A routine of the library: made from BODY when NAME is new in this compile.
template <typename Body>
uint16_t MakeRoutine(BuiltinLibrary& lib, const std::string& base, Body body) {
  // The name alone decides whether a routine exists, so a second request with the same base name
  // returns the first routine and ignores its body. Two different bodies therefore need different
  // base names.
  bool is_new = false;
  const uint16_t name_id = lib.Calls().InternNewName(lib.Env().services.LibraryNamePrefix() + base, is_new);
  if (!is_new) return name_id;
  lib.Context().ids.AddFunctionIdentifier(name_id, 0, 0, kTypeWord);
  EXPR_RECORD code;
  InitFunctionCode(code);
  // The body runs here, before the function returns, which is why the callers' lambdas may capture
  // by reference. It fills a separate record list, so the routine's instructions do not land in
  // the code of the builtin that asked for it.
  body(code);
  lib.Calls().DefineRoutine(name_id, 0, code);
  return name_id;
}

// The count of a copy loop into 0x1001 (0x1002 above it for a count wider than a byte); a
// count of 0 jumps to DONE. Returns whether the count takes two bytes.
bool StoreLoopCount(BuiltinLibrary& lib, EXPR_RECORD& code, const OPERAND& count, uint16_t done) {
  const LibraryCore& core = lib.Core();
  // A constant up to 256 needs only one byte: 256 is stored as 0, and a DECFSZ loop that starts
  // from 0 runs 256 times.
  const bool wide = lib.TypeSize(count.VType) > 1 && !(IsConstant(count) && count.Value <= 256);
  if (IsConstant(count)) {
    if (count.Value == 0) {
      Goto(lib, code, done);
      return false;
    }
    if (!wide) {
      EmitMove(code, NewOpAddr8(kPseudo1), NewOpConst8(count.Value & 0xFF));
      return false;
    }
    // The low byte gives a first partial round and the high byte counts rounds, so a nonzero low
    // byte needs one round more. For 300 the low byte is 44 and the high byte 1 + 1 = 2: 44
    // passes, then 256. For 512 the low byte is 0 and the high byte stays 2, which is 256 + 256.
    const uint32_t low = count.Value & 0xFF;
    EmitMove(code, NewOpAddr8(kPseudo1), NewOpConst8(low));
    EmitMove(code, NewOpAddr8(kPseudo2), NewOpConst8(((count.Value >> 8) + (low != 0)) & 0xFF));
    return true;
  }
  // A variable count of 0 copies nothing (the loop would run 256 or 65536 times).
  EmitMove(code, NewOpAddrTyped(kPseudo1, wide ? kTypeWord : kTypeByte), count);
  // Moving the low byte to W sets Z for a byte count; for a wide count the high byte is ORed in,
  // so Z is set only when both are 0. BTFSC skips the jump when Z is clear.
  EmitReg(code, core.in.movf_w, kPseudo1);
  if (wide) EmitReg(code, core.in.iorwf_w, kPseudo2);
  EmitBit(code, core.in.btfsc, core.reg.zero_bit);
  Goto(lib, code, done);
  if (wide) {
    // The same round correction as for constants, done at run time: TSTFSZ skips the increment
    // when the low byte is 0. A high byte of 0xFF wraps to 0, which CloseLoop then counts as 256
    // rounds, so the largest counts still come out right.
    EmitReg(code, kTstfsz, kPseudo1);
    EmitReg(code, core.in.incf_f, kPseudo2);
  }
  return wide;
}

// Expects the counters as StoreLoopCount left them, and WIDE must be the value it returned. After
// the low byte reaches 0 it stays 0, so every later round has 256 passes. FSR and the table
// pointer simply run on between rounds.
void CloseLoop(BuiltinLibrary& lib, EXPR_RECORD& code, uint16_t loop, bool wide) {
  EmitReg(code, lib.Core().in.decfsz_f, kPseudo1);
  Goto(lib, code, loop);
  if (wide) {
    EmitReg(code, lib.Core().in.decfsz_f, kPseudo2);
    Goto(lib, code, loop);
  }
}

// A constant data address the part's EEPROM does not hold is refused: EEADR keeps only its low
// bits, so the access would reach another byte (write_eeprom(256, v) on a 256-byte part
// overwrote byte 0). Addresses in variables are used as given.
void CheckConstantEepromAddress(BuiltinLibrary& lib, const OPERAND& address) {
  // The device record counts the size in units of 16 bytes: 16 means 256 bytes, so address 255
  // passes and 256 is refused. A size of 0 switches the check off.
  const uint32_t size = lib.Model().GetDataEepromSize16() * 16u;
  if (!IsConstant(address) || size == 0 || address.Value < size) return;
  throw jx::fe::Ecerror(kErrBadParameters, "EEPROM address " + std::to_string(address.Value) +
                                               " is outside the " + std::to_string(size) +
                                               " bytes of data EEPROM of the " + lib.Model().GetDeviceName());
}

// Opens the held stretch of an EEPROM access (jx_ir_hold.h): the interrupts are off for it
// whatever it calls.
uint8_t HoldEeprom(BuiltinLibrary& lib, EXPR_RECORD& code) {
  Status status;
  const uint8_t hold = HoldInterrupts(code, lib.Env().types, true, status);
  if (!status.ok()) throw jx::fe::Ecerror(status.code, status.detail);
  return hold;
}

// The pointer is copied and retyped as a byte pointer, so the address itself goes into FSR
// whatever the pointer's declared type, and the caller's operand keeps its own type.
void LoadPointer(BuiltinLibrary& lib, EXPR_RECORD& code, const OPERAND& pointer) {
  code.IndirectIndex = 0;
  OPERAND source = pointer;
  source.VType = kTypeBytePointer;
  EmitMove(code, NewOpAddrTyped(lib.Core().reg.fsr, kTypeBytePointer), source);
}

}  // namespace

// ---- Data EEPROM --------------------------------------------------------------------------

void BuiltinReadEeprom(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  // Address in, RD set, data register to W: each branch ends with the byte in W, which PushWResult
  // then makes the value of the expression. For a kind with no branch no access is generated and
  // interrupts are not touched, but a byte result is still pushed.
  const OPERAND address = args[0];
  CheckConstantEepromAddress(lib, address);
  const LibraryCore& core = lib.Core();
  const uint8_t kind = lib.Model().GetDataEepromKind();
  const EeRegisters r = RegistersOf(core, kind);
  const bool supported = kind == kEe84 || kind == kEeNormal || kind == kEe4Word || (!core.pic18 && kind == kEe62x);
  // Interrupts stay off from the address to the data, and come back only when they were on:
  // a handler that reads or writes the EEPROM too would move the address in between.
  const uint8_t hold = supported ? HoldEeprom(lib, code) : 0;
  if (kind == kEe84) {
    EmitMove(code, NewOpAddr8(0x09), address);
    // RP0 is set only around the RD bit: offset 0x08 is EECON1 in bank 1 and EEDATA in bank 0, so
    // the bank must be back at 0 before the data is fetched.
    EmitBit(code, core.in.bsf, core.reg.status * 8u + 5);
    EmitBit(code, core.in.bsf, Bit(0x08, kRd));
    EmitBit(code, core.in.bcf, core.reg.status * 8u + 5);
    EmitReg(code, core.in.movf_w, 0x08);
  } else if (core.pic18 && (kind == kEeNormal || kind == kEe4Word)) {
    LoadEepromAddress(lib, code, r, address);
    // CFGS and EEPGD choose the memory that RD acts on. Both are cleared because the program and
    // configuration memory builtins set them and may have run before.
    EmitBit(code, core.in.bcf, Bit(r.eecon1, kCfgs));
    EmitBit(code, core.in.bcf, Bit(r.eecon1, kEepgd));
    EmitBit(code, core.in.bsf, Bit(r.eecon1, kRd));
    if (lib.Model().IsEmulatorMode()) EmitBit(code, core.in.bsf, Bit(r.eecon1, kRd));
    EmitReg(code, core.in.movf_w, r.eedata);
  } else if (!core.pic18 && kind == kEe62x) {
    EmitMove(code, NewOpAddr8(r.eeadr), address);
    EmitBit(code, core.in.bcf, Bit(r.eecon1, kEepgd));
    EmitBit(code, core.in.bsf, Bit(r.eecon1, kRd));
    EmitReg(code, core.in.movf_w, r.eedata);
  } else if (!core.pic18 && (kind == kEeNormal || kind == kEe4Word)) {
    LoadEepromAddress(lib, code, r, address);
    EmitBit(code, core.in.bcf, Bit(r.eecon1, kEepgd));
    EmitBit(code, core.in.bsf, Bit(r.eecon1, kRd));
    EmitReg(code, core.in.movf_w, r.eedata);
  }
  // The byte just read is still in W and is pushed afterwards, so the code that restores the
  // interrupts must leave W unchanged.
  if (supported) ReleaseInterrupts(code, lib.Env().types, hold);
  PushWResult(code, kTypeByte);
}

// Without ASYNC the generated code returns only when the byte is written. With ASYNC it returns as
// soon as WR is set, WREN stays set, and the next write pays for the wait and clears WREN before
// it sets up its own registers.
void BuiltinWriteEeprom(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND address = args[0];
  const OPERAND value = args[1];
  CheckConstantEepromAddress(lib, address);
  const LibraryCore& core = lib.Core();
  const uint8_t kind = lib.Model().GetDataEepromKind();
  const EeRegisters r = RegistersOf(core, kind);
  const bool async = lib.Model().IsEepromWriteAsync();
  const uint32_t rp0 = core.reg.status * 8u + 5;
  const bool supported = kind == kEe84 || (core.pic18 ? (kind == kEeNormal || kind == kEe4Word)
                                                      : (kind == kEeNormal || kind == kEe4Word || kind == kEe62x));
  if (!supported) {
    PushWResult(code, kTypeByte);
    return;
  }
  // With ASYNC a write may still run: it is waited for with the interrupts on, and again
  // once they are off (a handler may have started one in between).
  auto wait = [&] {
    // WaitForWrite addresses EECON1 by its bare offset on this kind, so the bank has to be
    // switched around it and put back for the code that follows.
    if (kind == kEe84) EmitBit(code, core.in.bsf, rp0);
    WaitForWrite(lib, code, r);
    if (kind == kEe84) EmitBit(code, core.in.bcf, rp0);
  };
  if (async) wait();
  // Interrupts stay off from the address, the data and the write enable to the end of the
  // unlock sequence (and of the write, without ASYNC), and come back only when they were on:
  // a handler that reads or writes the EEPROM too would change the registers in between.
  const uint8_t hold = HoldEeprom(lib, code);
  if (async) wait();
  if (kind == kEe84) {
    // EECON1 and EECON2 lie in bank 1: every access to them runs with RP0 set.
    EmitMove(code, NewOpAddr8(0x09), address);
    EmitMove(code, NewOpAddr8(0x08), value);
    // Up to here 0x09 and 0x08 meant EEADR and EEDATA in bank 0; from here the same offsets reach
    // EECON2 and EECON1. Loading the address or the data after this line would hit the control
    // registers.
    EmitBit(code, core.in.bsf, rp0);
    EmitBit(code, core.in.bsf, Bit(0x08, kWren));
    EmitCGen(code, 1, 0);
    // The hardware accepts the write only if these two loads, two stores and the setting of WR
    // follow each other directly. Nothing may be inserted between here and the BSF of WR.
    EmitLiteral(code, core.in.movlw, 0x55);
    EmitReg(code, core.in.movwf, 0x09);
    EmitLiteral(code, core.in.movlw, 0xAA);
    EmitReg(code, core.in.movwf, 0x09);
    EmitBit(code, core.in.bsf, Bit(0x08, kWr));
    // The wait comes before RP0 is cleared because it polls EECON1, which is reachable at this
    // offset only in bank 1.
    if (!async) WaitForWrite(lib, code, r);
    EmitBit(code, core.in.bcf, rp0);
  } else {
    LoadEepromAddress(lib, code, r, address);
    EmitMove(code, NewOpAddr8(r.eedata), value);
    // As in the read, the selection bits must point at data EEPROM before WR is set; otherwise the
    // same unlock sequence would start a write to another memory.
    if (core.pic18) EmitBit(code, core.in.bcf, Bit(r.eecon1, kCfgs));
    if (kind != kEe62x) EmitBit(code, core.in.bcf, Bit(r.eecon1, kEepgd));
    EmitBit(code, core.in.bsf, Bit(r.eecon1, kWren));
    EmitCGen(code, 1, core.pic18 ? 15 : (kind == kEe62x ? 1 : 3));
    EmitMove(code, NewOpAddr8(r.eecon2), NewOpConst8(0x55));
    EmitMove(code, NewOpAddr8(r.eecon2), NewOpConst8(0xAA));
    EmitBit(code, core.in.bsf, Bit(r.eecon1, kWr));
    if (!async) WaitForWrite(lib, code, r);
  }
  ReleaseInterrupts(code, lib.Env().types, hold);
  PushWResult(code, kTypeByte);
}

// ---- Library routines -----------------------------------------------------------------------

uint16_t MakeFlashWriteRoutine(BuiltinLibrary& lib) {
  // Starts the write or erase that the caller has prepared. The caller sets the address, the data
  // and, for an erase, FREE. On the 14-bit core it must also set EEPGD and WREN, and set WREN
  // again before each call, since WaitForWrite clears it; on the 16-bit core the routine sets both
  // itself.
  return MakeRoutine(lib, "FLASHWR", [&lib](EXPR_RECORD& code) {
    const LibraryCore& core = lib.Core();
    const EeRegisters r = RegistersOf(core, kEeNormal);
    // The place for INTCON must not collide with the callers' counters, which live across the
    // call. BuiltinWriteProgramMemory keeps kPseudo1 to kPseudo3 busy on the 16-bit core and
    // kPseudo3 on the 14-bit core, so kPseudo4 and kPseudo2 are the free ones. A new caller has to
    // respect this choice.
    const uint16_t saved = core.pic18 ? kPseudo4 : kPseudo2;
    EmitReg(code, core.in.movf_w, core.reg.intcon);
    EmitReg(code, core.in.movwf, saved);
    EmitBit(code, core.in.bcf, lib.Model().GetGieBitAddress());
    if (core.pic18) {
      EmitBit(code, core.in.bsf, Bit(r.eecon1, kEepgd));
      EmitBit(code, core.in.bsf, Bit(r.eecon1, kWren));
    }
    EmitCGen(code, 1, core.pic18 ? 15 : 3);
    EmitMove(code, NewOpAddr8(r.eecon2), NewOpConst8(0x55));
    EmitMove(code, NewOpAddr8(r.eecon2), NewOpConst8(0xAA));
    EmitBit(code, core.in.bsf, Bit(r.eecon1, kWr));
    EmitLiteral(code, core.in.nop, 0);
    // Only the 14-bit core polls for the end; the 16-bit core halts by itself while program memory
    // is written.
    if (!core.pic18) {
      EmitLiteral(code, core.in.nop, 0);
      WaitForWrite(lib, code, r);
    }
    EmitReg(code, core.in.movf_w, saved);
    // ORing the saved value back turns the global enable on only if it was on before, and keeps
    // interrupt flags that were raised in the meantime; a plain store would lose them.
    EmitReg(code, core.in.iorwf_f, core.reg.intcon);
  });
}

uint16_t MakeFlashLoadRoutine(BuiltinLibrary& lib) {
  // The two cores get different contracts under one name. The 16-bit version only fills the
  // holding registers and leaves the write to FLASHWR. The 14-bit version does the whole write: it
  // expects the word in kPseudo2 (low) and kPseudo3 (high), the low address byte both in EEADR and
  // in kPseudo4, and the high address byte in EEADRH.
  return MakeRoutine(lib, "FLASHLOAD", [&lib](EXPR_RECORD& code) {
    const LibraryCore& core = lib.Core();
    if (core.pic18) {
      // TBLPTR to the start of its write block, then every byte of the block into the holding
      // registers as it stands, so that a write changes only the bytes put in afterwards.
      const uint32_t w = lib.Model().GetFlashWriteSize();
      const uint16_t loop = lib.NewLabel();
      // For a power of two w this mask clears the offset bits: w = 64 gives 255 - 63 = 0xC0, so a
      // TBLPTRL of 0x75 becomes 0x40.
      EmitLiteral(code, core.in.movlw, 255 - (w - 1));
      EmitReg(code, core.in.andwf_f, kTblptrL);
      // The loop copies w - 1 bytes, each read in place and then written with an increment. The
      // last byte is copied after the loop without an increment, so TBLPTR ends inside the block
      // and not at the start of the next one.
      EmitMove(code, NewOpAddr8(kPseudo1), NewOpConst8(w - 1));
      EmitBare(code, kTblrd);
      code.Last().Label = loop;
      EmitBare(code, kTblwtPostinc);
      EmitReg(code, core.in.decfsz_f, kPseudo1);
      Goto(lib, code, loop);
      EmitBare(code, kTblrd);
      EmitBare(code, kTblwt);
      return;
    }
    // One word written inside its block of four, the other three rewritten as they stand.
    const EeRegisters r = RegistersOf(core, kEeNormal);
    const uint16_t next = lib.NewLabel(), keep = lib.NewLabel(), put = lib.NewLabel(),
                   wait = lib.NewLabel();
    // INTCON is kept in FSR because the four scratch bytes are all taken: the word counter in
    // kPseudo1, the new word in kPseudo2 and kPseudo3, and the target address in kPseudo4. FSR is
    // therefore lost across this routine.
    EmitReg(code, core.in.movf_w, core.reg.intcon);
    EmitReg(code, core.in.movwf, core.reg.fsr);
    EmitBit(code, core.in.bcf, core.reg.intcon * 8u + 7);
    // Rounds down to the first of four words: 0x16 becomes 0x14, and the loop then visits 0x14 to
    // 0x17. The target 0x16 survives only in kPseudo4.
    EmitLiteral(code, core.in.movlw, 0xFC);
    EmitReg(code, core.in.andwf_f, r.eeadr);
    EmitBit(code, core.in.bsf, Bit(r.eecon1, kEepgd));
    EmitBit(code, core.in.bsf, Bit(r.eecon1, kWren));
    EmitMove(code, NewOpAddr8(kPseudo1), NewOpConst8(4));
    EmitReg(code, core.in.movf_w, r.eeadr);
    code.Last().Label = next;
    // The difference is zero only when EEADR is the target word. That word jumps to PUT for the
    // new value; the others are read and go to KEEP.
    EmitReg(code, core.in.subwf_w, kPseudo4);
    EmitBit(code, core.in.btfsc, core.reg.zero_bit);
    Goto(lib, code, put);
    EmitBit(code, core.in.bsf, Bit(r.eecon1, kRd));
    EmitLiteral(code, core.in.nop, 0);
    EmitLiteral(code, core.in.nop, 0);
    // After the read EEDATA and EEDATH already hold the present word, so a kept word skips the
    // loading of the new value and goes straight to the unlock sequence.
    Goto(lib, code, keep);
    EmitReg(code, core.in.movf_w, kPseudo2);
    code.Last().Label = put;
    EmitReg(code, core.in.movwf, r.eedata);
    EmitReg(code, core.in.movf_w, kPseudo3);
    EmitReg(code, core.in.movwf, r.eedath);
    EmitMove(code, NewOpAddr8(r.eecon2), NewOpConst8(0x55));
    code.Last().Label = keep;
    EmitMove(code, NewOpAddr8(r.eecon2), NewOpConst8(0xAA));
    EmitBit(code, core.in.bsf, Bit(r.eecon1, kWr));
    EmitLiteral(code, core.in.nop, 0);
    EmitLiteral(code, core.in.nop, 0);
    // No carry into EEADRH is needed: the address starts on a multiple of four, so the low byte
    // can wrap only after the fourth word, when it is no longer used.
    EmitReg(code, core.in.incf_f, r.eeadr);
    EmitReg(code, core.in.decfsz_f, kPseudo1);
    Goto(lib, code, next);
    EmitBit(code, core.in.btfsc, Bit(r.eecon1, kWr));
    code.Last().Label = wait;
    Goto(lib, code, wait);
    EmitBit(code, core.in.bcf, Bit(r.eecon1, kWren));
    EmitReg(code, core.in.movf_w, core.reg.fsr);
    EmitReg(code, core.in.iorwf_f, core.reg.intcon);
  });
}

// ---- Program memory -------------------------------------------------------------------------

namespace {

// 14-bit core: the word address into EEADR and EEADRH.
void LoadFlashAddress14(BuiltinLibrary& lib, EXPR_RECORD& code, const EeRegisters& r,
                        const OPERAND& address) {
  EmitMove(code, NewOpAddr8(r.eeadr), ByteOfOperand(address, 0));
  EmitMove(code, NewOpAddr8(r.eeadrh),
           lib.TypeSize(address.VType) > 1 || IsConstant(address) ? ByteOfOperand(address, 1) : NewOpConst8(0));
}

// An operand held in W goes to a scratch run first (the loads that follow pass through W).
OPERAND OutOfW(BuiltinLibrary& lib, EXPR_RECORD& code, OPERAND op) {
  // Call this for each operand before the first register load is emitted. A load after that would
  // overwrite W and with it an operand still waiting there. Operands that live elsewhere come back
  // unchanged and cost no scratch.
  if (op.Kind != kOpW) return op;
  Status status;
  // The scratch is a byte or a word, never wider, and the source is retyped to match so that the
  // move copies just that width.
  const uint16_t type = lib.TypeSize(op.VType) > 1 ? kTypeWord : kTypeByte;
  const uint8_t t = AllocTemp(code, lib.Env().types, type, status);
  if (!status.ok()) throw jx::fe::Ecerror(status.code, status.detail);
  OPERAND scratch = NewOpDynTyped(t, type);
  op.VType = type;
  EmitMove(code, scratch, op);
  return scratch;
}

}  // namespace

void BuiltinReadProgramEeprom(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                              uint16_t) {
  const LibraryCore& core = lib.Core();
  lib.Model().UseLargeScratch();
  if (core.pic18) {
    LoadTablePointer(lib, code, args[0]);
    // The low byte of the word lies at the lower address. The increment moves TBLPTR to the high
    // byte, which goes to kPseudo4 as the upper half of the word result, with the low half in W.
    EmitBare(code, kTblrdPostinc);
    EmitMove(code, NewOpW(), NewOpAddr8(kTablat));
    EmitBare(code, kTblrd);
    EmitMove(code, NewOpAddr8(kPseudo4), NewOpAddr8(kTablat));
    ResetTablePointerUpper(lib, code);
    PushWResult(code, kTypeWord);
    return;
  }
  const EeRegisters r = RegistersOf(core, kEeNormal);
  const OPERAND address = OutOfW(lib, code, args[0]);
  LoadFlashAddress14(lib, code, r, address);
  EmitBit(code, core.in.bsf, Bit(r.eecon1, kEepgd));
  EmitBit(code, core.in.bsf, Bit(r.eecon1, kRd));
  // The processor needs the two instruction slots after RD for a program memory read, so they are
  // filled with NOPs and the data registers are read only afterwards. The other program memory
  // reads on this core do the same.
  EmitLiteral(code, core.in.nop, 0);
  EmitLiteral(code, core.in.nop, 0);
  // The high byte is moved first because that move goes through W; the low byte must be the last
  // thing loaded there.
  EmitMove(code, NewOpAddr8(kPseudo4), NewOpAddr8(r.eedath));
  EmitMove(code, NewOpW(), NewOpAddr8(r.eedata));
  PushWResult(code, kTypeWord);
}

namespace {

// read_program_memory / read_external_memory (READ) and write_external_memory on the 16-bit
// core: the table moves the bytes between program memory and RAM.
void TableCopy(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, bool read) {
  const OPERAND address = args[0];
  const OPERAND pointer = args[1];
  const OPERAND count = args[2];
  const LibraryCore& core = lib.Core();
  LoadTablePointer(lib, code, address);
  // With a constant count of at most 2 and a destination or source known at compile time, the
  // bytes are moved by direct addressing, without FSR or a counter. A count of 0 emits no moves at
  // all.
  if (IsConstant(count) && count.Value <= 2 && pointer.Kind == kOpVarAddress) {
    for (uint32_t k = 0; k < count.Value; ++k) {
      OPERAND v = pointer;
      v.Kind = kOpVar;
      v.VType = kTypeByte;
      v.Offset = static_cast<uint16_t>(pointer.Offset + k);
      if (read) {
        EmitBare(code, kTblrdPostinc);
        EmitMove(code, v, NewOpAddr8(kTablat));
      } else {
        EmitMove(code, NewOpAddr8(kTablat), v);
        EmitBare(code, kTblwtPostinc);
      }
    }
  } else {
    const uint16_t loop = lib.NewLabel(), done = lib.NewLabel();
    LoadPointer(lib, code, pointer);
    const bool wide = StoreLoopCount(lib, code, count, done);
    if (read) {
      EmitBare(code, kTblrdPostinc);
      // The jump target is the table read itself, so each pass fetches a new byte into TABLAT
      // before storing it. In the write branch the target is likewise the load of TABLAT.
      code.Last().Label = loop;
      EmitMove(code, NewOpAddr8(core.reg.postinc), NewOpAddr8(kTablat));
    } else {
      EmitMove(code, NewOpAddr8(kTablat), NewOpAddr8(core.reg.postinc));
      code.Last().Label = loop;
      EmitBare(code, kTblwtPostinc);
    }
    CloseLoop(lib, code, loop, wide);
    Anchor(code, done);
  }
  // Reached on every path, also by the jump to DONE for a count of 0, because LoadTablePointer has
  // changed TBLPTRU by then.
  ResetTablePointerUpper(lib, code);
  NewCodeRecord(code);
}

}  // namespace

void BuiltinReadProgramMemory(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                              uint16_t) {
  const LibraryCore& core = lib.Core();
  if (core.pic18) {
    TableCopy(lib, code, args, true);
    return;
  }
  // 14-bit core: COUNT bytes, each word's low byte then its high byte. The loop counts bytes:
  // an odd count stores the last word's low byte alone (counting (count + 1) / 2 words stored
  // one byte past the destination, and a count of 255 read nothing).
  const EeRegisters r = RegistersOf(core, kEeNormal);
  const OPERAND count = args[2];
  LoadFlashAddress14(lib, code, r, args[0]);
  LoadPointer(lib, code, args[1]);
  const uint16_t loop = lib.NewLabel(), high = lib.NewLabel(), done = lib.NewLabel();
  if (IsConstant(count) && (count.Value & 0xFF) == 0) {
    Goto(lib, code, done);
  } else {
    // The loop counter is one byte, so only the low byte of COUNT is used.
    EmitMove(code, NewOpAddr8(kPseudo1), count);
    EmitReg(code, core.in.movf_f, kPseudo1);  // a count of 0 reads nothing
    EmitBit(code, core.in.btfsc, core.reg.zero_bit);
    Goto(lib, code, done);
  }
  // EEPGD is set once before the loop and RD once per word, since LOOP labels the RD instruction.
  EmitBit(code, core.in.bsf, Bit(r.eecon1, kEepgd));
  EmitBit(code, core.in.bsf, Bit(r.eecon1, kRd));
  code.Last().Label = loop;
  EmitLiteral(code, core.in.nop, 0);
  EmitLiteral(code, core.in.nop, 0);
  EmitMove(code, NewOpAddr8(core.reg.indf), NewOpAddr8(r.eedata));
  EmitReg(code, core.in.incf_f, core.reg.fsr);
  // Two jumps in a row give a three-way step. While bytes remain, the first jump goes on to the
  // high byte; at zero it is skipped and the second one leaves. With a count of 3: low byte (2
  // left), high byte (1 left), next word's low byte (0 left), done.
  EmitReg(code, core.in.decfsz_f, kPseudo1);
  Goto(lib, code, high);
  Goto(lib, code, done);
  EmitMove(code, NewOpAddr8(core.reg.indf), NewOpAddr8(r.eedath));
  code.Last().Label = high;
  EmitReg(code, core.in.incf_f, core.reg.fsr);
  // The increment sets Z only when the low address byte wraps from 0xFF to 0, and only then is
  // EEADRH raised.
  EmitReg(code, core.in.incf_f, r.eeadr);
  EmitBit(code, core.in.btfsc, core.reg.zero_bit);
  EmitReg(code, core.in.incf_f, r.eeadrh);
  EmitReg(code, core.in.decfsz_f, kPseudo1);
  Goto(lib, code, loop);
  Anchor(code, done);
  NewCodeRecord(code);
}

void BuiltinWriteExternalMemory(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                                uint16_t) {
  TableCopy(lib, code, args, false);
}

void BuiltinSetupExternalMemory(BuiltinLibrary&, EXPR_RECORD& code, const BuiltinArgs& args,
                                uint16_t) {
  EmitMove(code, NewOpAddr8(kMemcon), args[0]);
}

// Writes one word and leaves its neighbours alone. The 16-bit core loads the whole write block
// into the holding registers, replaces two bytes and writes the block. The 14-bit core uses the
// block routine when the write size is 8, which is four words, and otherwise writes the word
// directly.
void BuiltinWriteProgramEeprom(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                               uint16_t) {
  const LibraryCore& core = lib.Core();
  const EeRegisters r = RegistersOf(core, kEeNormal);
  if (core.pic18) {
    const OPERAND address = args[0];
    const OPERAND value = args[1];
    const uint16_t load = MakeFlashLoadRoutine(lib);
    const uint16_t write = MakeFlashWriteRoutine(lib);
    lib.Model().UseLargeScratch();
    EmitBit(code, core.in.bsf, core.reg.rcon * 8u + 6);
    LoadTablePointer(lib, code, address);
    CallRoutine(lib, code, load);
    // FLASHLOAD has rounded TBLPTRL down and left it at the last byte of the block. The upper two
    // bytes have not changed, so reloading the low byte is enough to reach the target again.
    EmitMove(code, NewOpAddr8(kTblptrL), ByteOfOperand(address, 0));
    EmitMove(code, NewOpAddr8(kTablat), ByteOfOperand(value, 0));
    EmitBare(code, kTblwtPostinc);
    // A byte variable has no second byte to read, so the upper half becomes 0. A constant supplies
    // its own byte 1 whatever its type.
    const bool single = lib.TypeSize(value.VType) <= 1 && !IsConstant(value);
    EmitMove(code, NewOpAddr8(kTablat), single ? NewOpConst8(0) : ByteOfOperand(value, 1));
    // No increment on the second byte: the write acts on the block that TBLPTR points into, and a
    // step past the last byte would select the next block.
    EmitBare(code, kTblwt);
    EmitBit(code, core.in.bcf, Bit(r.eecon1, kCfgs));
    CallRoutine(lib, code, write);
    ResetTablePointerUpper(lib, code);
    PushWResult(code, kTypeByte);
    return;
  }
  lib.Model().UseLargeScratch();
  // Both operands are saved before anything is loaded, because either may sit in W and the address
  // registers are filled first.
  const OPERAND address = OutOfW(lib, code, args[0]);
  const OPERAND value = OutOfW(lib, code, args[1]);
  auto high = [&lib](const OPERAND& op) {
    return lib.TypeSize(op.VType) > 1 || IsConstant(op) ? ByteOfOperand(op, 1) : NewOpConst8(0);
  };
  if (lib.Model().GetFlashWriteSize() == 8) {
    const uint16_t load = MakeFlashLoadRoutine(lib);
    EmitMove(code, NewOpAddr8(r.eeadr), ByteOfOperand(address, 0));
    // FLASHLOAD rounds EEADR down to the block, so the low byte of the target is copied to
    // kPseudo4 for it to compare each word against.
    EmitReg(code, core.in.movf_w, r.eeadr);
    EmitReg(code, core.in.movwf, kPseudo4);
    EmitMove(code, NewOpAddr8(r.eeadrh), high(address));
    EmitMove(code, NewOpAddr8(kPseudo2), ByteOfOperand(value, 0));
    EmitMove(code, NewOpAddr8(kPseudo3), high(value));
    CallRoutine(lib, code, load);
  } else {
    LoadFlashAddress14(lib, code, r, address);
    EmitMove(code, NewOpAddr8(r.eedata), ByteOfOperand(value, 0));
    EmitMove(code, NewOpAddr8(r.eedath), high(value));
    EmitBit(code, core.in.bsf, Bit(r.eecon1, kEepgd));
    EmitBit(code, core.in.bsf, Bit(r.eecon1, kWren));
    EmitReg(code, core.in.movf_w, core.reg.intcon);
    // kPseudo2 is free for INTCON here because the data has already gone to EEDATA and EEDATH. In
    // the block branch above the same byte carries the low half of the value instead.
    EmitReg(code, core.in.movwf, kPseudo2);
    EmitBit(code, core.in.bcf, core.reg.intcon * 8u + 7);
    EmitCGen(code, 1, 3);
    EmitMove(code, NewOpAddr8(r.eecon2), NewOpConst8(0x55));
    EmitMove(code, NewOpAddr8(r.eecon2), NewOpConst8(0xAA));
    EmitBit(code, core.in.bsf, Bit(r.eecon1, kWr));
    EmitLiteral(code, core.in.nop, 0);
    EmitLiteral(code, core.in.nop, 0);
    WaitForWrite(lib, code, r);
    EmitReg(code, core.in.movf_w, kPseudo2);
    EmitReg(code, core.in.iorwf_f, core.reg.intcon);
  }
  PushWResult(code, kTypeByte);
}

void BuiltinEraseProgramEeprom(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                               uint16_t) {
  const LibraryCore& core = lib.Core();
  const EeRegisters r = RegistersOf(core, kEeNormal);
  const OPERAND address = args[0];
  const uint16_t write = MakeFlashWriteRoutine(lib);
  lib.Model().UseLargeScratch();
  if (core.pic18) {
    EmitBit(code, core.in.bsf, core.reg.rcon * 8u + 6);
    LoadTablePointer(lib, code, address);
    // FREE turns the next unlocked write into an erase, which lets the erase share FLASHWR with
    // ordinary writes.
    EmitBit(code, core.in.bsf, Bit(r.eecon1, kFree));
    EmitBit(code, core.in.bcf, Bit(r.eecon1, kCfgs));
    CallRoutine(lib, code, write);
    ResetTablePointerUpper(lib, code);
    PushWResult(code, kTypeByte);
    return;
  }
  // A part whose erase unit is not larger than its write unit gets no separate erase, so nothing
  // is emitted for the call.
  if (lib.Model().GetFlashEraseSize() <= lib.Model().GetFlashWriteSize()) return;
  LoadFlashAddress14(lib, code, r, address);
  EmitBit(code, core.in.bsf, Bit(r.eecon1, kEepgd));
  EmitBit(code, core.in.bsf, Bit(r.eecon1, kFree));
  EmitBit(code, core.in.bsf, Bit(r.eecon1, kWren));
  CallRoutine(lib, code, write);
  // FREE must not stay set on this core, or the next program memory write would erase instead.
  EmitBit(code, core.in.bcf, Bit(r.eecon1, kFree));
}

void BuiltinWriteProgramMemory(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                               uint16_t) {
  const OPERAND address = args[0];
  const OPERAND pointer = args[1];
  const OPERAND count = args[2];
  const LibraryCore& core = lib.Core();
  const EeRegisters r = RegistersOf(core, kEeNormal);
  const uint8_t kind = lib.Model().GetFlashAccessKind();
  const uint32_t w = lib.Model().GetFlashWriteSize();
  const uint32_t e = lib.Model().GetFlashEraseSize();
  lib.Model().UseLargeScratch();
  if (core.pic18) {
    // For any other access kind, or a write size of 0 that would make the masks below meaningless,
    // no write is generated and only the result is pushed.
    if (!(kind == 4 || kind == 6 || kind == 7 || kind == 8) || w == 0) {
      PushWResult(code, kTypeByte);
      return;
    }
    const uint16_t write = MakeFlashWriteRoutine(lib);
    const uint16_t l1 = lib.NewLabel(), l2 = lib.NewLabel(), l3 = lib.NewLabel(),
                   l4 = lib.NewLabel(), l5 = lib.NewLabel(), l6 = lib.NewLabel();
    // SKIP counts the bytes before the start address, LEFT the data bytes still to store, and
    // BLOCKS the bytes still to pass through the loop. BLOCKS is a byte count despite its name: it
    // drops by one on each pass.
    const uint16_t skip = kPseudo1, left = kPseudo2, blocks = kPseudo3;
    EmitBit(code, core.in.bsf, core.reg.rcon * 8u + 6);
    EmitBit(code, core.in.bcf, Bit(r.eecon1, kCfgs));
    LoadTablePointer(lib, code, address);
    // The offset in the write block, and TBLPTR one byte before the block.
    EmitReg(code, core.in.movf_w, kTblptrL);
    EmitLiteral(code, core.in.andlw, w - 1);
    EmitReg(code, core.in.movwf, skip);
    EmitLiteral(code, core.in.movlw, 255 - (w - 1));
    EmitReg(code, core.in.andwf_f, kTblptrL);
    // The read is used only for its decrement. Starting one byte early lets the loop step with
    // pre-increments, so after the last byte of a block TBLPTR still points into that block when
    // FLASHWR is called.
    EmitBare(code, kTblrdPostdec);
    LoadPointer(lib, code, pointer);
    EmitMove(code, NewOpAddr8(left), count);
    EmitMove(code, NewOpAddr8(blocks), NewOpAddr8(left));
    // Bytes of whole write blocks: the count, a block more when the start is inside one.
    EmitLiteral(code, core.in.movlw, w);
    EmitReg(code, kTstfsz, skip);
    EmitReg(code, core.in.addwf_f, blocks);
    EmitReg(code, core.in.movf_w, blocks);
    EmitLiteral(code, core.in.addlw, w - 1);
    EmitLiteral(code, core.in.andlw, 255 - (w - 1));
    EmitReg(code, core.in.movwf, blocks);
    // A byte of data that starts an erase block: erase that block first.
    EmitReg(code, core.in.movf_w, kTblptrL);
    code.Last().Label = l1;
    EmitReg(code, kTstfsz, skip);
    Goto(lib, code, l2);
    // TBLPTR is one byte behind, so 1 is added before testing the boundary: with e = 64 a TBLPTRL
    // of 0x3F gives 0x40 & 0x3F = 0, and the erase goes ahead.
    EmitLiteral(code, core.in.addlw, 1);
    EmitLiteral(code, core.in.andlw, e - 1);
    EmitBit(code, core.in.btfss, core.reg.zero_bit);
    Goto(lib, code, l2);
    EmitBit(code, core.in.bsf, Bit(r.eecon1, kFree));
    // This read and the one after the call serve only to move the pointer: forward into the block
    // to be erased, then back to the position the loop expects.
    EmitBare(code, kTblrdPostinc);
    CallRoutine(lib, code, write);
    EmitBare(code, kTblrdPostdec);
    // The next byte: data, or the present contents before the start and after the end.
    EmitReg(code, kTstfsz, skip);
    code.Last().Label = l2;
    Goto(lib, code, l5);
    // TABLAT is loaded before LEFT is tested. When no data is left the jump to l6 reads the
    // present byte over it, so the stray fetch does no harm to the block.
    EmitMove(code, NewOpAddr8(kTablat), NewOpAddr8(core.reg.postinc));
    EmitReg(code, core.in.movf_f, left);
    EmitBit(code, core.in.btfsc, core.reg.zero_bit);
    Goto(lib, code, l6);
    EmitBare(code, kTblwtPreinc);
    EmitReg(code, core.in.decf_f, left);
    Goto(lib, code, l4);
    EmitReg(code, core.in.decf_f, skip);
    code.Last().Label = l5;
    EmitBare(code, kTblrdPreinc);
    code.Last().Label = l6;
    EmitBare(code, kTblwt);
    // The last byte of a write block: write the block.
    EmitLiteral(code, core.in.movlw, w - 1);
    code.Last().Label = l4;
    // Masking and then XORing with w - 1 gives zero only on the last byte of a block: with w = 64,
    // 0x7F & 0x3F is 0x3F, and 0x3F ^ 0x3F is 0. Other positions skip the write and go on to the
    // counter.
    EmitReg(code, core.in.andwf_w, kTblptrL);
    EmitLiteral(code, core.in.xorlw, w - 1);
    EmitBit(code, core.in.btfss, core.reg.zero_bit);
    Goto(lib, code, l3);
    CallRoutine(lib, code, write);
    EmitReg(code, core.in.decfsz_f, blocks);
    code.Last().Label = l3;
    Goto(lib, code, l1);
    ResetTablePointerUpper(lib, code);
    PushWResult(code, kTypeByte);
    return;
  }
  if (kind == 1) {
    // One word at a time.
    const uint16_t loop = lib.NewLabel();
    LoadFlashAddress14(lib, code, r, address);
    LoadPointer(lib, code, pointer);
    EmitMove(code, NewOpAddr8(kPseudo3), count);
    // COUNT is in bytes and the loop runs in words, so it is halved: 6 gives 3. Carry is cleared
    // first because the rotate would bring it in as bit 7.
    EmitBit(code, core.in.bcf, core.reg.carry_bit);
    EmitReg(code, core.in.rrcf_f, kPseudo3);
    EmitMove(code, NewOpAddr8(r.eedata), NewOpAddr8(core.reg.indf));
    code.Last().Label = loop;
    EmitReg(code, core.in.incf_f, core.reg.fsr);
    EmitMove(code, NewOpAddr8(r.eedath), NewOpAddr8(core.reg.indf));
    EmitReg(code, core.in.incf_f, core.reg.fsr);
    EmitBit(code, core.in.bsf, Bit(r.eecon1, kEepgd));
    EmitBit(code, core.in.bsf, Bit(r.eecon1, kWren));
    // INTCON is saved and restored inside the loop, so interrupts are held off for one word at a
    // time and can run between words.
    EmitReg(code, core.in.movf_w, core.reg.intcon);
    EmitReg(code, core.in.movwf, kPseudo2);
    EmitBit(code, core.in.bcf, core.reg.intcon * 8u + 7);
    EmitCGen(code, 1, 3);
    EmitMove(code, NewOpAddr8(r.eecon2), NewOpConst8(0x55));
    EmitMove(code, NewOpAddr8(r.eecon2), NewOpConst8(0xAA));
    EmitBit(code, core.in.bsf, Bit(r.eecon1, kWr));
    EmitLiteral(code, core.in.nop, 0);
    EmitLiteral(code, core.in.nop, 0);
    WaitForWrite(lib, code, r);
    EmitReg(code, core.in.movf_w, kPseudo2);
    EmitReg(code, core.in.iorwf_f, core.reg.intcon);
    EmitReg(code, core.in.incf_f, r.eeadr);
    EmitBit(code, core.in.btfsc, core.reg.zero_bit);
    EmitReg(code, core.in.incf_f, r.eeadrh);
    EmitReg(code, core.in.decfsz_f, kPseudo3);
    Goto(lib, code, loop);
  } else if (kind == 2 || kind == 3) {
    // Blocks of four words: the words before the address and after the data are written back
    // as they stand (erased words after the end).
    const uint16_t write = MakeFlashWriteRoutine(lib);
    const uint16_t l1 = lib.NewLabel(), l2 = lib.NewLabel(), l3 = lib.NewLabel(),
                   l6 = lib.NewLabel(), l7 = lib.NewLabel(), l8 = lib.NewLabel();
    auto next_word = [&] {
      EmitReg(code, core.in.incf_f, r.eeadr);
      EmitBit(code, core.in.btfsc, core.reg.zero_bit);
      EmitReg(code, core.in.incf_f, r.eeadrh);
    };
    LoadFlashAddress14(lib, code, r, address);
    EmitBit(code, core.in.bsf, Bit(r.eecon1, kEepgd));
    LoadPointer(lib, code, pointer);
    // The offset within the four-word block is the number of words to rewrite first. For EEADR
    // 0x16 it is 2: the address drops to 0x14, words 0x14 and 0x15 are read and written back, and
    // EEADR is at 0x16 again when the data starts. An offset of 0 jumps past this.
    EmitReg(code, core.in.movf_w, r.eeadr);
    EmitLiteral(code, core.in.andlw, 3);
    EmitBit(code, core.in.btfsc, core.reg.zero_bit);
    Goto(lib, code, l6);
    EmitReg(code, core.in.movwf, kPseudo3);
    EmitReg(code, core.in.movf_w, r.eeadr);
    EmitLiteral(code, core.in.andlw, 0xFC);
    EmitReg(code, core.in.movwf, r.eeadr);
    EmitBit(code, core.in.bsf, Bit(r.eecon1, kRd));
    code.Last().Label = l2;
    EmitLiteral(code, core.in.nop, 0);
    EmitLiteral(code, core.in.nop, 0);
    // EEDATA and EEDATH still hold the word just read, so the write puts back the same contents.
    // WREN is set on each pass because the previous call cleared it.
    EmitBit(code, core.in.bsf, Bit(r.eecon1, kWren));
    CallRoutine(lib, code, write);
    next_word();
    EmitReg(code, core.in.decfsz_f, kPseudo3);
    Goto(lib, code, l2);
    EmitMove(code, NewOpAddr8(kPseudo3), count);
    code.Last().Label = l6;
    EmitBit(code, core.in.bcf, core.reg.carry_bit);
    EmitReg(code, core.in.rrcf_f, kPseudo3);
    // An empty record carries the label because what follows depends on the part: the erase test
    // when e is above w, otherwise the data load.
    Anchor(code, l1);
    if (e > w) {
      EmitLiteral(code, core.in.movlw, e - 1);
      EmitReg(code, core.in.andwf_w, r.eeadr);
      EmitBit(code, core.in.btfss, core.reg.zero_bit);
      Goto(lib, code, l8);
      EmitBit(code, core.in.bsf, Bit(r.eecon1, kFree));
      EmitBit(code, core.in.bsf, Bit(r.eecon1, kWren));
      CallRoutine(lib, code, write);
      // Cleared at once, since the data words written next go through the same routine and would
      // otherwise erase.
      EmitBit(code, core.in.bcf, Bit(r.eecon1, kFree));
      Anchor(code, l8);
    }
    EmitMove(code, NewOpAddr8(r.eedata), NewOpAddr8(core.reg.indf));
    EmitReg(code, core.in.incf_f, core.reg.fsr);
    EmitMove(code, NewOpAddr8(r.eedath), NewOpAddr8(core.reg.indf));
    EmitReg(code, core.in.incf_f, core.reg.fsr);
    EmitBit(code, core.in.bsf, Bit(r.eecon1, kWren));
    CallRoutine(lib, code, write);
    next_word();
    EmitReg(code, core.in.decfsz_f, kPseudo3);
    Goto(lib, code, l1);
    // The data may end inside a block, which has to be filled up before it is complete. With EEADR
    // & 3 equal to 1, 4 - 1 = 3 words of padding follow; with 0 the block is already full and the
    // padding is skipped.
    EmitReg(code, core.in.movf_w, r.eeadr);
    EmitLiteral(code, core.in.andlw, 3);
    EmitBit(code, core.in.btfsc, core.reg.zero_bit);
    Goto(lib, code, l7);
    EmitLiteral(code, core.in.sublw, 4);
    EmitMove(code, NewOpAddr8(kPseudo3), NewOpW());
    EmitMove(code, NewOpAddr8(r.eedata), NewOpConst8(255));
    code.Last().Label = l3;
    EmitMove(code, NewOpAddr8(r.eedath), NewOpConst8(255));
    EmitBit(code, core.in.bsf, Bit(r.eecon1, kWren));
    CallRoutine(lib, code, write);
    next_word();
    EmitReg(code, core.in.decfsz_f, kPseudo3);
    Goto(lib, code, l3);
    Anchor(code, l7);
  }
  PushWResult(code, kTypeByte);
}

// Writes the bytes one at a time, each with its own FLASHWR call. With two arguments the data
// starts at offset 0; with three the first argument is the offset.
void BuiltinWriteConfigurationMemory(BuiltinLibrary& lib, EXPR_RECORD& code,
                                     const BuiltinArgs& args, uint16_t) {
  const LibraryCore& core = lib.Core();
  const EeRegisters r = RegistersOf(core, kEeNormal);
  // The last two arguments are the data pointer and the byte count.
  if (args.Count() < 2)
    throw jx::fe::Ecerror(kErrBadParameters, "write_configuration_memory needs data and a count");
  const bool with_offset = args.Count() >= 3;
  const OPERAND pointer = args[with_offset ? 1 : 0];
  const OPERAND count = args[with_offset ? 2 : 1];
  const uint16_t write = MakeFlashWriteRoutine(lib);
  const uint16_t loop = lib.NewLabel();
  lib.Model().UseLargeScratch();
  // Configuration memory starts at 0x300000 in the table address space, so the upper byte is 0x30,
  // the high byte 0, and the offset goes into the low byte alone.
  EmitMove(code, NewOpAddr8(kTblptrU), NewOpConst8(0x30));
  EmitMove(code, NewOpAddr8(kTblptrL), with_offset ? args[0] : NewOpConst8(0));
  EmitMove(code, NewOpAddr8(kTblptrH), NewOpConst8(0));
  // 0xC0 sets bits 7 and 6, EEPGD and CFGS, and clears the rest, FREE included, so the calls below
  // write configuration bytes and do not erase.
  EmitMove(code, NewOpAddr8(r.eecon1), NewOpConst8(0xC0));
  LoadPointer(lib, code, pointer);
  EmitMove(code, NewOpAddr8(kPseudo2), count);
  EmitMove(code, NewOpW(), NewOpAddr8(core.reg.postinc));
  code.Last().Label = loop;
  EmitMove(code, NewOpAddr8(kTablat), NewOpW());
  // TBLPTR stays on this byte for the write and is advanced only after the call has finished.
  EmitBare(code, kTblwt);
  CallRoutine(lib, code, write);
  EmitReg(code, core.in.incf_w, kTblptrL);
  EmitReg(code, core.in.movwf, kTblptrL);
  EmitReg(code, core.in.decfsz_f, kPseudo2);
  Goto(lib, code, loop);
  // Leaving CFGS set would send later accesses through EECON1 to configuration memory.
  EmitBit(code, core.in.bcf, Bit(r.eecon1, kCfgs));
  ResetTablePointerUpper(lib, code);
  PushWResult(code, kTypeByte);
}

}  // namespace jx::builtins
