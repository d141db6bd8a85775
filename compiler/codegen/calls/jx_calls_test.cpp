/*
 * Builds small intermediate-code programs, translates them for PIC18 and checks how calls pass
 * arguments, transfer control, mask interrupts and expand inline functions. Program stores each
 * function in the procedure table, then reads the records back and hands them to the backend. The
 * backend meets a call or return, RoutingHost forwards it to the call generator, and TestCallHost
 * answers the generator's questions from maps the test filled. A test must therefore set class,
 * visit counts and parameters before translating the caller. Results are judged from the machine
 * list or from RAM after a gpsim run; the last test works directly on ROM images.
 */
#include "compiler/codegen/calls/jx_calls.h"

#include <gtest/gtest.h>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/codegen/backend/jx_backend_test_harness.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/ir/jx_prc_test_host.h"
#include "compiler/codegen/testsupport/jx_list_program.h"

namespace jx::codegen {
namespace {

using namespace ir;

// A bit address is register x 8 + bit, so this is 0x7F90 + 7 = 0x7F97.
constexpr uint16_t kGie = 0xFF2 * 8 + 7;
// Masked calls keep the former interrupt enable state in bit 7 of this byte, bit address 0x7F * 8
// + 7 = 1023.
constexpr uint16_t kSaveLast = 0x7F;

// One captured diagnostic; storing them in a list lets a test check how often a warning came as
// well as which.
struct Reported {
  uint8_t code;
  std::string detail;
};

// Answers from maps instead of real tables. Lookups with operator[] insert a default, so an
// identifier no test described becomes an 8-bit parameter at location 0, and an unlisted count is
// 0.
class TestCallHost : public CallHost {
 public:
  std::map<uint32_t, Parameter> params;
  // Keyed by the identifier just before the first parameter: counts[10] = 2 means the parameters
  // are 11 and 12.
  std::map<uint32_t, uint16_t> counts;
  std::map<uint16_t, int> slots;
  bool global_handler = false;
  bool icd = false;
  std::vector<Reported> reports;
  MachineEmitter* emitter = nullptr;
  std::map<uint16_t, uint16_t> exit_labels;  // function -> exit label

  Parameter DescribeParameter(uint32_t id) override { return params[id]; }
  uint16_t ParameterCount(uint32_t before) override { return counts[before]; }
  uint32_t FunctionForPointer(uint16_t) override { return 0; }
  // Absence is tested first because operator[] would answer 0 instead of kNoInterruptSlot and add
  // an entry to the map.
  int InterruptSlotOf(uint16_t f) override { return slots.count(f) ? slots[f] : kNoInterruptSlot; }
  // Puts the flags in the same register as the enable bit; slot 2 gives bit address 0x7F90 + 2 =
  // 0x7F92.
  uint16_t InterruptFlagBit(int slot) override { return static_cast<uint16_t>(0xFF2 * 8 + slot); }
  uint16_t GieBitAddress() override { return kGie; }
  uint16_t SaveAreaLast() override { return kSaveLast; }
  bool GeneratingGlobalHandler() override { return global_handler; }
  bool IcdMode() override { return icd; }
  void Report(uint8_t code, const std::string& detail) override { reports.push_back({code, detail}); }
  std::string FunctionName(uint16_t f) override { return "f" + std::to_string(f); }
  // Scans forward from the callee's exit label to the flagged jump and patches it in place. It
  // works only once the callee is in the machine list, so a single-site callee must be generated
  // before its caller.
  bool RetargetFinalJump(uint16_t callee, uint16_t label, uint8_t& bank) override {
    const uint16_t r = emitter->LabelRecordIndex(exit_labels[callee]);
    // Records are numbered from 1 and 0 means the label is undefined, so testing i both skips an
    // unknown label and stops the loop if the 16-bit index wraps.
    for (uint16_t i = r; i && i <= emitter->Count(); ++i) {
      MACHINE_RECORD& m = emitter->Record(i);
      if (m.InstrId == op::GOTO_LABEL && (m.Flags & kFlagFinalJump)) {
        m.Operand = label;
        bank = m.Bank;
        return true;
      }
    }
    return false;
  }
};

// Closes the loop between backend and call generator: the backend knows only its host, and calls
// and returns come back through here. The gen pointer must be set before translation starts.
class RoutingHost : public test::FakeBackendHost {
 public:
  CallGenerator* gen = nullptr;
  void GenFunctionCall(BackendBase& b, uint16_t f, uint32_t& index) override {
    gen->GenFunctionCall(b, f, index);
  }
  void GenReturn(BackendBase& b, uint32_t index) override { gen->GenReturn(b, index); }
};

// A program of functions in one machine list: a GOTO to main at word 0, then every function
// in the order generated, then main's end loop.
struct Program {
  // Declaration order matters here: procs is constructed from prc_host and labels, and gen from
  // procs and calls, so those members must stay above the ones that use them.
  LabelCounter labels;
  BasicTypeFacts types;
  ir::test::FakeHost prc_host;
  ProcTable procs{prc_host, labels};
  RoutingHost host;
  TestCallHost calls;
  std::unique_ptr<MachineEmitter> e;
  std::unique_ptr<Backend> backend;
  CallGenerator gen{procs, calls};
  uint16_t line = 1;

