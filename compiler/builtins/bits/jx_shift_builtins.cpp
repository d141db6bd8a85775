// shift_left, shift_right, rotate_left and rotate_right: a run of bytes in memory shifted or
// rotated by one bit through the carry.
#include "compiler/builtins/bits/jx_bit_builtins.h"

#include "compiler/builtins/services/jx_handler_support.h"
#include "compiler/frontend/source/jx_diagnostics.h"

namespace jx::builtins {

using namespace jx::ir;

namespace {

bool IsPointer(const OPERAND& p) { return p.Kind == kOpVar || p.Kind == kOpDyn; }

// The byte K of the array P (an &Var operand).
OPERAND ArrayByte(const OPERAND& p, uint32_t k) {
  OPERAND byte = p;
  byte.Kind = kOpVar;
  byte.VType = kTypeByte;
  byte.BitNo = 0;
  byte.Offset = static_cast<uint16_t>(p.Offset + k);
  return byte;
}

// The run's address and its byte count; error 95 for any other form.
void CheckRun(const OPERAND& p, const OPERAND& n) {
  if (!(p.Kind == kOpVarAddress || IsPointer(p)) || !IsConstant(n) || n.Value == 0 ||
      n.Value > 0xFFFF)
    throw jx::fe::Ecerror(kErrBadParameters, "");
}

class RunCode {
 public:
  RunCode(BuiltinLibrary& lib, EXPR_RECORD& code)
      : lib_(lib), code_(code), in_(lib.Core().in), reg_(lib.Core().reg) {}

  // The pointer register = the address P (a pointer variable, or the array's address).
  void LoadPointer(const OPERAND& p) {
    code_.IndirectIndex = 0;
    OPERAND source = p;
    source.VType = kTypeBytePointer;
    EmitMove(code_, NewOpAddrTyped(reg_.fsr, kTypeBytePointer), source);
  }
  // The pointer register one byte on / back, the carry left alone.
  void StepUp() {
    if (lib_.Core().pic18) EmitReg(code_, in_.movf_f, reg_.preinc);
    else EmitReg(code_, in_.incf_f, reg_.fsr);
  }
  void StepDown() {
    if (lib_.Core().pic18) EmitReg(code_, in_.movf_f, reg_.postdec);
    else EmitReg(code_, in_.decf_f, reg_.fsr);
  }
  // The pointer register N bytes on (the carry is changed on the 16-bit core).
  void Advance(uint32_t n) {
    if (n <= 3) {
      for (uint32_t k = 0; k < n; ++k) StepUp();
      return;
    }
    EmitLiteral(code_, in_.movlw, n);
    EmitReg(code_, in_.addwf_f, reg_.fsr);
    if (lib_.Core().pic18) {
      EmitBit(code_, in_.btfsc, reg_.carry_bit);
      EmitReg(code_, in_.incf_f, static_cast<uint16_t>(reg_.fsr + 1));
    }
  }
  void Carry(bool set) { EmitBit(code_, set ? in_.bsf : in_.bcf, reg_.carry_bit); }
  void Goto(uint16_t label) { EmitInstr(code_, in_.goto_label, kOpLab, label, 0); }
  void OnIndirect(uint8_t instr) { EmitReg(code_, instr, reg_.indf); }
  void OnByte(uint8_t instr, const OPERAND& byte) { EmitInstrOp(code_, instr, byte); }

