/*
 * Turns call, return and interrupt-hold records into machine instructions, leaving the jump to the
 * callee itself to the core's own class. For a call, the callee is found first; an inline function
 * is then expanded in place and an assembly routine is called without arguments. Otherwise
 * interrupts are masked if a handler shares the routine, the arguments are stored into the
 * callee's parameters, control is passed and the mask is released. Whether to mask is decided from
 * the call graph, whose search results are cached in the generator. An open hold covers the calls
 * inside it, so these do no masking of their own.
 */
#include "compiler/codegen/calls/jx_calls_base.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compiler/codegen/ir/jx_ir_hold.h"
#include "compiler/codegen/ir/jx_ir_shorten.h"
#include "compiler/codegen/ir/jx_ir_types.h"

namespace jx::codegen {

using namespace ir;

namespace {

constexpr uint16_t kNoLabel = 0xFFFF;

// Bytes of the integer types 8..14 (byte, word, double word and float).
uint16_t TypeByteSize(uint16_t type) { return type <= 9 ? 1 : (type <= 11 ? 2 : 4); }

// How an argument is stored into parameter P: its type, and the bytes of a structure passed by
// value (1 otherwise).
struct ArgumentStore {
  uint16_t type;
  uint32_t block = 1;
};

// Up to 7 bits are stored as a byte and 8 to 32 bits as the parameter's own storage type. A 41-bit
// structure becomes a block of (41 + 7) / 8 = 6 bytes, while an array of any size from 8 bits up
// keeps its storage type.
ArgumentStore StoreOf(const CallHost::Parameter& p) {
  ArgumentStore a{p.storage_type};
  if (p.bits < 8) {
    a.type = kTypeByte;
  } else if (p.bits > 32 && !p.is_array) {
    a.block = (p.bits + 7) / 8;  // a structure passed by value
    a.type = kTypeByte;
  }
  return a;
}

}  // namespace

// A Src2 value from 0x8000 up marks a call through a pointer, with the pointer type in the low 15
// bits. The first function of that type then supplies the parameters, and the others are noted so
// that the arguments can be copied to them. For a direct call Src2 holds the number just before
// the callee's first parameter, so a value of 12 means that the parameters start at 13.
CallGeneratorBase::Callee CallGeneratorBase::FindCallee(const CODE_RECORD& record) {
  Callee c;
  uint32_t before = 0;
  if (record.Src2.Value >= 0x8000) {
    c.function = procs_.FunctionIndex(static_cast<uint16_t>(record.Src2.Offset));
    const std::vector<uint32_t> targets =
        host_.FunctionsForPointer(static_cast<uint16_t>(record.Src2.Value & 0x7FFF));
    before = targets.empty() ? 0 : targets.front();
    for (size_t k = 1; k < targets.size(); ++k) c.other_first_params.push_back(targets[k] + 1);
    c.through_pointer = true;
  } else {
    c.function = procs_.FunctionIndex(static_cast<uint16_t>(record.Dest.Value));
    before = record.Src2.Value;
  }
  // Index 0 is no function; stopping here keeps the later lookups in the function table within
  // range.
  if (c.function == 0 || c.function > procs_.Count())
    throw IrError(kErrInternal, "GENOP SCR=call " + std::to_string(record.Dest.Value));
  c.first_param = before + 1;
  c.param_count = host_.ParameterCount(before);
  return c;
}

// The argument is the Dest of the record at INDEX. The store is sized by the parameter, but the
// choice between a plain and a sign-extending move follows the type of the argument.
void CallGeneratorBase::PassArgument(BackendBase& backend, uint16_t function,
                                     uint32_t parameter, uint32_t index) {
  const CallHost::Parameter p = host_.DescribeParameter(parameter);
  EmitterBase& e = backend.Emitter();
  const auto [type, block] = StoreOf(p);
  OPERAND dest = NewOpAddrTyped(p.location, type);
  const uint16_t size = block > 1 ? static_cast<uint16_t>(block) : backend.SizeOf(type);
  dest.Offset = e.AddCodeRef(p.location, static_cast<uint8_t>(size), static_cast<uint16_t>(parameter), 4);
  OPERAND source = backend.CurrentCode()[index].Dest;
  source = backend.ResolveOperand(function, source, backend.CurrentCode()[index].Line);
  uint8_t op_code = kMove;
  if (IsSignedType(source.VType)) {
    op_code = kMoveSe;
    // A constant is widened to a signed double word, so that its upper bytes are there when the
    // parameter is wider than the constant's own type.
    if (source.Kind == kOpConst) source.VType = kTypeSDWord;
  }
  backend.GenMoveValue(op_code, dest, source, block > 1 ? NewOpConstTyped(block, kTypeByte) : NewOpNone());
}

// A function that calls another of its pointer type cannot share that one's frame, so the
// functions a pointer call may reach need not keep their parameters at one place: the argument
// passed to PARAMETER of the first is copied to the same parameter of every other one whose
// place differs.
void CallGeneratorBase::CopyArgument(BackendBase& backend, const Callee& callee, uint32_t parameter) {
  // Position within the parameter list, which is the same for each function of the pointer type.
  const uint32_t k = parameter - callee.first_param;
  const CallHost::Parameter from = host_.DescribeParameter(parameter);
  if (from.refi) return;
  EmitterBase& e = backend.Emitter();
  // Places already filled. If the functions keep the parameter at 0x40, 0x50, 0x50 and 0x40, only
  // one copy is made, to 0x50.
  std::vector<uint16_t> written{from.location};
  for (uint32_t first : callee.other_first_params) {
    const uint32_t other = first + k;
    const CallHost::Parameter to = host_.DescribeParameter(other);
    if (std::find(written.begin(), written.end(), to.location) != written.end()) continue;
    written.push_back(to.location);
    const auto [type, block] = StoreOf(from);
    const uint16_t size = block > 1 ? static_cast<uint16_t>(block) : backend.SizeOf(type);
    OPERAND dest = NewOpAddrTyped(to.location, type);
    dest.Offset = e.AddCodeRef(to.location, static_cast<uint8_t>(size), static_cast<uint16_t>(other), 4);
    // The copy reads the first function's parameter and not the argument again, so PassArgument
    // must have stored it before.
    OPERAND source = NewOpAddrTyped(from.location, type);
    source.Offset = e.AddCodeRef(from.location, static_cast<uint8_t>(size), static_cast<uint16_t>(parameter), 4);
    backend.GenMoveValue(kMove, dest, source, block > 1 ? NewOpConstTyped(block, kTypeByte) : NewOpNone());
  }
}

// Returns false when nothing is left to call, because setting the interrupt flag has already done
// the work; TARGET is then not filled in. A handler without a usable slot is called like an
// ordinary function.
bool CallGeneratorBase::CalleeTarget(BackendBase& backend, uint16_t callee, OPERAND& target) {
  EmitterBase& e = backend.Emitter();
  const PROC_RECORD& f = procs_.Proc(callee);
  if (f.Class == kClassRoot) {
    const int slot = host_.InterruptSlotOf(callee);
    if (slot != 0 && slot != kNoInterruptSlot) {
      // Calling an interrupt function requests its interrupt.
      e.EmitInstruction(backend.Core().ids.BSF, host_.InterruptFlagBit(slot));
      return false;
    }
  }
  target = NewOpLabel(f.EntryLabel);
  target.Offset = e.AddCodeRef(f.EntryLabel, 1, callee, 8);
  return true;
}

// Works through a stack of functions and returns one flag per function number, with entry 0
// unused. The roots count as reached. Marking a function before its callees are pushed lets call
// cycles end, and numbers outside the table are skipped.
std::vector<uint8_t> FunctionsReachedFrom(const ProcTable& procs, std::vector<uint16_t> roots) {
  std::vector<uint8_t> reached(static_cast<size_t>(procs.Count()) + 1, 0);
  while (!roots.empty()) {
    const uint16_t g = roots.back();
    roots.pop_back();
    if (g == 0 || g > procs.Count() || reached[g]) continue;
    reached[g] = 1;
    for (uint16_t e = procs.Proc(g).CallList; e != 0; e = procs.Edge(e).Next) roots.push_back(procs.Edge(e).Proc);
  }
  return reached;
}

// The set is computed at the first question and kept, so the call graph and the list of handlers
// must be final by then.
bool CallGeneratorBase::HighPriorityReaches(uint16_t f) {
  if (!high_reach_known_) {
    high_reach_known_ = true;
    high_reach_ = FunctionsReachedFrom(procs_, host_.HighPriorityHandlers());
  }
  return f < high_reach_.size() && high_reach_[f] != 0;
}

// Tells whether F or something it calls, directly or not, is shared with interrupt code of the
// level asked for. Each level has its own table: 0 is not yet entered, 1 is entered without such a
// find, 2 is found to reach a shared function. Later questions reuse these entries.
bool CallGeneratorBase::ReachesShared(uint16_t f, bool high) {
  std::vector<uint8_t>& known = reaches_shared_[high ? 1 : 0];
  if (known.size() != static_cast<size_t>(procs_.Count()) + 1) known.assign(static_cast<size_t>(procs_.Count()) + 1, 0);
  if (f == 0 || f > procs_.Count()) return false;
  // Depth first over the call edges; a function on the path counts as "no" until it is done
  // (a call cycle adds nothing).
  std::vector<std::pair<uint16_t, uint16_t>> path;  // function, next edge
  auto shared = [&](uint16_t g) {
    const PROC_RECORD& p = procs_.Proc(g);
    // A function with neither size nor calls cannot be disturbed and needs no protection.
    if (p.Total == 0 && p.CallList == 0) return false;
    return high ? HighPriorityReaches(g) : p.Visits[2] > 0;
  };
  auto enter = [&](uint16_t g) {
    if (known[g] != 0) return;
    if (shared(g)) {
      known[g] = 2;
      return;
    }
    known[g] = 1;
    path.push_back({g, procs_.Proc(g).CallList});
  };
  enter(f);
  while (!path.empty()) {
    auto& [g, e] = path.back();
    if (e == 0) {
      path.pop_back();
      continue;
    }
    const uint16_t callee = procs_.Edge(e).Proc;
    // The edge is advanced before enter() runs, because enter() may grow the path and so
    // invalidate the references g and e.
    e = procs_.Edge(e).Next;
    if (callee == 0 || callee > procs_.Count()) continue;
    enter(callee);
    if (known[callee] == 2) {
      // Every function on the path reaches it.
      for (const auto& step : path) known[step.first] = 2;
      path.clear();
    }
  }
  return known[f] == 2;
}

// Returns the address of the enable bit to clear around the call, or 0 for none, and lists in
// SHARED the routines that make it necessary. With THROUGH set, routines further down the call
// graph count as well as the callee itself. The high-priority level is checked first, since
// masking it is needed even when the caller is a low-priority handler.
uint16_t CallGeneratorBase::MaskBitFor(uint16_t caller, const CODE_RECORD& call,
                                       std::vector<uint16_t>& shared, bool through) {
  shared.clear();
  if (caller == 0 || caller > procs_.Count()) return 0;
  std::vector<uint16_t> reached;
  if (call.Src2.Value >= 0x8000) {
    reached = procs_.PointerTargets(static_cast<uint16_t>(call.Src2.Value & 0x7FFF));
  } else {
    reached.push_back(procs_.FunctionIndex(static_cast<uint16_t>(call.Dest.Value)));
  }
  const uint16_t gie = host_.GieBitAddress();
  // The high-priority handler interrupts everything it does not reach itself, a low-priority
  // handler too: a routine it calls as well runs with the high-priority enable bit clear.
  if (!HighPriorityReaches(caller)) {
    for (uint16_t f : reached) {
      if (f == 0 || f > procs_.Count()) continue;
      const PROC_RECORD& to = procs_.Proc(f);
      if (through ? ReachesShared(f, true) : HighPriorityReaches(f) && (to.Total != 0 || to.CallList != 0))
        shared.push_back(f);
    }
    // Bit 7 of the register that holds the enable bit, whichever bit the host names: a bit address
    // ending in 6 becomes the one ending in 7.
    if (!shared.empty()) return static_cast<uint16_t>(gie | 7);
  }
  const PROC_RECORD& from = procs_.Proc(caller);
  // From here on only callers that are reached from main and not from interrupt code are left to
  // protect.
  if (from.Visits[1] == 0 || from.Visits[2] != 0) return 0;
  if (!through) {
    shared = procs_.SharedWithInterrupt(caller, call);
  } else {
    for (uint16_t f : reached)
      if (ReachesShared(f, false)) shared.push_back(f);
  }
  return shared.empty() ? 0 : gie;
}

void CallGeneratorBase::ReportMasked(const std::vector<uint16_t>& shared) {
  if (host_.GeneratingGlobalHandler()) {
    // "Unprotected call in a #INT_GLOBAL": the translation ends with it and the placement
    // reports it once.
    throw IrError(119, "");
  }
  for (uint16_t callee : shared) {
    PROC_RECORD& target = procs_.Proc(callee);
    // The mark limits the message to one per routine, however many of its calls are masked.
    if (!target.BackEndMark) {
      host_.Report(145, host_.FunctionName(callee));
      target.BackEndMark = 1;
    }
  }
}

// Saves the enable bit in the last byte of the save area, clears it and returns its address; 0
// means that nothing was emitted. The caller must restore the bit after the call from the same
// position in that byte.
uint16_t CallGeneratorBase::ProtectCall(BackendBase& backend, uint16_t caller, const CODE_RECORD& call) {
  // Inside a held stretch the interrupts are off already.
  if (backend.InterruptsHeld()) return 0;
  std::vector<uint16_t> shared;
  const uint16_t bit = MaskBitFor(caller, call, shared);
  if (bit == 0) return 0;
  EmitterBase& e = backend.Emitter();
  const InstructionIds& ids = backend.Core().ids;
  const uint16_t t = host_.SaveAreaLast();
  // Main-level code keeps the enable bit's state in T alone. Handler code (a low-priority
  // handler masking the high-priority one) may have interrupted main between its CLRF and
  // its BSF: it changes only the bit of its own level, which it leaves set as it found it.
  if (procs_.Proc(caller).Visits[2] == 0) e.EmitInstruction(ids.CLRF, t);
  else e.EmitInstruction(ids.BCF, static_cast<uint16_t>(t * 8 + (bit & 7)));
  // Copies the bit before it is cleared. If it is 0, BTFSC skips the BSF and the saved bit stays
  // 0, so interrupts that were off before the call stay off after it.
  e.EmitInstruction(ids.BTFSC, bit);
  e.EmitInstruction(ids.BSF, static_cast<uint16_t>(t * 8 + (bit & 7)));
  e.EmitInstruction(ids.BCF, bit);
  ReportMasked(shared);
  return bit;
}

// Opens or releases a stretch with interrupts held, as Src1 says. The variable named by Src2 keeps
// the enable bit's old state and also identifies the stretch, so the release must name the same
// one.
void CallGeneratorBase::GenInterruptHold(BackendBase& backend, uint16_t function, uint32_t index) {
  const CodeArray code = backend.CurrentCode();
  const CODE_RECORD& r = code[index];
  const uint16_t byte = static_cast<uint16_t>(r.Src2.Value);
  EmitterBase& e = backend.Emitter();
  const InstructionIds& ids = backend.Core().ids;
  auto save_bit = [&](uint16_t enable_bit) {
    OPERAND saved = NewOpDynTyped(byte, kTypeByte);
    const OPERAND at = backend.ResolveOperand(function, saved, r.Line);
    return static_cast<uint16_t>(at.Value * 8 + (enable_bit & 7));
  };
  if (r.Src1.Value == kCGenRelease) {
    BackendBase::InterruptHold hold;
    if (!backend.CloseHold(byte, hold)) throw IrError(kErrInternal, "GENOP SCR=held stretch");
    // A stretch that masked nothing, for instance one nested in another, has nothing to restore.
    if (hold.enable_bit == 0) return;
    e.EmitInstruction(ids.BTFSC, save_bit(hold.enable_bit));
    e.EmitInstruction(ids.BSF, hold.enable_bit);
    return;
  }
  BackendBase::InterruptHold hold;
  hold.byte = byte;
  if (!backend.InterruptsHeld()) {
    std::vector<uint16_t> shared, all;
    if (r.Src1.Value == kCGenHoldAlways) {
      const uint16_t gie = host_.GieBitAddress();
      hold.enable_bit = host_.HighPriorityHandlers().empty() ? gie : static_cast<uint16_t>(gie | 7);
    } else {
      // The calls of the stretch up to its end decide, nested stretches included.
      for (uint32_t i = index + 1; i <= code.Count; ++i) {
        const CODE_RECORD& c = code[i];
        // Only the release with the same byte ends the search; those of nested stretches are
        // passed over.
        if (c.Op == kCGen && c.Src1.Value == kCGenRelease && c.Src2.Value == byte) break;
        if (c.Op != kFunction) continue;
        // Looks through the callees too, so a shared routine called further down also causes
        // masking.
        const uint16_t bit = MaskBitFor(function, c, shared, true);
        if (bit == 0) continue;
        // The high-priority enable bit masks every level.
        if (hold.enable_bit == 0 || (bit & 7) > (hold.enable_bit & 7)) hold.enable_bit = bit;
        all.insert(all.end(), shared.begin(), shared.end());
      }
    }
    if (hold.enable_bit != 0) {
      // The bit is saved at its own position and only that bit of the byte is written; as in
      // ProtectCall, the copy must be complete before the enable bit is cleared.
      const uint16_t saved = save_bit(hold.enable_bit);
      e.EmitInstruction(ids.BCF, saved);
      e.EmitInstruction(ids.BTFSC, hold.enable_bit);
      e.EmitInstruction(ids.BSF, saved);
      e.EmitInstruction(ids.BCF, hold.enable_bit);
      ReportMasked(all);
    }
  }
  // Opened even when no bit was cleared, because the release looks the stretch up by its byte.
  backend.OpenHold(hold);
}

// INDEX enters at the call record and leaves at the kEndFunc record that closes the arguments, or
// past the last record if there is none.
void CallGeneratorBase::GenFunctionCall(BackendBase& backend, uint16_t function, uint32_t& index) {
  const CodeArray code = backend.CurrentCode();
  const CODE_RECORD call = code[index];
  const Callee callee = FindCallee(call);
  ++index;
  const PROC_RECORD& f = procs_.Proc(callee.function);
  if (f.Class == kClassInline) {
    ExpandInline(backend, function, callee, index);
    return;
  }
  if (f.Class == kClassSeparateAsm) {
    OPERAND target = NewOpLabel(f.EntryLabel);
    target.Offset = backend.Emitter().AddCodeRef(f.EntryLabel, 1, callee.function, 8);
    GenAssemblyCall(backend, function, target);
    while (index <= code.Count && code[index].Op != kEndFunc) ++index;
    return;
  }
  // Masking comes before the first argument is stored: a handler that calls the same routine in
  // between would overwrite the parameters.
  const uint16_t masked = ProtectCall(backend, function, call);
  uint32_t parameter = callee.first_param;
  uint16_t passed = 0;
  while (index <= code.Count && code[index].Op != kEndFunc) {
    // More arguments than parameters would overwrite the variables that follow them.
    if (++passed > callee.param_count) throw IrError(kErrInternal, "GENOP SCR=arguments");
    PassArgument(backend, function, parameter, index);
    if (!callee.other_first_params.empty()) CopyArgument(backend, callee, parameter);
    ++parameter;
    ++index;
  }
  GenCallInstruction(backend, function, callee.function, callee.through_pointer);
  if (masked != 0) {
    // The same byte and bit position that ProtectCall wrote.
    const uint16_t saved = static_cast<uint16_t>(host_.SaveAreaLast() * 8 + (masked & 7));
    // Masked against the high-priority handler: its entry saves no scratch byte, so the
    // routine's result, which the next record reads from them, is read before it may come.
    if (masked != host_.GieBitAddress() && !host_.HighPriorityHandlers().empty()) {
      backend.ReleaseAfterResult(index, saved, masked);
      return;
    }
    EmitterBase& e = backend.Emitter();
    const InstructionIds& ids = backend.Core().ids;
    e.EmitInstruction(ids.BTFSC, saved);
    e.EmitInstruction(ids.BSF, masked);
  }
}

// ---- Return ----------------------------------------------------------------------------

void CallGeneratorBase::GenReturn(BackendBase& backend, uint32_t index) {
  // Leaves the result where the caller reads it: one or two bytes from scratch byte 1 up, three or
  // four from scratch byte 0 up, and a larger structure as its address from scratch byte 1 up.
  const CodeArray code = backend.CurrentCode();
  const CODE_RECORD& r = code[index];
  EmitterBase& e = backend.Emitter();
  const InstructionIds& ids = backend.Core().ids;
  OPERAND result = r.Dest;
  if (result.Kind != kOpNone) {
    const OPERAND original = result;
    result = backend.ResolveOperand(backend.CurrentFunction(), result, r.Line);
    const uint16_t size = backend.SizeOf(result.VType);
    const uint16_t s0 = backend.ScratchAddr(0), s1 = backend.ScratchAddr(1),
                   s2 = backend.ScratchAddr(2);
    if (size == 1 || size == 2) {
      if (size == 2 && result.Kind == kOpAddr && result.Value == s0) {
        // Source and destination overlap in scratch byte 1, so the high byte moves first: with
        // 0x34 in byte 0 and 0x12 in byte 1, byte 2 gets 0x12 and only then byte 1 gets 0x34.
        e.EmitInstruction(ids.MOVF_W, s1);
        e.EmitInstruction(ids.MOVWF, s2);
        e.EmitInstruction(ids.MOVF_W, s0);
        e.EmitInstruction(ids.MOVWF, s1);
      } else {
        backend.LoadWordToRegs(s1, s2, result.VType, result);
      }
    } else if (size > 2 && result.Kind != kOpW && !(result.Kind == kOpAddr && result.Value == s1)) {
      if (size <= 4) {
        backend.GenMoveValue(kMove, NewOpAddrTyped(s0, kTypeDWord), result,
                             NewOpConstTyped(4, kTypeByte));
      } else {
        // A structure is returned as its address.
        const uint16_t ptr = backend.Pointer16() ? kTypeWord : kTypeByte;
        // Starts again from the unresolved operand, since the variable itself is needed to form
        // its address.
        OPERAND address = original;
        if (address.Kind == kOpVar) address.Kind = kOpVarAddress;
        address.VType = ptr;
        address = backend.ResolveOperand(backend.CurrentFunction(), address, r.Line);
        backend.GenMoveValue(kMove, NewOpAddrTyped(s1, ptr), address,
                             NewOpConstTyped(backend.SizeOf(ptr), kTypeByte));
      }
    }
  }
  const uint16_t exit = static_cast<uint16_t>(r.Src1.Value);
  // No jump is needed when the exit label comes next anyway.
  if (backend.JumpFallsThrough(exit)) return;
  e.EmitInstrFlags(ids.JUMP_LABEL, kFlagLabelOperand, exit);
}

// ---- Inline expansion ----------------------------------------------------------------------

void CallGeneratorBase::RenameInlineOperand(OPERAND& operand) {
  if (operand.Kind != kOpVar && operand.Kind != kOpVarAddress) return;
  if (operand.Value < first_param_ || operand.Value > last_param_) return;
  const uint32_t s = operand.Value - first_param_;
  // Only parameters replaced by their argument have a used slot; the others were stored and keep
  // their own variable.
  if (s >= slots_.size() || !slots_[s].used) return;
  const Slot& slot = slots_[s];
  const OPERAND& arg = slot.operand;
  // An access to a part of the parameter keeps its own type, offset and bit number, and only the
  // variable is exchanged. Otherwise the whole argument operand takes its place.
  if (slot.is_struct || operand.Offset != 0 || operand.BitNo != 0) {
    operand.Value = arg.Value;
    if (operand.Offset == 0) operand.Offset = arg.Offset;
    return;
  }
  const OPERAND own = operand;
  operand = arg;
  if (own.Kind == kOpVarAddress) operand.Kind = kOpVarAddress;
  if (own.VType == kTypeBit) {
    operand.VType = kTypeBit;
  } else if (own.VType >= 8 && own.VType <= 14 && arg.VType >= 8 && arg.VType <= 14 &&
             TypeByteSize(arg.VType) > TypeByteSize(own.VType)) {
    // A byte parameter given a word argument is still read as one byte; an argument that is not
    // wider keeps its own type.
    operand.VType = own.VType;
  }
}

// Copies the callee's records with the arguments put in, generates code for the copy in place and
// records its range. The body may hold further inline calls that come back here, so slots,
// parameter range and buffer are used like a stack and put back at the end.
void CallGeneratorBase::ExpandInline(BackendBase& backend, uint16_t caller,
                                     const Callee& callee, uint32_t& index) {
  EmitterBase& e = backend.Emitter();
  const InstructionIds& ids = backend.Core().ids;
  const CodeArray code = backend.CurrentCode();
  auto saved_slots = slots_;
  const uint32_t saved_first = first_param_, saved_last = last_param_;
  slots_.assign(callee.param_count, Slot{});
  first_param_ = callee.first_param;
  last_param_ = callee.first_param + (callee.param_count ? callee.param_count - 1 : 0);
  // The range 1 to 0 is empty, so no operand is taken for a parameter.
  if (callee.param_count == 0) last_param_ = 0, first_param_ = 1;

  uint32_t parameter = callee.first_param;
  uint16_t s = 0;
  while (index <= code.Count && code[index].Op != kEndFunc) {
    if (s >= callee.param_count) throw IrError(kErrInternal, "GENOP SCR=arguments");
    const CallHost::Parameter p = host_.DescribeParameter(parameter);
    if (p.refi) {
      // A parameter of this kind is never stored: the argument's operand replaces it in each
      // record of the copy.
      slots_[s] = {true, p.is_struct, code[index].Dest};
    } else {
      PassArgument(backend, caller, parameter, index);
    }
    ++parameter;
    ++s;
    ++index;
  }

  PROC_RECORD& f = procs_.Proc(callee.function);
  const size_t base = inline_buffer_.size();
  for (uint32_t k = 0; k < f.CodeCount; ++k) {
    // Copied by value, so the renaming leaves the stored function unchanged for its next
    // expansion.
    CODE_RECORD r = procs_.Code(f.CodeStart + k);
    RenameInlineOperand(r.Dest);
    RenameInlineOperand(r.Src1);
    RenameInlineOperand(r.Src2);
    inline_buffer_.push_back(r);
  }
  if (host_.IcdMode()) {
    size_t last = inline_buffer_.size();
    while (last > base && inline_buffer_[last - 1].Op == kNop) --last;
    if (last > base && inline_buffer_[last - 1].Op == kEndFunc) {
      CODE_RECORD nop = inline_buffer_[last - 1];
      nop.Op = kMachCode;
      // The record is cloned for its line number, but a label must not be defined twice.
      nop.Label = 0;
      nop.Src1 = NewOpConstTyped(ids.NOP, kTypeByte);
      nop.Src2 = NewOpConstTyped(0, kTypeByte);
      nop.Dest = NewOpNone();
      inline_buffer_.push_back(nop);
    }
  }
  // Fresh labels for a copy of a function expanded at several places. The one copy of a
  // function expanded once keeps its labels: code elsewhere may jump to them (the RTOS
  // tasks come back to the scheduler of the function that holds RTOS_RUN).
  std::unordered_map<uint32_t, uint16_t> renamed;
  const bool copies = f.Visits[1] + f.Visits[2] > 1 || f.ManyCallSites;
  for (size_t k = base; copies && k < inline_buffer_.size(); ++k) {
    CODE_RECORD& r = inline_buffer_[k];
    if (r.Label != 0 && r.Label != kNoLabel) {
      // Each old label gets one new number. All definitions are collected before the operands are
      // changed, because a jump may point forward; a label not defined in the copy keeps its
      // number.
      auto [it, fresh] = renamed.try_emplace(r.Label, 0);
      if (fresh) it->second = e.Labels().NewLabel();
      r.Label = it->second;
    }
  }
  for (size_t k = base; k < inline_buffer_.size(); ++k) {
    for (OPERAND* o : {&inline_buffer_[k].Dest, &inline_buffer_[k].Src1, &inline_buffer_[k].Src2}) {
      if (o->Kind != kOpLab) continue;
      auto it = renamed.find(o->Value);
      if (it != renamed.end()) o->Value = it->second;
    }
  }

  e.ClearCodeRefs();
  const uint16_t start = e.Labels().NewLabel();
  e.DefineMachineLabel(start);
  // The records move to a vector of their own, because a nested expansion may grow the shared
  // buffer and move its contents. The empty record in front makes the first real one element 1, as
  // CodeArray counts.
  std::vector<CODE_RECORD> copy(inline_buffer_.begin() + static_cast<long>(base), inline_buffer_.end());
  copy.insert(copy.begin(), CODE_RECORD{});
  if (e.OptLevel() >= 1) ShortenFunctionCode(copy);
  // Taken after the shortening, which may change the number of records.
  CodeArray array{copy.data(), static_cast<uint32_t>(copy.size() - 1)};
  Status status;
  uint32_t at = 1;
  if (array.Count > 0) backend.GenFunctionCode(callee.function, array, at, array.Count, status);
  // The back end was walking the copy; without this it would go on in the callee's records instead
  // of the caller's.
  backend.SetCurrentCode(code);
  f.EntryLabel = start;
  inline_buffer_.resize(base);
  slots_ = std::move(saved_slots);
  first_param_ = saved_first;
  last_param_ = saved_last;
  // Raised only after the state above has been put back.
  if (!status.ok()) throw IrError(status.code, status.detail);
  const uint16_t end = e.Labels().NewLabel();
  e.DefineMachineLabel(end);
  const uint16_t caller_name = procs_.Proc(caller).NameId;
  host_.AddFunctionRange(callee.function, static_cast<uint32_t>(caller_name) + 0x8000, start, end);
}

}  // namespace jx::codegen