  Program() {
    BackendDevice device;
    // Scratch covers addresses 0 to 4, clear of the test variables, which start at 0x30. Callers
    // pick up a returned word at address 1, inside this area.
    device.emit.scratch_address = 0;
    device.emit.scratch_size = 5;
    e = std::make_unique<MachineEmitter>(labels, device.emit);
    e->SetOptLevel(5);
    backend = std::make_unique<Backend>(*e, host, types, device);
    host.gen = &gen;
    calls.emitter = e.get();
    procs.InitFunctionTables();
    for (int k = 0; k < 200; ++k) labels.NewLabel();  // keep clear of the entry labels
    e->ResetForCompile();
    e->ResetMachineList();
  }

  // Defines a function from CODE; returns its function index.
  uint16_t Define(const std::string& name, EXPR_RECORD& code) {
    Status status;
    // Begin, append and end share one status, so a failure in one of the steps shows in the single
    // check below.
    procs.BeginFunction(prc_host.Name(name), 0, 0, status, false, 0);
    procs.AppendFunctionCode(code, 1, status);
    procs.EndFunction(0, status);
    // EXPECT rather than ASSERT, since gtest's fatal assertions return without a value and cannot
    // stand in a function that returns one.
    EXPECT_TRUE(status.ok()) << status.detail;
    return procs.FunctionIndex(prc_host.Name(name));
  }

  // Registers a variable on both sides: the backend host resolves operands that name it, and the
  // call host describes it as a parameter. The two must agree on the address, or arguments would
  // be stored where the callee does not read them.
  void Var(uint32_t id, uint16_t address, uint16_t type) {
    host.locations[id] = address;
    CallHost::Parameter p;
    p.location = address;
    p.storage_type = type;
    p.bits = 8u * test::TypeBytes(type);
    calls.params[id] = p;
  }

