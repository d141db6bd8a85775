/*
 * Builds small PIC18F452 programs directly as intermediate code, places them, writes the page
 * images as a HEX file and runs it in gpsim, so placement is judged by what the machine code
 * leaves in RAM. World serves as host to both the placer and the call generator and owns the
 * tables, images, emitter and back end they share. A simulator test defines its functions, sets
 * their call-tree facts, creates the segments, calls PlaceCode, resolves the labels and only then
 * reads addresses or writes HEX. The last test needs no simulator and checks two placements that
 * must fail.
 */
#include "compiler/codegen/place/jx_placer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/codegen/backend/jx_backend_test_harness.h"
#include "compiler/codegen/calls/jx_calls.h"
#include "compiler/codegen/emit/jx_pic18_ids.h"
#include "compiler/codegen/ir/jx_prc_test_host.h"
#include "compiler/codegen/isa/jx_rom_output.h"
#include "compiler/codegen/isa/jx_rom_output_testing.h"
#include "compiler/codegen/isa/pic18f452_test_device.h"

namespace jx::codegen {
namespace {

using namespace ir;

// INTCON of the PIC18. The hosts hand out bit addresses, the file address times 8 plus the bit
// number, so GIE (bit 7) is 0xFF2 * 8 + 7 = 0x7F97.
constexpr uint16_t kPlacerIntcon = 0xFF2;

// Gives BuildCallTree somewhere to report. Classify looks only at the returned status, not at the
// collected errors.
struct Sink : ErrorSink {
  std::vector<std::pair<uint8_t, std::string>> errors;
  void ReportError(uint8_t code, const std::string& detail) override { errors.push_back({code, detail}); }
};

// The program's world: function table, call generator, placement, all on one PIC18F452.
struct World : CallHost, PlacementHost {
  LabelCounter labels;
  BasicTypeFacts types;
  ir::test::FakeHost prc_host;
  ProcTable procs{prc_host, labels};
  // The back end passes calls and returns on to the call generator through gen. The pointer is
  // null until dummy_b sets it, so no code may be generated before that.
  struct Host : test::FakeBackendHost {
    CallGenerator* gen = nullptr;
    void GenFunctionCall(BackendBase& b, uint16_t f, uint32_t& i) override { gen->GenFunctionCall(b, f, i); }
    void GenReturn(BackendBase& b, uint32_t i) override { gen->GenReturn(b, i); }
  } backend_host;
  RomImages images;
  RomSegments segs{images, labels};
  // Both pointers must be declared before placer. The placer's initializer fills them, and a
  // member declared after it would be initialized later and lose what was stored. Destruction in
  // reverse order also ends the back end before the emitter it was built on.
  std::unique_ptr<MachineEmitter> e;
  std::unique_ptr<Backend> backend;
  MachineOptimizer optimizer;
  CallGenerator gen{procs, *this};
  // Braces evaluate the arguments from left to right, so dummy_e has made the emitter before
  // dummy_b dereferences it. Parentheses would not guarantee that order.
  CodePlacer placer{procs, segs, images, *dummy_e(), *dummy_b(), optimizer, *this};
  std::map<uint32_t, Parameter> params;
  std::map<uint32_t, uint16_t> counts;
  std::vector<std::pair<uint8_t, std::string>> errors;
  std::string err_text;
  // Index of the handler, 0 in programs without one. Function indexes start at 1, so 0 matches no
  // function of the table in InterruptSlotOf.
  uint16_t isr = 0;
  uint16_t level = 0;

  // The emitter and back end exist before the placer is built.
  MachineEmitter* dummy_e() {
    BackendDevice device;
    device.emit.scratch_address = 0;
    device.emit.scratch_size = 2;
    e = std::make_unique<MachineEmitter>(labels, device.emit);
    // The emitter's own level stays at 5. The level a test varies reaches the placer through
    // OptLevel.
    e->SetOptLevel(5);
    return e.get();
  }
  Backend* dummy_b() {
    BackendDevice device;
    device.emit.scratch_address = 0;
    device.emit.scratch_size = 2;
    backend = std::make_unique<Backend>(*e, backend_host, types, device);
    // gen is declared before placer, so it is already built when this runs inside the placer's
    // initializer.
    backend_host.gen = &gen;
    return backend.get();
  }

