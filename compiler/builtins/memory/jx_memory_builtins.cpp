/*
 * Turns calls of the memory built-ins into intermediate code. The block operations pass their
 * arguments to a generator and turn a failed status into an exception. The bank accessors emit
 * their own code: a constant bank and offset become one direct register access, and other forms go
 * through a pointer, FSR1 on the PIC18 core and FSR on the rest. A constant bank is checked
 * against the device's data memory before code for the access is emitted.
 */
#include "compiler/builtins/memory/jx_memory_builtins.h"

#include <cstdint>
#include <string>

#include "compiler/builtins/memory/jx_memset.h"
#include "compiler/builtins/memory/jx_strcpy.h"
#include "compiler/builtins/services/jx_handler_support.h"
#include "compiler/cores/traits/jx_core_traits.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;

namespace {

// Must run after the generator has filled in the status; an ok status passes without effect.
void Raise(const Status& status) {
  if (!status.ok()) throw jx::fe::Ecerror(status.code, status.detail);
}

// The 12-bit core's banks are 32 bytes; each bank's own general-purpose registers start at
// 0x10 (below that every bank shows the same registers). FSR holds the bank bits itself: no
// IRP bit takes part.
constexpr uint32_t kBankSize12 = 32;
constexpr uint32_t kFirstBankedRegister12 = 0x10;

bool IsCore12(const LibraryCore& core) { return core.traits->build == CoreBuild::kJxb; }

std::string HexAddress(uint64_t address) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  // The loop body runs once even for 0, which gives "0x0". Digits come out lowest first, so each
  // goes in front: 0x600 grows as "0", "00", "600".
  do {
    text.insert(text.begin(), digits[address & 15]);
    address >>= 4;
  } while (address != 0);
  return "0x" + text;
}

// The data address of BANK:OFFSET (both constants); error 95 for an address the part's data
// memory does not hold, which the instruction would take by its low bits: another register.
uint32_t BankAddress(BuiltinLibrary& lib, uint32_t bank, uint32_t offset) {
  const LibraryCore& core = lib.Core();
  // The mask only keeps the lookup within a byte; the address below uses the full bank, and a bank
  // above 0xFF is refused further down.
  const uint32_t start = lib.Model().GetBankGprStart(static_cast<int>(bank & 0xFF));
  // In 32 bits a bank of 0x1000000 times 256 would wrap to 0, and the message would show a wrong
  // address.
  uint64_t address;
  if (core.pic18) address = uint64_t{bank} * 256 + offset + start;
  else if (IsCore12(core)) address = uint64_t{bank} * kBankSize12 + kFirstBankedRegister12 + offset;
  else address = (start & 0x7F) + offset + uint64_t{bank} * 128;
  // Bank and offset are tested on their own as well, because a large offset can land on an address
  // that exists in a later bank.
  if (bank > 0xFF || offset > 0xFF || !lib.Model().HoldsDataAddress(address))
    throw jx::fe::Ecerror(kErrBadParameters,
                          "Bank " + std::to_string(bank) + " offset " + std::to_string(offset) + " (" +
                              HexAddress(address) + ") is outside the data memory of the " +
                              lib.Model().GetDeviceName() +
                              (lib.Model().BeyondPointerReach(address) ? " that 5-bit pointers reach (#DEVICE *=8)" : ""));
  return static_cast<uint32_t>(address);
}

// 14-bit core: W = the bank's base within its half of the indirect range; 12-bit core: the
// bank's first banked register, bank bits included.
void LoadBankBase(BuiltinLibrary& lib, EXPR_RECORD& code, uint32_t bank) {
  if (IsCore12(lib.Core())) {
    // Bank 2 gives 2 * 32 + 0x10 = 0x50.
    EmitMove(code, NewOpW(), NewOpConst8(bank * kBankSize12 + kFirstBankedRegister12));
    return;
  }
  const uint32_t start = lib.Model().GetBankGprStart(static_cast<int>(bank));
  // Only the lowest bank bit fits into the 8-bit pointer, so banks 1 and 3 both add 0x80; IRP
  // tells them apart.
  EmitMove(code, NewOpW(), NewOpConst8(((bank & 1) << 7) + (start & 0x7F)));
}

