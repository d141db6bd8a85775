#include "compiler/builtins/memory/jx_memory14.h"

#include "compiler/builtins/memory/jx_copy_loop.h"
#include "compiler/builtins/memory/jx_memory_registers.h"
#include "compiler/builtins/memory/jx_pointer_load.h"
#include "compiler/builtins/memory/jx_table_read.h"
#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/ir/jx_ir_scratch.h"
#include "compiler/codegen/ir/jx_ir_types.h"
#include "compiler/cores/core14/jx_core14_ids.h"

namespace jx::builtins {

using namespace jx::ir;
namespace op14 = jx::core14::op;

namespace {

constexpr uint16_t kIndirect16 = 0xFEF;  // INDF0 of the 16-bit core
constexpr uint8_t kZero = 2;             // STATUS bit

struct Core {
  const MemoryServices& services;
  IrEnv& env;
  EXPR_RECORD& list;

  OPERAND Fsr() const { return NewOpAddrTyped(env.regs.PointerLow, kTypeBytePointer); }
  OPERAND FsrByte() const { return NewOpAddr8(env.regs.PointerLow); }
  OPERAND Indf() const { return NewOpAddr8(env.regs.Indirect); }
  OPERAND StatusReg() const { return NewOpAddr8(env.regs.Status); }
  bool IsIndf(const OPERAND& o) const { return IsRegister(o, env.regs.Indirect); }
  uint16_t PointerType() const { return env.types.PointerBytes() == 2 ? kTypeWord : kTypeByte; }
  uint16_t NewLabel() { return env.labels.NewLabel(); }