  // CallHost.
  Parameter DescribeParameter(uint32_t id) override { return params[id]; }
  // The key is the id just before the first parameter: 10 for the parameters 11 and 12 of add. An
  // id without an entry yields 0, because operator[] inserts a zero, so the calls made with 50 and
  // 60 have no parameters.
  uint16_t ParameterCount(uint32_t before) override { return counts[before]; }
  uint32_t FunctionForPointer(uint16_t) override { return 0; }
  // Slot 1 must be the one listed by InterruptPriorityOrder, or the handler would be missing from
  // the polling order.
  int InterruptSlotOf(uint16_t f) override { return f == isr ? 1 : kNoInterruptSlot; }
  // INTCON bit 2 is the Timer0 request flag. It belongs with bit 5, the Timer0 enable, which
  // InterruptEnableBit returns.
  uint16_t InterruptFlagBit(int) override { return kPlacerIntcon * 8 + 2; }
  uint16_t GieBitAddress() override { return kPlacerIntcon * 8 + 7; }
  uint16_t SaveAreaLast() override { return 0x1FF; }
  bool GeneratingGlobalHandler() override { return false; }
  bool IcdMode() override { return true; }
  void Report(uint8_t code, const std::string& d) override { errors.push_back({code, d}); }
  std::string FunctionName(uint16_t f) override { return prc_host.names[procs.Proc(f).NameId]; }
  bool RetargetFinalJump(uint16_t callee, uint16_t label, uint8_t& bank) override {
    // Works on words already copied into the images and finds them by the callee's exit label, so
    // the callee has to be placed before its caller asks.
    return RetargetFinalJumpInImages(images, procs.Proc(callee).ExitLabel, label, bank);
  }
  // PlacementHost.
  uint16_t InterruptOptions(int) override { return 0; }
  uint16_t InterruptEnableBit(int) override { return kPlacerIntcon * 8 + 5; }
  std::vector<int> InterruptPriorityOrder() override { return {1}; }
  bool SleepAtEnd() override { return true; }
  void ReportError(uint8_t code, const std::string& d) override { errors.push_back({code, d}); }
  void AppendErrText(const std::string& t) override { err_text += t; }
  uint16_t OptLevel() override { return level; }
  uint16_t MainFunctionIndex() override {
    return prc_host.main_name ? procs.FunctionIndex(prc_host.main_name) : 0;
  }

