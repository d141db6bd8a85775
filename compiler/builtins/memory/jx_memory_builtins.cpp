#include "compiler/builtins/memory/jx_memory_builtins.h"

#include <string>

#include "compiler/builtins/memory/jx_memset.h"
#include "compiler/builtins/memory/jx_strcpy.h"
#include "compiler/builtins/services/jx_handler_support.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;

namespace {

void Raise(const Status& status) {
  if (!status.ok()) throw jx::fe::Ecerror(status.code, status.detail);
}

// The data address of BANK:OFFSET (both constants); error 95 beyond the core's data memory.
uint32_t BankAddress(BuiltinLibrary& lib, uint32_t bank, uint32_t offset) {
  const LibraryCore& core = lib.Core();
  const uint32_t start = lib.Model().GetBankGprStart(static_cast<int>(bank & 0xFF));
  uint32_t address;
  if (core.pic18) address = bank * 256 + offset + start;
  else address = (start & 0x7F) + offset + bank * 128;
  if (bank > 0xFF || offset > 0xFF || address >= core.traits->ram_map_size)
    throw jx::fe::Ecerror(kErrBadParameters,
                          "Bank " + std::to_string(bank) + " offset " + std::to_string(offset) +
                              " is outside data memory");
  return address;
}

// 14-bit core: W = the bank's base within its half of the indirect range.
void LoadBankBase14(BuiltinLibrary& lib, EXPR_RECORD& code, uint32_t bank) {
  const uint32_t start = lib.Model().GetBankGprStart(static_cast<int>(bank));
  EmitMove(code, NewOpW(), NewOpConst8(((bank & 1) << 7) + (start & 0x7F)));
}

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
  RequireConstant(bank, kErrNumericExpected);
  code.IndirectIndex = 0;
  if (IsConstant(offset)) {
    EmitReg(code, core.in.movf_w,
            static_cast<uint16_t>(BankAddress(lib, bank.Value, offset.Value)));
  } else if (core.pic18) {
    BankAddress(lib, bank.Value, 0);
    EmitMove(code, NewOpAddr8(core.reg.fsr1l), offset);
    EmitMove(code, NewOpAddr8(core.reg.fsr1h), bank);
    EmitMove(code, NewOpW(), NewOpAddr8(core.reg.indf1));
  } else {
    BankAddress(lib, bank.Value, 0);
    LoadBankBase14(lib, code, bank.Value);
    EmitBinaryOp(code, kAdd, NewOpAddr8(core.reg.fsr), offset, NewOpW());
    if (bank.Value > 1) EmitBit(code, core.in.bsf, core.reg.irp_bit);
    EmitReg(code, core.in.movf_w, core.reg.indf);
    if (bank.Value > 1) EmitBit(code, core.in.bcf, core.reg.irp_bit);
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
    if (IsConstant(bank)) BankAddress(lib, bank.Value, 0);
    EmitMove(code, NewOpAddr8(core.reg.fsr1l), offset);
    EmitMove(code, NewOpAddr8(core.reg.fsr1h), bank);
    EmitMove(code, NewOpAddr8(core.reg.indf1), value);
  } else {
    RequireConstant(bank, kErrNumericExpected);
    BankAddress(lib, bank.Value, 0);
    EmitMove(code, NewOpAddr8(kPseudo2), value);
    LoadBankBase14(lib, code, bank.Value);
    EmitBinaryOp(code, kAdd, NewOpAddr8(core.reg.fsr), offset, NewOpW());
    EmitReg(code, core.in.movf_w, kPseudo2);
    if (bank.Value > 1) EmitBit(code, core.in.bsf, core.reg.irp_bit);
    EmitReg(code, core.in.movwf, core.reg.indf);
    if (bank.Value > 1) EmitBit(code, core.in.bcf, core.reg.irp_bit);
  }
  EmitValueRecord(code);
}

}  // namespace jx::builtins