  // Translates function F's stored code; CLOSE: 0 RETLW, 1 final GOTO through the exit
  // label, 2 nothing (main).
  void Generate(uint16_t f, int close) {
    PROC_RECORD& p = procs.Proc(f);
    e->DefineMachineLabel(p.EntryLabel);
    // Element 0 stays unused because translation counts records from 1: three stored records
    // occupy elements 1 to 3, and index starts at 1.
    std::vector<CODE_RECORD> code(p.CodeCount + 1);
    for (uint32_t k = 0; k < p.CodeCount; ++k) code[k + 1] = procs.Code(p.CodeStart + k);
    Status status;
    uint32_t index = 1;
    backend->GenFunctionCode(f, {code.data(), p.CodeCount}, index, p.CodeCount, status);
    ASSERT_TRUE(status.ok()) << int(status.code) << " " << status.detail << "\n" << test::ListText(*e);
    if (close == 0) e->EmitInstruction(op::RETLW, 0);
    if (close == 1) {
      // The exit label is recorded for RetargetFinalJump, and the jump's operand stays 0 until
      // translating the call site points it at the return position.
      p.ExitLabel = labels.NewLabel();
      calls.exit_labels[f] = p.ExitLabel;
      e->DefineMachineLabel(p.ExitLabel);
      e->EmitInstrFlags(op::GOTO_LABEL, kFlagLabelOperand | kFlagFinalJump, 0);
    }
  }
};

// Returns the new record so that the caller can still set its Label.
CODE_RECORD& Add(EXPR_RECORD& list, uint8_t op, OPERAND dest, OPERAND src1 = NewOpNone(),
                 OPERAND src2 = NewOpNone(), uint16_t line = 0) {
  NewCodeRecord(list);
  CODE_RECORD& r = list.Last();
  r.Op = op;
  r.Dest = dest;
  r.Src1 = src1;
  r.Src2 = src2;
  r.Line = line ? line : static_cast<uint16_t>(list.Count);
  return r;
}

// A call of the function named NAME (parameters after identifier BEFORE) with ARGS.
void Call(Program& p, EXPR_RECORD& list, const std::string& name, uint32_t before,
          const std::vector<OPERAND>& args) {
  // The records of one call share a line number, the position its kFunction record is about to
  // take.
  const uint16_t line = static_cast<uint16_t>(list.Count + 1);
  // Src2 carries the identifier before the parameters, from which the generator finds the
  // parameter count and the first parameter.
  Add(list, kFunction, NewOpConstTyped(p.prc_host.Name(name), kTypeWord), NewOpNone(),
      NewOpConstTyped(before, kTypeWord), line);
  // Each argument travels as the Dest of a kNop record between kFunction and kEndFunc, in
  // parameter order.
  for (const OPERAND& a : args) Add(list, kNop, a, NewOpNone(), NewOpNone(), line);
  Add(list, kEndFunc, NewOpW(), NewOpW(), NewOpNone(), line).Label = 0xFFFF;
}

// add(int16 a, int16 b) returns a + b + k; the parameters are identifiers 11 and 12.
uint16_t DefineAdd(Program& p, uint16_t k) {
  // Identifier 13 is the sum's own storage at 0x34, directly after the two parameters. With k =
  // 1000, add(2, 3) returns 1005.
  p.Var(11, 0x30, kTypeSWord);
  p.Var(12, 0x32, kTypeSWord);
  p.Var(13, 0x34, kTypeSWord);
  p.calls.counts[10] = 2;
  EXPR_RECORD code;
  InitFunctionCode(code);
  const uint16_t exit = p.labels.NewLabel();
  Add(code, kAdd, NewOpAddrTyped(0x34, kTypeSWord), NewOpVarTyped(11, kTypeSWord),
      NewOpVarTyped(12, kTypeSWord));
  Add(code, kAdd, NewOpAddrTyped(0x34, kTypeSWord), NewOpAddrTyped(0x34, kTypeSWord),
      NewOpConstTyped(k, kTypeSWord));
  // The return leads to the exit label on the last record, after which Generate appends the RETLW
  // or the final GOTO.
  Add(code, kReturn, NewOpAddrTyped(0x34, kTypeSWord), NewOpLabel(exit));
  Add(code, kNop, NewOpNone()).Label = exit;
  return p.Define("add", code);
}

// Runs the same callee in both forms: with two call sites it is reached by CALL and ends in RETLW,
// with one site it is reached by GOTO and ends in a jump back.
TEST(CallsGpsim, CallAndSingleSiteGotoPassArgumentsAndReturnAWord) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  for (bool single : {false, true}) {
    Program p;
    const uint16_t add = DefineAdd(p, 1000);
    EXPR_RECORD main_code;
    InitFunctionCode(main_code);
    // r1 = add(0x1234, -5) (a signed byte is sign-extended), r2 = add(r1, 7)
    p.host.locations[40] = 0x40;
    // 0xFB read as a signed byte is -5 and must reach the 16-bit parameter as 0xFFFB; zero
    // extension would pass 251 and make the result 256 too large.
    Add(main_code, kMove, NewOpAddrTyped(0x44, kTypeByte), NewOpConst8(0xFB));
    Call(p, main_code, "add", 10, {NewOpConstTyped(0x1234, kTypeSWord), NewOpAddrTyped(0x44, kTypeSByte)});
    // The result is moved out of scratch before the second call returns its own word at the same
    // place.
    Add(main_code, kMove, NewOpAddrTyped(0x40, kTypeWord), NewOpAddrTyped(1, kTypeWord));
    if (!single) {
      Call(p, main_code, "add", 10, {NewOpAddrTyped(0x40, kTypeSWord), NewOpConstTyped(7, kTypeSByte)});
      Add(main_code, kMove, NewOpAddrTyped(0x42, kTypeWord), NewOpAddrTyped(1, kTypeWord));
    }
    const uint16_t main_f = p.Define("main", main_code);
    PROC_RECORD& f = p.procs.Proc(add);
    f.Class = kClassSeparate;
    // The visit count makes the generator choose between CALL and GOTO, so it must match the
    // closing form passed to Generate below.
    f.Visits[1] = single ? 1 : 2;
    p.procs.Proc(main_f).Class = kClassMain;
    p.procs.Proc(main_f).Visits[1] = 1;

    const uint16_t end = p.labels.NewLabel();
    p.e->EmitInstrFlags(op::GOTO_LABEL, kFlagLabelOperand, p.procs.Proc(main_f).EntryLabel);
    // The callee comes first so that its final jump already exists when main's call retargets it.
    p.Generate(add, single ? 1 : 0);
    p.Generate(main_f, 2);
    p.e->DefineMachineLabel(end);
    // Main ends in a jump to itself, and the simulator run is given this label as its end.
    p.e->EmitInstrFlags(op::JUMP_LABEL, kFlagLabelOperand, end);

    bool saw_call = false, saw_goto_to_add = false;
    for (uint16_t i = 1; i <= p.e->Count(); ++i) {
      const MACHINE_RECORD& r = p.e->Record(i);
      if (r.InstrId == op::CALL_LABEL && r.Operand == f.EntryLabel) saw_call = true;
      // The operand is compared too, because the list also opens with a GOTO to main.
      if (r.InstrId == op::GOTO_LABEL && r.Operand == f.EntryLabel) saw_goto_to_add = true;
    }
    EXPECT_EQ(saw_call, !single);
    EXPECT_EQ(saw_goto_to_add, single);
    if (single) {
      EXPECT_EQ(f.CalledFrom, main_f);
    }
    test::ListRun run = test::RunList(*p.e, end, {0x40, 0x41, 0x42, 0x43});
    ASSERT_TRUE(run.ok) << run.error << "\n" << test::ListText(*p.e);
    // 4660 - 5 + 1000 = 5655 (0x1617); the second call then gives 5655 + 7 + 1000 = 6662.
    const uint16_t r1 = static_cast<uint16_t>(0x1234 - 5 + 1000);
    EXPECT_EQ(run.Word(0x40), r1) << test::ListText(*p.e);
    if (!single) {
      EXPECT_EQ(run.Word(0x42), static_cast<uint16_t>(r1 + 7 + 1000));
    }
  }
}

TEST(Calls, InterruptProtectionAndItsDiagnostics) {
  Program p;
  const uint16_t add = DefineAdd(p, 1);
  EXPR_RECORD main_code;
  InitFunctionCode(main_code);
  Call(p, main_code, "add", 10, {NewOpConstTyped(1, kTypeSWord), NewOpConstTyped(2, kTypeSByte)});
  Call(p, main_code, "add", 10, {NewOpConstTyped(1, kTypeSWord), NewOpConstTyped(2, kTypeSByte)});
  const uint16_t main_f = p.Define("main", main_code);
  PROC_RECORD& f = p.procs.Proc(add);
  f.Class = kClassSeparate;
  f.Visits[1] = 2;
  // Visits from main-level code at index 1 and from interrupt code at index 2 make the function
  // shared, which is what forces masking; Total is 2 + 1.
  f.Visits[2] = 1;
  f.Total = 3;
  p.procs.Proc(main_f).Visits[1] = 1;
  p.Generate(main_f, 2);
  // CLRF T; BTFSC GIE; BSF T,7; BCF GIE ... CALL ... BTFSC T,7; BSF GIE, around each call.
  std::vector<uint8_t> ids;
  for (uint16_t i = 1; i <= p.e->Count(); ++i) ids.push_back(p.e->Record(i).InstrId);
  // The save byte is cleared, then its bit 7 is set only if the enable bit was set, since BTFSC
  // skips the BSF on a clear bit. Only then is the enable bit cleared. Saving first means a caller
  // already running with interrupts off does not get them switched on after the call.
  const std::vector<uint8_t> head{op::CLRF, op::BTFSC, op::BSF, op::BCF};
  // Guards the begin() + 4 below against running past a shorter list.
  ASSERT_GE(ids.size(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(ids.begin(), ids.begin() + 4), head) << test::ListText(*p.e);
  EXPECT_EQ(p.e->Record(1).Operand, kSaveLast);
  EXPECT_EQ(p.e->Record(3).Operand, kSaveLast * 8 + 7);
  int calls = 0;
  for (uint16_t i = 1; i <= p.e->Count(); ++i) {
    if (p.e->Record(i).InstrId != op::CALL_LABEL) continue;
    ++calls;
    // CALL occupies two words on PIC18, so the restoring test is expected at i + 2 and the BSF it
    // may skip at i + 3.
    EXPECT_EQ(p.e->Record(i + 2).InstrId, op::BTFSC);
    EXPECT_EQ(p.e->Record(i + 2).Operand, kSaveLast * 8 + 7);
    EXPECT_EQ(p.e->Record(i + 3).InstrId, op::BSF);
    EXPECT_EQ(p.e->Record(i + 3).Operand, kGie);
  }
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(p.calls.reports.size(), 1u);  // the warning names the callee once
  EXPECT_EQ(p.calls.reports[0].code, 145);

  // Inside #INT_GLOBAL code the same call is an error.
  Program q;
  const uint16_t add2 = DefineAdd(q, 1);
  EXPR_RECORD code2;
  InitFunctionCode(code2);
  Call(q, code2, "add", 10, {NewOpConstTyped(1, kTypeSWord), NewOpConstTyped(2, kTypeSByte)});
  const uint16_t main2 = q.Define("main", code2);
  q.procs.Proc(add2).Visits = {0, 2, 1};
  q.procs.Proc(add2).Total = 3;
  q.procs.Proc(main2).Visits[1] = 1;
  q.calls.global_handler = true;
  PROC_RECORD& m = q.procs.Proc(main2);
  // The records are copied by hand here because Generate asserts a good status, while this
  // translation has to end with error 119.
  std::vector<CODE_RECORD> code(m.CodeCount + 1);
  for (uint32_t k = 0; k < m.CodeCount; ++k) code[k + 1] = q.procs.Code(m.CodeStart + k);
  Status status;
  uint32_t index = 1;
  q.backend->GenFunctionCode(main2, {code.data(), m.CodeCount}, index, m.CodeCount, status);
  EXPECT_EQ(status.code, 119);
}

TEST(Calls, InterruptHandlerCallRequestsTheInterrupt) {
  Program p;
  EXPR_RECORD isr_code;
  InitFunctionCode(isr_code);
  Add(isr_code, kNop, NewOpNone());
  const uint16_t isr = p.Define("isr", isr_code);
  p.procs.Proc(isr).Class = kClassRoot;
  p.calls.slots[isr] = 2;
  EXPR_RECORD main_code;
  InitFunctionCode(main_code);
  // Identifier 90 has no entry in counts, so the handler is taken to have no parameters.
  Call(p, main_code, "isr", 90, {});
  const uint16_t main_f = p.Define("main", main_code);
  p.Generate(main_f, 2);
  // A single record proves that no CALL was emitted: defining the entry label adds no record, and
  // close value 2 adds no ending.
  ASSERT_EQ(p.e->Count(), 1);
  EXPECT_EQ(p.e->Record(1).InstrId, op::BSF);
  EXPECT_EQ(p.e->Record(1).Operand, 0xFF2 * 8 + 2);
}

TEST(Calls, TooManyArgumentsAreAnInternalError) {
  Program p;
  DefineAdd(p, 1);
  EXPR_RECORD main_code;
  InitFunctionCode(main_code);
  // add has two parameters, so the third argument has no place to go; counting on would reach
  // identifier 13, the function's own result storage.
  Call(p, main_code, "add", 10,
       {NewOpConstTyped(1, kTypeSWord), NewOpConstTyped(2, kTypeSByte), NewOpConst8(3)});
  const uint16_t main_f = p.Define("main", main_code);
  p.procs.Proc(p.procs.FunctionIndex(p.prc_host.Name("add"))).Visits[1] = 2;
  PROC_RECORD& m = p.procs.Proc(main_f);
  std::vector<CODE_RECORD> code(m.CodeCount + 1);
  for (uint32_t k = 0; k < m.CodeCount; ++k) code[k + 1] = p.procs.Code(m.CodeStart + k);
  Status status;
  uint32_t index = 1;
  p.backend->GenFunctionCode(main_f, {code.data(), m.CodeCount}, index, m.CodeCount, status);
  EXPECT_EQ(status.code, kErrInternal);
}

TEST(CallsGpsim, InlineExpansionTwiceWithSubstitutedAndCopiedArguments) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  Program p;
  // inline twice(ref byte x, word y): loop: x += 1 while ... simply: x += y; x += y with a
  // label inside the body.
  p.Var(21, 0x50, kTypeByte);
  // By reference, x is replaced by the caller's variable throughout the body, so the additions
  // change that variable itself.
  p.calls.params[21].refi = true;
  p.Var(22, 0x52, kTypeWord);
  p.calls.counts[20] = 2;
  EXPR_RECORD body;
  InitFunctionCode(body);
  const uint16_t skip = p.labels.NewLabel();
  // y is a word parameter read as a byte here, so only its low byte takes part.
  Add(body, kAdd, NewOpVarTyped(21, kTypeByte), NewOpVarTyped(21, kTypeByte), NewOpVarTyped(22, kTypeByte));
  Add(body, kGoto, NewOpLabel(skip));
  // Makes a wrong jump visible: if this ran, the first call would leave 113 instead of 13.
  Add(body, kInc, NewOpVarTyped(21, kTypeByte), NewOpNone(), NewOpConst8(100));  // jumped over
  Add(body, kNop, NewOpNone()).Label = skip;
  Add(body, kAdd, NewOpVarTyped(21, kTypeByte), NewOpVarTyped(21, kTypeByte), NewOpVarTyped(22, kTypeByte));
  const uint16_t twice = p.Define("twice", body);
  p.procs.Proc(twice).Class = kClassInline;
  p.procs.Proc(twice).Visits[1] = 2;  // two call sites: each copy gets labels of its own

  EXPR_RECORD main_code;
  InitFunctionCode(main_code);
  // After substitution the body names identifiers 60 and 61, so the backend host must be able to
  // locate them.
  p.host.locations[60] = 0x60;
  p.host.locations[61] = 0x61;
  Add(main_code, kMove, NewOpAddrTyped(0x60, kTypeByte), NewOpConst8(3));
  Add(main_code, kMove, NewOpAddrTyped(0x61, kTypeByte), NewOpConst8(10));
  Call(p, main_code, "twice", 20, {NewOpVarTyped(60, kTypeByte), NewOpConstTyped(5, kTypeWord)});
  Call(p, main_code, "twice", 20, {NewOpVarTyped(61, kTypeByte), NewOpConstTyped(7, kTypeWord)});
  const uint16_t main_f = p.Define("main", main_code);
  p.procs.Proc(main_f).Visits[1] = 1;
  const uint16_t end = p.labels.NewLabel();
  p.e->EmitInstrFlags(op::GOTO_LABEL, kFlagLabelOperand, p.procs.Proc(main_f).EntryLabel);
  // Only main is generated; the body of twice reaches the list through the two expansions inside
  // it.
  p.Generate(main_f, 2);
  p.e->DefineMachineLabel(end);
  p.e->EmitInstrFlags(op::JUMP_LABEL, kFlagLabelOperand, end);
  // The label inside the body was renamed per copy: the skip label itself is never defined.
  EXPECT_EQ(p.e->LabelRecordIndex(skip), 0);
  EXPECT_NE(p.procs.Proc(twice).EntryLabel, 0);
  test::ListRun run = test::RunList(*p.e, end, {0x60, 0x61, 0x50});
  ASSERT_TRUE(run.ok) << run.error << "\n" << test::ListText(*p.e);
  EXPECT_EQ(run.Byte(0x60), 3u + 5 + 5);   // substituted by reference
  EXPECT_EQ(run.Byte(0x61), 10u + 7 + 7);
}

TEST(Calls, FinalJumpInPlacedCodeIsFoundPastTheBankSelection) {
  // The cases vary whether a bank selection stands before the jump and whether the jump carries
  // the final flag; found is the expected answer, which depends on the flag alone.
  struct Case {
    bool movlb;
    bool final_flag;
    bool found;
  } cases[] = {{false, true, true}, {true, true, true}, {false, false, false}};
  for (const Case& c : cases) {
    RomImages images;
    images.AttachPage(0);
    uint32_t at = 0x40;
    MACHINE_RECORD r;
    if (c.movlb) {
      r.InstrId = op::MOVLB;
      r.Operand = 2;
      // Advancing the address moves the GOTO to 0x41 while the label stays at 0x40, so the search
      // has to step over the MOVLB.
      images.WriteRomWord(r, at++);
    }
    r = MACHINE_RECORD{};
    r.InstrId = op::GOTO_LABEL;
    r.Bank = c.movlb ? 2 : 0;
    r.Flags = static_cast<uint16_t>(kFlagLabelOperand | (c.final_flag ? kFlagFinalJump : 0));
    images.WriteRomWord(r, at);
    // GOTO takes two words, so the word after it is filled with its second-word record.
    r = MACHINE_RECORD{};
    r.InstrId = op::SECOND_WORD;
    images.WriteRomWord(r, at + 1);
    images.AddPageLabel(77, 0x40);
    // Preset to a value neither case uses, so a bank that was not written would fail the
    // comparison below.
    uint8_t bank = 0xFF;
    EXPECT_EQ(RetargetFinalJumpInImages(images, 77, 99, bank), c.found);
    MACHINE_RECORD back;
    images.ReadRomWord(back, at);
    // An unflagged GOTO must keep its operand 0, as redirecting an ordinary jump would break the
    // callee.
    EXPECT_EQ(back.Operand, c.found ? 99 : 0);
    if (c.found) {
      EXPECT_EQ(bank, c.movlb ? 2 : 0);
    }
  }
  // With no page attached and no label known, the search must report failure.
  RomImages empty;
  uint8_t bank = 0;
  EXPECT_FALSE(RetargetFinalJumpInImages(empty, 5, 6, bank));
}

}  // namespace
}  // namespace jx::codegen