  // Looks the index up by name at the end, which relies on Name giving one id per text. The status
  // check is an EXPECT because ASSERT cannot be used in a function that returns a value.
  uint16_t Define(const std::string& name, EXPR_RECORD& code) {
    Status status;
    procs.BeginFunction(prc_host.Name(name), 0, 0, status, false, 0);
    procs.AppendFunctionCode(code, 1, status);
    procs.EndFunction(0, status);
    EXPECT_TRUE(status.ok()) << status.detail;
    return procs.FunctionIndex(prc_host.Name(name));
  }
  // A parameter is recorded twice: in the back end's locations, for code that reads it, and in
  // params, for the call generator. Both need the same address, or the callee would read a place
  // the caller did not write. A two-byte type gets 16 bits.
  void Param(uint32_t id, uint16_t address, uint16_t type) {
    backend_host.locations[id] = address;
    Parameter p;
    p.location = address;
    p.storage_type = type;
    p.bits = 8u * test::TypeBytes(type);
    params[id] = p;
  }
};

// Appends one record and numbers its line by its position, so each record counts as a line of its
// own unless the caller changes it. Callers set Label or Line through the returned reference
// before they append again.
CODE_RECORD& Add(EXPR_RECORD& list, uint8_t op, OPERAND dest, OPERAND src1 = NewOpNone(),
                 OPERAND src2 = NewOpNone()) {
  NewCodeRecord(list);
  CODE_RECORD& r = list.Last();
  r.Op = op;
  r.Dest = dest;
  r.Src1 = src1;
  r.Src2 = src2;
  r.Line = static_cast<uint16_t>(list.Count);
  return r;
}

// Lays a call out as a kFunction record with the callee's name and the id before its parameters,
// one kNop per argument with the argument in Dest, and a closing kEndFunc. Two arguments thus make
// four records. They all share one line number, Count + 1, which is what Add gives the first of
// them.
void Call(World& w, EXPR_RECORD& list, const std::string& name, uint32_t before,
          const std::vector<OPERAND>& args) {
  const uint16_t line = static_cast<uint16_t>(list.Count + 1);
  Add(list, kFunction, NewOpConstTyped(w.prc_host.Name(name), kTypeWord), NewOpNone(),
      NewOpConstTyped(before, kTypeWord)).Line = line;
  for (const OPERAND& a : args) Add(list, kNop, a).Line = line;
  CODE_RECORD& end = Add(list, kEndFunc, NewOpW(), NewOpW());
  end.Line = line;
  end.Label = 0xFFFF;
}

// The values this must leave in RAM: add(300, 4) puts 304 at 0x40, add(304, 10) puts 314 at 0x42,
// the 0x55 of once is copied to 0x46, and 0x70 ends at 2. The second sum takes the first one back
// from RAM, so an error in the first call shows in both.
void BuildProgram(World& w) {
  w.Param(11, 0x30, kTypeSWord);
  w.Param(12, 0x32, kTypeSWord);
  w.counts[10] = 2;
  EXPR_RECORD add;
  InitFunctionCode(add);
  const uint16_t exit = w.labels.NewLabel();
  Add(add, kAdd, NewOpAddrTyped(0x34, kTypeSWord), NewOpVarTyped(11, kTypeSWord), NewOpVarTyped(12, kTypeSWord));
  Add(add, kReturn, NewOpAddrTyped(0x34, kTypeSWord), NewOpLabel(exit));
  // This empty record carries the exit label that kReturn names, so it has to come last.
  Add(add, kNop, NewOpNone()).Label = exit;
  w.Define("add", add);

  EXPR_RECORD once;
  InitFunctionCode(once);
  // 0x144 is in bank 1, so this store and main's read after the call both depend on reaching the
  // right bank.
  Add(once, kMove, NewOpAddrTyped(0x144, kTypeByte), NewOpConst8(0x55));  // a banked byte
  w.Define("once", once);

  EXPR_RECORD isr;
  InitFunctionCode(isr);
  Add(isr, kInc, NewOpAddrTyped(0x70, kTypeByte), NewOpNone(), NewOpConst8(1));
  w.isr = w.Define("isr", isr);

  EXPR_RECORD main_code;
  InitFunctionCode(main_code);
  // Cleared before interrupts are enabled. Cleared later, the counter could lose a run of the
  // handler.
  Add(main_code, kMove, NewOpAddrTyped(0x70, kTypeByte), NewOpConst8(0));
  // 0xA0 sets bits 7 and 5, the global enable and the Timer0 enable.
  Add(main_code, kMove, NewOpAddrTyped(kPlacerIntcon, kTypeByte), NewOpConst8(0xA0));
  Call(w, main_code, "add", 10, {NewOpConstTyped(300, kTypeSWord), NewOpConstTyped(4, kTypeSWord)});
  // The word result of the call is picked up from address 1 at once, before the next call can
  // replace it.
  Add(main_code, kMove, NewOpAddrTyped(0x40, kTypeWord), NewOpAddrTyped(1, kTypeWord));
  Call(w, main_code, "once", 50, {});
  Add(main_code, kMove, NewOpAddrTyped(0x46, kTypeByte), NewOpAddrTyped(0x144, kTypeByte));
  // Naming a handler in a call requests its interrupt, and isr is then entered through the
  // interrupt vector. Two such calls give the expected count of 2.
  Call(w, main_code, "isr", 60, {});
  Call(w, main_code, "add", 10, {NewOpAddrTyped(0x40, kTypeSWord), NewOpConstTyped(10, kTypeSWord)});
  Add(main_code, kMove, NewOpAddrTyped(0x42, kTypeWord), NewOpAddrTyped(1, kTypeWord));
  Call(w, main_code, "isr", 60, {});
  // The interrupt is taken a cycle or two after its request.
  Add(main_code, kMove, NewOpAddrTyped(0x48, kTypeByte), NewOpConst8(1));
  Add(main_code, kMove, NewOpAddrTyped(0x49, kTypeByte), NewOpConst8(2));
  w.Define("main", main_code);
}

// Classes and visits as the call tree gives them for this program.
void Classify(World& w) {
  Sink sink;
  ASSERT_TRUE(w.procs.BuildCallTree(sink).ok());
  const auto f = [&](const char* n) -> PROC_RECORD& {
    return w.procs.Proc(w.procs.FunctionIndex(w.prc_host.Name(n)));
  };
  // Set after the tree is built, so these values are the ones the placer sees. Main calls add
  // twice and once a single time, hence 2 and 1 in the middle count. The handler is reached by
  // interrupt and counts in the last one.
  f("add").Class = kClassSeparate;
  f("add").Visits = {0, 2, 0};
  f("once").Class = kClassSeparate;
  f("once").Visits = {0, 1, 0};
  f("isr").Class = kClassRoot;
  f("isr").Visits = {0, 0, 1};
  f("main").Visits = {0, 1, 0};
}

TEST(PlacerGpsim, CallsVectorsAndHandlersRunAfterPlacement) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  // Each level gets a fresh World, since labels, tables and images keep their state. The expected
  // RAM is the same at all three levels: optimizing may change the code but not its effect.
  for (uint16_t level : {0, 9, 16}) {
    World w;
    w.level = level;
    w.procs.InitFunctionTables();
    BuildProgram(w);
    Classify(w);
    // 169 is the status for no error. 16384 words are the 32 KB of program memory of this part.
    ASSERT_EQ(w.segs.InitRomSegments(16384), 169);
    PlacementLayout layout;
    layout.save_area = 0x1E0;  // outside the access bank
    layout.scratch_size = 2;
    Status status = w.placer.PlaceCode(layout);
    ASSERT_TRUE(status.ok()) << int(status.code) << " " << status.detail;
    ASSERT_TRUE(w.images.ResolveLabels().ok());

    // Reset GOTO at word 0, the dispatcher at word 4, every function placed once.
    MACHINE_RECORD r;
    w.images.ReadRomWord(r, 0);
    EXPECT_EQ(r.InstrId, op::GOTO);
    const uint16_t main_f = w.procs.FunctionIndex(w.prc_host.Name("main"));
    const uint16_t once_f = w.procs.FunctionIndex(w.prc_host.Name("once"));
    // Classify does not set CalledFrom, so the value has to come from the code being tested.
    EXPECT_EQ(w.procs.Proc(once_f).CalledFrom, main_f);
    for (uint16_t f = 1; f <= w.procs.Count(); ++f) EXPECT_TRUE(w.procs.Proc(f).Placed) << f;
    // Callees come before their callers.
    const uint32_t main_at = w.images.FunctionRomAddress(w.procs.Proc(main_f).EntryLabel);
    EXPECT_GT(main_at, w.images.FunctionRomAddress(w.procs.Proc(once_f).EntryLabel));
    ASSERT_FALSE(w.placer.Ranges().empty());

    RomOutput out;
    const IsaTableDevice device = test::Pic18f452TestDevice();
    const std::string hex = out.HexText(w.images, device, 0, test::NoConstTables());
    const std::string dir = jx::test::MakeTempDir("placer");
    std::ofstream(dir + "/p.hex", std::ios::binary) << hex;
    // An independent disassembler sees the reset GOTO to main and the interrupt code at 0008.
    if (FILE* pipe = popen(("gpdasm -p p18f452 " + dir + "/p.hex 2>/dev/null").c_str(), "r")) {
      std::string text;
      char buffer[256];
      while (fgets(buffer, sizeof buffer, pipe)) text += buffer;
      pclose(pipe);
      char expected[64];
      // ROM addresses are counted in words and the disassembler prints bytes, hence the doubling.
      // Word 4, the interrupt address, shows up as 000008 for the same reason.
      std::snprintf(expected, sizeof expected, "goto    0x%06x", main_at * 2);
      EXPECT_NE(text.find("000000:"), std::string::npos) << text;
      EXPECT_NE(text.find(expected), std::string::npos) << text;
      EXPECT_NE(text.find("000008:  0000  nop"), std::string::npos) << text;
    }
    jx::test::GpsimRequest req;
    req.processor = "p18f452";
    req.program = dir + "/p.hex";
    // Main ends in an endless GOTO to itself (ICD mode): its last two words.
    req.stop_address = (main_at + w.procs.Proc(main_f).LengthWords - 2) * 2;
    req.ram = {0x40, 0x41, 0x42, 0x43, 0x46, 0x70};
    jx::test::GpsimResult run = jx::test::RunGpsim(req);
    ASSERT_TRUE(run.ok) << run.error;
    ASSERT_TRUE(run.reached_stop) << run.log_file;
    // Words are stored low byte first: 304 is 0x130, so 0x40 holds 0x30 and 0x41 holds 0x01.
    EXPECT_EQ(run.ram[0x40] | (run.ram[0x41] << 8), 304) << "level " << level;
    EXPECT_EQ(run.ram[0x42] | (run.ram[0x43] << 8), 314);
    EXPECT_EQ(run.ram[0x46], 0x55);
    EXPECT_EQ(run.ram[0x70], 2) << "the handler ran once per requested interrupt";
  }
}

// A byte table read through the table pointer, from main, with and without interrupt code in
// the program (then interrupts are held off around the read and enabled again after it).
TEST(PlacerGpsim, ConstantTableRoutineReturnsItsElements) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  for (bool with_isr : {false, true}) {
    World w;
    w.procs.InitFunctionTables();
    EXPR_RECORD table;
    InitExprRecord(table);
    EmitInstr(table, 113, kOpNone, 0, 0);  // header
    const uint8_t values[] = {0x11, 0x22, 0x33, 0x44, 0x55};
    // One record per element in index order, so index 3 has to return 0x44.
    for (uint8_t v : values) EmitInstr(table, 83, kOpConst, v, 0);
    Status status;
    w.procs.DefineLibraryFunction(w.prc_host.Name("tab"), 0, 0, 1, table, status, 1, 0);
    ASSERT_TRUE(status.ok()) << status.detail;
    const uint16_t tab = w.procs.FunctionIndex(w.prc_host.Name("tab"));
    ASSERT_NE(tab, 0);
    if (with_isr) {
      EXPR_RECORD isr;
      InitFunctionCode(isr);
      Add(isr, kInc, NewOpAddrTyped(0x70, kTypeByte), NewOpNone(), NewOpConst8(1));
      w.isr = w.Define("isr", isr);
      w.procs.Proc(w.isr).Class = kClassRoot;
      w.procs.Proc(w.isr).Visits = {0, 0, 1};
    }
    EXPR_RECORD main_code;
    InitFunctionCode(main_code);
    // Only the global enable is set and no interrupt source, so isr is in the program without
    // being run. What counts is that bit 7 is still set after the reads. Without a handler it
    // starts at 0 and must stay 0.
    Add(main_code, kMove, NewOpAddrTyped(kPlacerIntcon, kTypeByte), NewOpConst8(with_isr ? 0x80 : 0));
    // Index and target address: an inner element first, then both ends of the table. The results
    // must be 0x44, 0x11 and 0x55.
    const std::pair<uint8_t, uint16_t> reads[] = {{3, 0x50}, {0, 0x51}, {4, 0x52}};
    for (auto [index, target] : reads) {
      // The index goes to the table routine in W and the element comes back in W, so nothing may
      // come between this load, the call and the store.
      Add(main_code, kMove, NewOpW(), NewOpConst8(index));
      Call(w, main_code, "tab", 0, {});
      Add(main_code, kMove, NewOpAddrTyped(target, kTypeByte), NewOpW());
    }
    // Keeps INTCON as it is after the last read, for the check of bit 7.
    Add(main_code, kMove, NewOpAddrTyped(0x53, kTypeByte), NewOpAddrTyped(kPlacerIntcon, kTypeByte));
    const uint16_t main_f = w.Define("main", main_code);
    w.procs.Proc(main_f).Visits = {0, 1, 0};
    // No call tree is built in this test, so class and visits are filled in by hand. The 3 stands
    // for the three reads in main.
    PROC_RECORD& t = w.procs.Proc(tab);
    t.Class = kClassConst;
    t.Visits = {0, 3, 0};
    ASSERT_EQ(w.segs.InitRomSegments(16384), 169);
    PlacementLayout layout;
    layout.save_area = 0x1E0;
    status = w.placer.PlaceCode(layout);
    ASSERT_TRUE(status.ok()) << int(status.code) << " " << status.detail;
    ASSERT_TRUE(w.images.ResolveLabels().ok());
    EXPECT_TRUE(t.Placed);
    // The table's range for the debug files ends at its RETURN, not in its data words.
    bool found = false;
    for (size_t i = 0; i < w.placer.Ranges().size(); ++i) {
      FunctionRange range;
      ASSERT_TRUE(w.placer.GetFunctionRange(i, range));
      // A range carries the name id of its function and not its table index, so it is matched by
      // NameId.
      if (range.IdentId != t.NameId) continue;
      found = true;
      MACHINE_RECORD last;
      // End is the byte address of the last word itself, not one past it, so halving it gives the
      // word that must be the RETURN.
      w.images.ReadRomWord(last, range.End / 2);
      EXPECT_EQ(last.InstrId, op::RETURN);
      EXPECT_EQ(range.Start, w.images.FunctionRomAddress(t.EntryLabel) * 2);
    }
    EXPECT_TRUE(found);
    FunctionRange none;
    // An index equal to the number of ranges is already out of range and must give false.
    EXPECT_FALSE(w.placer.GetFunctionRange(w.placer.Ranges().size(), none));
    RomOutput out;
    const IsaTableDevice device = test::Pic18f452TestDevice();
    const std::string dir = jx::test::MakeTempDir("placer");
    std::ofstream(dir + "/t.hex", std::ios::binary) << out.HexText(w.images, device, 0, test::NoConstTables());
    const uint32_t main_at = w.images.FunctionRomAddress(w.procs.Proc(main_f).EntryLabel);
    jx::test::GpsimRequest req;
    req.processor = "p18f452";
    req.program = dir + "/t.hex";
    // The closing GOTO to itself takes two words. A main at word 100 with 50 words would stop at
    // word 148, byte address 296.
    req.stop_address = (main_at + w.procs.Proc(main_f).LengthWords - 2) * 2;
    req.ram = {0x50, 0x51, 0x52, 0x53};
    jx::test::GpsimResult run = jx::test::RunGpsim(req);
    ASSERT_TRUE(run.ok) << run.error;
    ASSERT_TRUE(run.reached_stop) << run.log_file;
    std::string dump;
    // The first 80 words as text, printed only when the check of 0x50 below fails.
    for (uint32_t a = 0; a < 80; ++a) {
      MACHINE_RECORD m;
      w.images.ReadRomWord(m, a);
      char line[64];
      std::snprintf(line, sizeof line, "%04X id %3u op %04X fl %04X\n", a * 2, m.InstrId, m.Operand, m.Flags);
      dump += line;
    }
    EXPECT_EQ(run.ram[0x50], 0x44) << "with isr " << with_isr << "\n" << dump;
    EXPECT_EQ(run.ram[0x51], 0x11);
    EXPECT_EQ(run.ram[0x52], 0x55);
    EXPECT_EQ(run.ram[0x53] & 0x80, with_isr ? 0x80 : 0) << "interrupts enabled again";
  }
}