 private:
  BuiltinLibrary& lib_;
  EXPR_RECORD& code_;
  const CoreInstructions& in_;
  const CoreRegisterSet& reg_;
};

}  // namespace

void BuiltinShift(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                  uint16_t param) {
  const bool left = param != 0;
  const uint16_t join = lib.NewLabel();
  const OPERAND p = args[0];
  const OPERAND n = args[1];
  CheckRun(p, n);
  if (code.Count == 0) throw jx::fe::Ecerror(kErrBadParameters, "No bit to shift in");
  const CODE_RECORD shifted_in = code.Last();
  const bool condition = !IsPlain(shifted_in);
  if (!condition && shifted_in.Dest.Kind != kOpConst)
    throw jx::fe::Ecerror(kErrBadParameters, "No bit to shift in");
  const LibraryCore& core = lib.Core();
  const uint32_t count = n.Value;
  RunCode run(lib, code);
  if (condition) {
    run.Carry(false);
    code.Last().Label = static_cast<uint16_t>(shifted_in.Src1.Value);
    run.Goto(join);
    run.Carry(true);
    code.Last().Label = static_cast<uint16_t>(shifted_in.Src2.Value);
  }
  const uint16_t first = static_cast<uint16_t>(code.Count + 1);
  if (IsPointer(p)) {
    run.LoadPointer(p);
    if (!left) {
      if (condition) {
        for (uint32_t k = 1; k < count; ++k) run.StepUp();
      } else {
        run.Advance(count - 1);
      }
    }
  }
  if (!condition) run.Carry(shifted_in.Dest.Value != 0);
  if (p.Kind == kOpVarAddress) {
    for (uint32_t k = 0; k < count; ++k)
      run.OnByte(left ? core.in.rlcf_f : core.in.rrcf_f, ArrayByte(p, left ? k : count - 1 - k));
  } else if (core.pic18) {
    if (left) {
      run.OnIndirect(core.in.rlcf_f);
      for (uint32_t k = 1; k < count; ++k) EmitReg(code, core.in.rlcf_f, core.reg.preinc);
    } else {
      for (uint32_t k = 0; k < count; ++k) EmitReg(code, core.in.rrcf_f, core.reg.postdec);
    }
  } else {
    run.OnIndirect(left ? core.in.rlcf_f : core.in.rrcf_f);
    for (uint32_t k = 1; k < count; ++k) {
      if (left) run.StepUp();
      else run.StepDown();
      run.OnIndirect(left ? core.in.rlcf_f : core.in.rrcf_f);
    }
  }
  code[first].Label = join;
  NewCodeRecord(code);
  code.Last().Dest = BitOperand(core.reg.carry_bit);
}

namespace {

// An array at a known address: every byte named directly.
void GenRotateDirect(BuiltinLibrary& lib, EXPR_RECORD& code, const OPERAND& p, uint32_t n,
                     bool left) {
  const CoreInstructions& in = lib.Core().in;
  if (n == 1 && in.rlncf_f != kNoInstr) {
    EmitInstrOp(code, left ? in.rlncf_f : in.rrncf_f, ArrayByte(p, 0));
    return;
  }
  // The carry takes the bit that comes round first.
  EmitInstrOp(code, left ? in.rlcf_w : in.rrcf_w, ArrayByte(p, left ? n - 1 : 0));
  for (uint32_t k = 0; k < n; ++k)
    EmitInstrOp(code, left ? in.rlcf_f : in.rrcf_f, ArrayByte(p, left ? k : n - 1 - k));
}

// A few bytes behind a pointer.
void GenRotateIndirect(BuiltinLibrary& lib, EXPR_RECORD& code, const OPERAND& p, uint32_t n,
                       bool left) {
  const LibraryCore& core = lib.Core();
  RunCode run(lib, code);
  run.LoadPointer(p);
  if (core.pic18 && n == 1) {
    run.OnIndirect(left ? core.in.rlncf_f : core.in.rrncf_f);
    return;
  }
  if (left) {
    for (uint32_t k = 1; k < n; ++k) run.StepUp();
    run.OnIndirect(core.in.rlcf_w);
    for (uint32_t k = 1; k < n; ++k) run.StepDown();
    run.OnIndirect(core.in.rlcf_f);
    for (uint32_t k = 1; k < n; ++k) {
      if (core.pic18) {
        EmitReg(code, core.in.rlcf_f, core.reg.preinc);
      } else {
        run.StepUp();
        run.OnIndirect(core.in.rlcf_f);
      }
    }
    return;
  }
  run.OnIndirect(core.in.rrcf_w);
  for (uint32_t k = 1; k < n; ++k) run.StepUp();
  if (core.pic18) {
    for (uint32_t k = 0; k < n; ++k) EmitReg(code, core.in.rrcf_f, core.reg.postdec);
    return;
  }
  run.OnIndirect(core.in.rrcf_f);
  for (uint32_t k = 1; k < n; ++k) {
    run.StepDown();
    run.OnIndirect(core.in.rrcf_f);
  }
}

// Many bytes on the 16-bit core: a loop over the run with a one- or two-byte counter.
void GenRotateLoop(BuiltinLibrary& lib, EXPR_RECORD& code, const OPERAND& p, uint32_t n,
                   bool left) {
  const LibraryCore& core = lib.Core();
  RunCode run(lib, code);
  lib.Model().UseLargeScratch();
  const uint16_t loop = lib.NewLabel();
  const OPERAND fsr = NewOpAddrTyped(core.reg.fsr, kTypeBytePointer);
  run.LoadPointer(p);
  if (!left) {
    EmitReg(code, core.in.movf_w, core.reg.indf);
    EmitReg(code, core.in.movwf, kPseudo4);
  }
  EmitBinaryOp(code, kAdd, fsr, fsr, NewOpConstTyped(n - 1, kTypeWord));
  if (left) {
    EmitReg(code, core.in.rlcf_w, core.reg.indf);
    run.LoadPointer(p);
  } else {
    EmitReg(code, core.in.rrcf_w, kPseudo4);
  }
  // Counter: a run of 256 starts the low byte at 0; more than 256 count the rest in a second
  // byte, so that the two loops together turn exactly N times.
  const uint32_t low = n & 0xFF;
  const uint32_t high = (n >> 8) + (low != 0 ? 1 : 0);
  EmitMove(code, NewOpAddr8(kPseudo1), NewOpConst8(low));
  if (n > 256) EmitMove(code, NewOpAddr8(kPseudo2), NewOpConst8(high));
  EmitReg(code, left ? core.in.rlcf_f : core.in.rrcf_f, left ? core.reg.postinc : core.reg.postdec);
  code.Last().Label = loop;
  EmitReg(code, core.in.decfsz_f, kPseudo1);
  run.Goto(loop);
  if (n > 256) {
    EmitReg(code, core.in.decfsz_f, kPseudo2);
    run.Goto(loop);
  }
}

}  // namespace

void BuiltinRotate(BuiltinLibrary& lib, EXPR_RECORD& code, const BuiltinArgs& args,
                   uint16_t param) {
  const bool left = param != 0;
  const OPERAND p = args[0];
  const OPERAND n = args[1];
  CheckRun(p, n);
  const uint32_t count = n.Value;
  if (!lib.Core().pic18) {
    if (IsPointer(p)) GenRotateIndirect(lib, code, p, count, left);
    else GenRotateDirect(lib, code, p, count, left);
    return;
  }
  if (IsPointer(p)) {
    if (count <= 3) GenRotateIndirect(lib, code, p, count, left);
    else GenRotateLoop(lib, code, p, count, left);
  } else if (count <= 9) {
    GenRotateDirect(lib, code, p, count, left);
  } else {
    GenRotateLoop(lib, code, p, count, left);
  }
}

}  // namespace jx::builtins