// Banks 2 and 3 of the 14-bit core are reached through IRP.
bool NeedsIrp(const LibraryCore& core, uint32_t bank) { return !IsCore12(core) && bank > 1; }

}  // namespace

void BuiltinStrcpy(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  Status status;
  GenBuiltinStrcpy(lib.Memory(), code, args[0], args[1], status);
  Raise(status);
}

void BuiltinMemset(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  Status status;
  GenBuiltinMemset(lib.Memory(), code, args[0], args[1], args[2], status);
  Raise(status);
}

void BuiltinMemcpy(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  Status status;
  GenBuiltinMemcpy(lib.Memory(), code, args[0], args[1], args[2], status);
  Raise(status);
}

void BuiltinReadBank(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND bank = args[0];
  const OPERAND offset = args[1];
  const LibraryCore& core = lib.Core();
  // Comes first because everything below uses bank.Value as a number.
  RequireConstant(bank, kErrNumericExpected);
  code.IndirectIndex = 0;
  if (IsConstant(offset)) {
    EmitReg(code, core.in.movf_w,
            static_cast<uint16_t>(BankAddress(lib, bank.Value, offset.Value)));
  } else if (core.pic18) {
    // Called for its error only: the offset is not known yet, so the check covers the first
    // address of the bank.
    BankAddress(lib, bank.Value, 0);
    EmitMove(code, NewOpAddr8(core.reg.fsr1l), offset);
    EmitMove(code, NewOpAddr8(core.reg.fsr1h), bank);
    EmitMove(code, NewOpW(), NewOpAddr8(core.reg.indf1));
  } else {
    BankAddress(lib, bank.Value, 0);
    LoadBankBase(lib, code, bank.Value);
    // Adds the offset to the base that LoadBankBase left in W, so nothing may change W between the
    // two.
    EmitBinaryOp(code, kAdd, NewOpAddr8(core.reg.fsr), offset, NewOpW());
    if (NeedsIrp(core, bank.Value)) EmitBit(code, core.in.bsf, core.reg.irp_bit);
    EmitReg(code, core.in.movf_w, core.reg.indf);
    // IRP is set for this one access and cleared at once, so later indirect accesses do not land
    // in the upper banks.
    if (NeedsIrp(core, bank.Value)) EmitBit(code, core.in.bcf, core.reg.irp_bit);
  }
  PushWResult(code, kTypeByte);
}

void BuiltinWriteBank(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args, uint16_t) {
  const OPERAND bank = args[0];
  const OPERAND offset = args[1];
  const OPERAND value = args[2];
  const LibraryCore& core = lib.Core();
  code.IndirectIndex = 0;
  if (IsConstant(bank) && IsConstant(offset)) {
    const uint32_t address = BankAddress(lib, bank.Value, offset.Value);
    EmitMove(code, NewOpW(), value);
    EmitReg(code, core.in.movwf, static_cast<uint16_t>(address));
  } else if (core.pic18) {
    // FSR1H can take the bank at run time, so a variable bank is accepted here and goes unchecked.
    if (IsConstant(bank)) BankAddress(lib, bank.Value, 0);
    EmitMove(code, NewOpAddr8(core.reg.fsr1l), offset);
    EmitMove(code, NewOpAddr8(core.reg.fsr1h), bank);
    EmitMove(code, NewOpAddr8(core.reg.indf1), value);
  } else {
    RequireConstant(bank, kErrNumericExpected);
    BankAddress(lib, bank.Value, 0);
    // The value is parked first because W is needed for the address; a value that arrives in W
    // would be overwritten by LoadBankBase.
    EmitMove(code, NewOpAddr8(kPseudo2), value);
    LoadBankBase(lib, code, bank.Value);
    EmitBinaryOp(code, kAdd, NewOpAddr8(core.reg.fsr), offset, NewOpW());
    // Loads the parked value back only after FSR is complete, as the addition above takes the base
    // from W.
    EmitReg(code, core.in.movf_w, kPseudo2);
    if (NeedsIrp(core, bank.Value)) EmitBit(code, core.in.bsf, core.reg.irp_bit);
    EmitReg(code, core.in.movwf, core.reg.indf);
    if (NeedsIrp(core, bank.Value)) EmitBit(code, core.in.bcf, core.reg.irp_bit);
  }
  EmitValueRecord(code);
}

}  // namespace jx::builtins