// A switch jump table private to main: the index in W picks the label main continues at.
TEST(PlacerGpsim, BranchTableJumpsToTheEntryOfItsIndex) {
  if (!jx::test::GpsimAvailable()) JX_MISSING_TOOL() << "gpsim is not installed";
  for (uint8_t index : {0, 1, 2}) {
    World w;
    w.procs.InitFunctionTables();
    // The labels are made before both functions because the table lists them and main attaches
    // them to its cases.
    const uint16_t cases[] = {w.labels.NewLabel(), w.labels.NewLabel(), w.labels.NewLabel()};
    const uint16_t end = w.labels.NewLabel();
    EXPR_RECORD table;
    InitExprRecord(table);
    // 0xFF9 is PCL, the low byte of the program counter, through which the routine jumps. The
    // label records after it stand in index order, so W = 2 must lead to the third case.
    EmitInstr(table, op::ADDWFC_F, kOpConst, 0xFF9, 0);
    for (uint16_t l : cases) EmitInstr(table, op::DATA_LABEL, kOpConst, l, 0);
    Status status;
    w.procs.DefineLibraryFunction(w.prc_host.Name("@goto10001"), 0, 0, 1, table, status, 1, 0);
    ASSERT_TRUE(status.ok());
    const uint16_t tab = w.procs.FunctionIndex(w.prc_host.Name("@goto10001"));

    EXPR_RECORD main_code;
    InitFunctionCode(main_code);
    Add(main_code, kMove, NewOpW(), NewOpConst8(index));
    Call(w, main_code, "@goto10001", 0, {});
    // Each case stores a value of its own and then jumps to the end. Without the jump, index 0
    // would run through all three stores and leave 0xA2 instead of 0xA0.
    for (int k = 0; k < 3; ++k) {
      Add(main_code, kNop, NewOpNone()).Label = cases[k];
      Add(main_code, kMove, NewOpAddrTyped(0x50, kTypeByte), NewOpConst8(0xA0 + k));
      Add(main_code, kGoto, NewOpLabel(end));
    }
    Add(main_code, kNop, NewOpNone()).Label = end;
    const uint16_t main_f = w.Define("main", main_code);
    w.procs.Proc(main_f).Visits = {0, 1, 0};
    // Main says that it needs a table, and the table names main as its only user. PlaceCallTree
    // places such a table after its user instead of among the callees.
    w.procs.Proc(main_f).NeedsConstTable = 1;
    PROC_RECORD& t = w.procs.Proc(tab);
    t.Class = kClassConst;
    t.PrivateTable = 1;
    t.OnlyUsedBy = main_f;
    t.Visits = {0, 1, 0};
    ASSERT_EQ(w.segs.InitRomSegments(16384), 169);
    status = w.placer.PlaceCode(PlacementLayout{});
    ASSERT_TRUE(status.ok()) << int(status.code) << " " << status.detail;
    ASSERT_TRUE(w.images.ResolveLabels().ok());
    ASSERT_TRUE(t.Placed);
    RomOutput out;
    const IsaTableDevice device = test::Pic18f452TestDevice();
    const std::string dir = jx::test::MakeTempDir("placer");
    std::ofstream(dir + "/b.hex", std::ios::binary) << out.HexText(w.images, device, 0, test::NoConstTables());
    const uint32_t main_at = w.images.FunctionRomAddress(w.procs.Proc(main_f).EntryLabel);
    jx::test::GpsimRequest req;
    req.processor = "p18f452";
    req.program = dir + "/b.hex";
    req.stop_address = (main_at + w.procs.Proc(main_f).LengthWords - 2) * 2;
    req.ram = {0x50};
    jx::test::GpsimResult run = jx::test::RunGpsim(req);
    ASSERT_TRUE(run.ok) << run.error;
    ASSERT_TRUE(run.reached_stop) << run.log_file;
    EXPECT_EQ(run.ram[0x50], 0xA0 + index);
  }
}