  void Instr(uint8_t id, const OPERAND& operand) { EmitInstrOp(list, id, operand); }
  void BitInstr(uint8_t id, const OPERAND& reg, uint8_t bit) { EmitBitInstr(list, id, reg, bit); }
  void Label(uint16_t label) {
    NewCodeRecord(list);
    list.Last().Label = label;
  }
  // A scratch run of the list's function; STATUS gets the shortage.
  OPERAND Temp(uint16_t type, Status& status) {
    const uint8_t t = AllocTemp(list, env.types, type, status);
    return NewOpDynTyped(t, type);
  }
  void Free(const OPERAND& temp) {
    if (temp.Kind == kOpDyn) FreeTemp(list, env.types, static_cast<uint8_t>(temp.Value), temp.VType);
  }
};

// The counter of a loop: one byte (pseudo register 0x1002), or a scratch word for a count that
// needs 16 bits. It runs the body once, then DECFSZ steps it down.
struct Counter {
  CountForm form = CountForm::kNone;
  OPERAND value;
};

Counter MakeCounter(Core& c, const OPERAND& count, Status& status) {
  Counter counter;
  counter.form = CountFormOf(count, static_cast<uint8_t>(TypeSize(c.env.types, count.VType)));
  if (counter.form == CountForm::kWord)
    counter.value = c.Temp(kTypeWord, status);
  else
    counter.value = NewOpAddr8(kCountLow);
  return counter;
}

// A count held in W goes into the counter before W is needed for anything else.
OPERAND TakeCount(Core& c, const Counter& counter, const OPERAND& count) {
  if (count.Kind != kOpW || counter.form == CountForm::kNone) return count;
  OPERAND in_w = count;
  in_w.VType = counter.value.VType;
  EmitMove(c.list, counter.value, in_w);
  return counter.value;
}

void StoreCount(Core& c, const Counter& counter, const OPERAND& count, uint16_t end) {
  const OPERAND low = ByteOf(counter.value, 0);
  if (counter.form == CountForm::kNone) return;
  if (count.Kind == kOpConst) {
    if (counter.form == CountForm::kWord) {
      const uint32_t n = count.Value;
      const uint32_t lo = n & 0xFF;
      const uint32_t hi = ((n >> 8) + (lo != 0 ? 1 : 0)) & 0xFF;
      EmitMove(c.list, counter.value, NewOpConst16(hi << 8 | lo));
    } else {
      EmitMove(c.list, low, NewOpConst8(count.Value & 0xFF));
      if (count.Value == 0) EmitGoto(c.list, end);
    }
    return;
  }
  if (counter.form == CountForm::kByte) {
    // MOVF sets Z: a count of 0 jumps past the loop.
    if (!IsRegister(count, kCountLow)) EmitMove(c.list, low, count);
    c.Instr(op14::MOVF_F, low);
    c.BitInstr(op14::BTFSC, c.StatusReg(), kZero);
    EmitGoto(c.list, end);
    return;
  }
  const OPERAND high = ByteOf(counter.value, 1);
  if (!(count.Kind == counter.value.Kind && count.Value == counter.value.Value))
    EmitMove(c.list, counter.value, count);
  c.Instr(op14::MOVF_W, low);
  c.Instr(op14::IORWF_W, high);
  c.BitInstr(op14::BTFSC, c.StatusReg(), kZero);
  EmitGoto(c.list, end);
  // A low byte of 0 already stands for one run of 256.
  c.Instr(op14::MOVF_F, low);
  c.BitInstr(op14::BTFSS, c.StatusReg(), kZero);
  c.Instr(op14::INCF_F, high);
}

void CloseLoop(Core& c, const Counter& counter, uint16_t loop) {
  if (counter.form == CountForm::kNone) return;
  c.Instr(op14::DECFSZ_F, ByteOf(counter.value, 0));
  EmitGoto(c.list, loop);
  if (counter.form == CountForm::kWord) {
    c.Instr(op14::DECFSZ_F, ByteOf(counter.value, 1));
    EmitGoto(c.list, loop);
  }
}

// An operand that is itself an address (not a pointer to follow): &Var or a fixed address.
bool IsFixedAddress(const OPERAND& o) { return o.Kind == kOpVarAddress || o.Kind == kOpConst; }

// Byte K of the object at a fixed address.
OPERAND FixedByte(const OPERAND& address, uint32_t k) {
  OPERAND byte = address;
  if (byte.Kind == kOpConst) {
    byte.Kind = kOpAddr;
    byte.Value = address.Value + k;
    byte.Offset = 0;
  } else {
    byte.Kind = kOpVar;
    byte.Offset = static_cast<uint16_t>(address.Offset + k);
  }
  byte.VType = kTypeByte;
  byte.BitNo = 0;
  return byte;
}

// FSR := ADDRESS (an INDF operand means FSR holds it already).
void LoadFsr(Core& c, const OPERAND& address) {
  if (c.IsIndf(address)) return;
  EmitMove(c.list, c.Fsr(), AsPointer(address));
}

}  // namespace

bool HasSingleIndirectPointer(const MemoryServices& services) {
  return services.env != nullptr && services.env->regs.Indirect != kIndirect16;
}

void GenMemcpy14(const MemoryServices& services, EXPR_RECORD& list, const OPERAND& destination,
                 const OPERAND& source, const OPERAND& count, Status& status) {
  Core c{services, *services.env, list};
  const bool d_fixed = IsFixedAddress(destination), s_fixed = IsFixedAddress(source);
  list.IndirectIndex = 0;
  // A short constant count is unrolled: up to 8 bytes between fixed addresses, up to 5 when
  // one side is a pointer (FSR is loaded once and stepped).
  if (count.Kind == kOpConst && (d_fixed || s_fixed) &&
      count.Value <= ((d_fixed && s_fixed) ? 8u : 5u)) {
    const uint32_t n = count.Value;
    if (d_fixed && s_fixed) {
      for (uint32_t k = 0; k < n; ++k) EmitMove(list, FixedByte(destination, k), FixedByte(source, k));
    } else {
      LoadFsr(c, d_fixed ? source : destination);
      for (uint32_t k = 0; k < n; ++k) {
        if (k > 0) EmitUnaryOp(list, kInc, c.FsrByte());
        if (d_fixed)
          EmitMove(list, FixedByte(destination, k), c.Indf());
        else
          EmitMove(list, c.Indf(), FixedByte(source, k));
      }
    }
    PushWResult(list, kTypeByte);
    return;
  }
  // The loop keeps both addresses in scratch and loads FSR with each in turn.
  const uint16_t pointer_type = c.PointerType();
  const bool wide = pointer_type == kTypeWord;
  Counter counter = MakeCounter(c, count, status);
  if (!status.ok()) return;
  const OPERAND counted = TakeCount(c, counter, count);
  const OPERAND dp = wide ? c.Temp(kTypeWord, status) : NewOpAddrTyped(kPseudo3, kTypeByte);
  const OPERAND sp = wide ? c.Temp(kTypeWord, status) : NewOpAddrTyped(kPseudo4, kTypeByte);
  if (!status.ok()) return;
  auto load = [&](const OPERAND& into, const OPERAND& address) {
    OPERAND from = c.IsIndf(address) ? c.Fsr() : AsPointer(address);
    EmitMove(list, into, from);
  };
  // An address in W or in FSR is taken first.
  const bool source_first = source.Kind == kOpW || c.IsIndf(source);
  if (source_first) load(sp, source);
  load(dp, destination);
  if (!source_first) load(sp, source);
  const uint16_t loop = c.NewLabel(), end = c.NewLabel();
  StoreCount(c, counter, counted, end);
  EmitMove(list, c.Fsr(), sp);
  list.Last().Label = loop;
  EmitMove(list, NewOpAddr8(kPseudo1), c.Indf());
  EmitMove(list, c.Fsr(), dp);
  EmitMove(list, c.Indf(), NewOpAddr8(kPseudo1));
  EmitUnaryOp(list, kInc, dp);
  EmitUnaryOp(list, kInc, sp);
  CloseLoop(c, counter, loop);
  c.Label(end);
  PushWResult(list, kTypeByte);
  c.Free(sp);
  c.Free(dp);
  if (counter.form == CountForm::kWord) c.Free(counter.value);
}

void GenMemcpyFromConst14(const MemoryServices& services, EXPR_RECORD& list,
                          const OPERAND& destination, const OPERAND& source,
                          const OPERAND& count, Status& status) {
  Core c{services, *services.env, list};
  StartIndex start;
  if (!FindStartIndex(list, source, start)) {
    status.Set(kErrInternal, "MEMCPY");
    return;
  }
  const uint32_t table = source.Value;
  list.IndirectIndex = 0;
  const bool pointer = destination.Kind == kOpVar || destination.Kind == kOpDyn ||
                       destination.Kind == kOpW || c.IsIndf(destination);
  // A short copy from a known index stores the table's bytes as constants.
  if (count.Kind == kOpConst && start.known && count.Value <= (pointer ? 5u : 6u)) {
    auto value = [&](uint32_t i) {
      return NewOpConst8(services.const_table_value(table, static_cast<uint16_t>(start.value + i)) & 0xFF);
    };
    if (pointer) {
      LoadFsr(c, destination);
      for (uint32_t i = 0; i < count.Value; ++i) {
        if (i > 0) EmitUnaryOp(list, kInc, c.FsrByte());
        EmitMove(list, c.Indf(), value(i));
      }
    } else {
      for (uint32_t i = 0; i < count.Value; ++i) EmitMove(list, FixedByte(destination, i), value(i));
    }
    PushWResult(list, kTypeByte);
    return;
  }
  const bool long_table = services.const_table_length(table) > 256;
  const uint16_t index_type = long_table ? kTypeWord : kTypeByte;
  Counter counter = MakeCounter(c, count, status);
  const OPERAND index = c.Temp(index_type, status);
  if (!status.ok()) return;
  const OPERAND counted = TakeCount(c, counter, count);
  // An index in W is taken before FSR is loaded.
  EmitMove(list, index, start.known ? NewOpConstTyped(start.value, index_type) : start.operand);
  LoadFsr(c, destination);
  const uint16_t loop = c.NewLabel(), end = c.NewLabel();
  StoreCount(c, counter, counted, end);
  const uint16_t first = list.Count + 1;
  if (long_table) EmitMove(list, NewOpAddr8(kPseudo4), ByteOf(index, 1));
  EmitMove(list, NewOpW(), ByteOf(index, 0));
  list[first].Label = loop;
  services.emit_const_table_call(list, table);
  EmitMove(list, c.Indf(), NewOpW());
  EmitUnaryOp(list, kInc, index);
  EmitUnaryOp(list, kInc, c.FsrByte());
  CloseLoop(c, counter, loop);
  c.Label(end);
  PushWResult(list, kTypeByte);
  c.Free(index);
  if (counter.form == CountForm::kWord) c.Free(counter.value);
}

void GenMemset14(const MemoryServices& services, EXPR_RECORD& list, const OPERAND& destination,
                 const OPERAND& value, const OPERAND& count, Status& status) {
  Core c{services, *services.env, list};
  list.IndirectIndex = 0;
  OPERAND fill = value;
  fill.VType = kTypeByte;
  // A value in W would not live through the loads of FSR and the counter: it waits in 0x1001.
  if (fill.Kind == kOpW) {
    EmitMove(list, NewOpAddr8(kPseudo1), fill);
    fill = NewOpAddr8(kPseudo1);
  }
  Counter counter = MakeCounter(c, count, status);
  if (!status.ok()) return;
  const OPERAND counted = TakeCount(c, counter, count);
  LoadFsr(c, destination);
  const uint16_t loop = c.NewLabel(), end = c.NewLabel();
  StoreCount(c, counter, counted, end);
  EmitMove(list, c.Indf(), fill);
  list.Last().Label = loop;
  EmitUnaryOp(list, kInc, c.FsrByte());
  CloseLoop(c, counter, loop);
  c.Label(end);
  PushWResult(list, kTypeByte);
  if (counter.form == CountForm::kWord) c.Free(counter.value);
}

void GenStrcpy14(const MemoryServices& services, EXPR_RECORD& list, const OPERAND& destination,
                 const OPERAND& source, Status& status) {
  Core c{services, *services.env, list};
  const OPERAND d = ArrayAddress(c.env.types, destination);
  list.IndirectIndex = 0;
  const uint16_t loop = c.NewLabel(), end = c.NewLabel();
  if (source.Kind != kOpStr) {
    if (source.Kind == kOpConst) {
      status.Set(kErrNotLValue);
      return;
    }
    // Both addresses in scratch; each byte passes through a third one. The 0 is copied.
    const uint16_t pointer_type = c.PointerType();
    const OPERAND a = c.Temp(pointer_type, status);
    const OPERAND b = c.Temp(pointer_type, status);
    const OPERAND byte = c.Temp(kTypeByte, status);
    if (!status.ok()) return;
    const bool source_first = source.Kind == kOpW || c.IsIndf(source);
    auto load = [&](const OPERAND& into, const OPERAND& address) {
      EmitMove(list, into, c.IsIndf(address) ? c.Fsr() : AsPointer(address));
    };
    if (source_first) load(b, source);
    load(a, d);
    if (!source_first) load(b, source);
    EmitMove(list, c.Fsr(), b);
    list.Last().Label = loop;
    EmitMove(list, byte, c.Indf());
    EmitMove(list, c.Fsr(), a);
    EmitMove(list, c.Indf(), byte);
    c.Instr(op14::MOVF_F, c.Indf());
    c.BitInstr(op14::BTFSC, c.StatusReg(), kZero);
    EmitGoto(list, end);
    EmitUnaryOp(list, kInc, a);
    EmitUnaryOp(list, kInc, b);
    EmitGoto(list, loop);
    c.Label(end);
    PushWResult(list, kTypeByte);
    c.Free(byte);
    c.Free(b);
    c.Free(a);
    return;
  }
  // From a string constant: its table is called for each byte, up to and with the 0.
  StartIndex start;
  if (!FindStartIndex(list, source, start)) {
    status.Set(kErrInternal, "STRCPY");
    return;
  }
  const uint32_t table = source.Value;
  const bool long_table = services.const_table_length(table) > 256;
  const uint16_t index_type = long_table ? kTypeWord : kTypeByte;
  const OPERAND offset = c.Temp(index_type, status);
  const OPERAND at = c.Temp(kTypeByte, status);
  const OPERAND base = c.Temp(c.PointerType(), status);
  if (!status.ok()) return;
  // An index in W is taken first; FSR is loaded again for each byte.
  EmitMove(list, offset, start.known ? NewOpConstTyped(start.value, index_type) : start.operand);
  EmitMove(list, base, c.IsIndf(d) ? c.Fsr() : AsPointer(d));
  EmitMove(list, at, NewOpConst8(0));
  EmitMove(list, c.Fsr(), base);
  list.Last().Label = loop;
  EmitBinaryOp(list, kAdd, c.FsrByte(), at, c.FsrByte());
  if (long_table) EmitMove(list, NewOpAddr8(kPseudo4), ByteOf(offset, 1));
  EmitMove(list, NewOpW(), ByteOf(offset, 0));
  services.emit_const_table_call(list, table);
  EmitMove(list, c.Indf(), NewOpW());
  EmitInstr(list, op14::IORLW, kOpConst, 0, 0);
  c.BitInstr(op14::BTFSC, c.StatusReg(), kZero);
  EmitGoto(list, end);
  EmitUnaryOp(list, kInc, offset);
  EmitUnaryOp(list, kInc, at);
  EmitGoto(list, loop);
  c.Label(end);
  PushWResult(list, kTypeByte);
  c.Free(base);
  c.Free(at);
  c.Free(offset);
}

}  // namespace jx::builtins