TEST(Placer, NoMainAndOutOfRom) {
  World w;
  w.procs.InitFunctionTables();
  EXPR_RECORD code;
  InitFunctionCode(code);
  Add(code, kMove, NewOpAddrTyped(0x44, kTypeByte), NewOpConst8(1));
  w.Define("helper", code);
  w.segs.InitRomSegments(16384);
  // With only helper in the table there is no main to start from, and PlaceCode ends with 59.
  EXPECT_EQ(w.placer.PlaceCode(PlacementLayout{}).code, 59);

  World small;
  small.procs.InitFunctionTables();
  EXPR_RECORD big;
  InitFunctionCode(big);
  // Forty different nonzero constants need a load and a store each. At two words a pair that makes
  // 80 words, more than the whole part has.
  for (int k = 0; k < 40; ++k) Add(big, kMove, NewOpAddrTyped(0x44 + k, kTypeByte), NewOpConst8(k + 1));
  small.Define("main", big);
  // The only function has index 1. Its class lets FindMainFunction find it even when the host
  // names no index.
  small.procs.Proc(1).Class = kClassMain;
  small.segs.InitRomSegments(64);  // a part with 64 words of program memory
  PlacementLayout layout;
  layout.interrupt_address = -1;
  Status status = small.placer.PlaceCode(layout);
  EXPECT_EQ(status.code, 60);
  // The reset GOTO takes words 0 and 1, and no interrupt code is placed. What is left runs from
  // word 2 to word 63, printed in bytes as 00004-0007E after the name of the function that did not
  // fit.
  EXPECT_NE(small.err_text.find("  main\r\n  Seg 00004-0007E"), std::string::npos) << small.err_text;
}

}  // namespace
}  // namespace jx::codegen
