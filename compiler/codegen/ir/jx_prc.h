// The function table: one entry per C function, library routine and constant table, the
// global code array that holds every finished function's intermediate code, the call tree
// with its classification (inline or called), the return-stack check and the local-RAM frame
// bases of the static overlay.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "compiler/codegen/ir/jx_ir_code.h"
#include "compiler/codegen/ir/jx_ir_list.h"

namespace jx::ir {

// PROC_CLASS
enum ProcClass : uint8_t {
  kClassUnknown = 0,
  kClassInline = 1,
  kClassSeparate = 2,
  kClassConst = 3,
  kClassConstBT = 4,
  kClassRoot = 5,
  kClassMain = 6,
  kClassSeparateAsm = 7,
  kClassNotUsed = 8,
};
std::string_view ProcClassText(uint8_t proc_class);

// Returned by FindInterruptSlotOfFunction for a function that handles no interrupt.
inline constexpr int kNoInterruptSlot = 65534;

struct PROC_RECORD {
  uint16_t NameId = 0;
  uint16_t EntryLabel = 0;
  uint8_t RootClass = kClassUnknown;
  uint8_t Class = kClassUnknown;
  uint8_t DeclaredClass = kClassUnknown;
  uint16_t FrameBase = 0;
  std::array<uint16_t, 33> RamMap{};  // elements 1..32
  uint16_t Dyn = 0;
  uint16_t Local = 0;
  uint16_t Total = 0;
  uint16_t Params = 0;  // 16 bits: parameter codes up to 128 give 256 bytes
  uint32_t CodeStart = 0;
  uint16_t CodeCount = 0;
  std::array<uint16_t, 3> Visits{};     // [1] main/task tree, [2] interrupt tree
  std::array<uint16_t, 3> CallCount{};  // same trees
  uint8_t ManyCallSites = 0;
  uint8_t Walked = 0;
  uint8_t Placed = 0;
  uint16_t CallList = 0;
  uint8_t Page = 0;
  uint16_t LengthWords = 0;
  uint16_t SameAs = 0;
  uint16_t ExitLabel = 0;
  uint16_t CalledFrom = 0;
  uint16_t OrgSegment = 0;
  uint8_t OrgKeep = 0;
  uint16_t OrgRamStart = 0;
  int32_t OnlyUsedBy = -1;
  uint8_t NeedsConstTable = 0;
  uint8_t PrivateTable = 0;
  uint8_t BackEndMark = 0;
  uint8_t IsTask = 0;
  // The function's own frame lies apart from the overlay (an RTOS task: its locals keep their
  // values while the scheduler, other tasks and the handlers run between its yields); its
  // callees' frames start at its frame base.
  uint8_t FrameApart = 0;
  uint16_t ConstTableLabel = 0;
  uint16_t SortSlot = 0;
  // Set by placement: the optimizer made the code call a shared instruction sequence (a
  // subroutine that calls nothing), one return-stack level below the function's own.
  uint8_t CallsSharedCode = 0;
};

// One call edge: callee function index, next edge of the same caller (0 = end), and the bytes
// of the caller's frame in use at the call.
struct CALL_EDGE {
  uint16_t Proc = 0;
  uint16_t Next = 0;
  uint16_t Extra = 0;
};

// What the function table needs from the identifier table, the interrupt tables, the RTOS
// library, the #org segments, the device and the front end's RAM allocator.
class ProcTableHost {
 public:
  virtual ~ProcTableHost() = default;

  // Identifier facts of a function name.
  struct FunctionDecl {
    uint16_t entry_label = 0;  // the function identifier's Location
    uint16_t identifier = 0;   // identifier index of the function (0 when none)
    bool inline_attr = false;
    bool separate_attr = false;
    bool asm_attr = false;  // the "Separate/asm" attribute (16)
  };
  virtual FunctionDecl DescribeFunction(uint16_t name_id) = 0;
  virtual std::string NameText(uint16_t name_id) = 0;
  // The name id of a text without interning it; 0 when unknown.
  virtual uint16_t LookupName(std::string_view text) = 0;
  // Name id of main; 0 when the name was never seen.
  virtual uint16_t MainNameId() = 0;
  // Identifier attribute 19 of the constant array with that identifier id (a bit table).
  virtual bool IsBitTableArray(uint32_t identifier) = 0;
  // Address-taken functions whose parameter list matches the function-pointer type.
  virtual std::vector<uint16_t> FunctionsForPointer(uint16_t pointer_type) = 0;
  // Every function whose address is taken (names), whatever pointer type holds it.
  virtual std::vector<uint16_t> AddressTakenFunctions() { return {}; }
  // The current source line (for definitions with line 0).
  virtual uint16_t CurrentLine() = 0;

  // Interrupt slots (-1 default handler, 0 global handler, others named interrupts).
  virtual bool InterruptSlotTaken(int slot) = 0;
  virtual void SetInterruptHandler(int slot, uint16_t function_index) = 0;
  virtual int FindInterruptSlotOfFunction(uint16_t function_index) = 0;
  // A handler of a high-priority (FAST) interrupt: it may interrupt a low-priority handler.
  virtual bool HighPriorityHandler(uint16_t function_index) { return false; }
  virtual bool AnyInterruptHandler() = 0;
  virtual bool AnyNamedInterruptHandler() = 0;
  virtual bool GlobalInterruptHandler() = 0;

  // RTOS: the task a function is bound to (0 none), and the function name of task t.
  virtual uint16_t TaskOfFunction(uint16_t name_id) = 0;
  virtual uint16_t TaskFunctionId(uint16_t task) = 0;

  // #org blocks: whether one is open (#ORG ... DEFAULT: the library routines generated inside
  // take its segment; a single #org segment belongs to the function behind it alone), and
  // attaching its segment to a new function.
  virtual bool InOrgBlock() = 0;
  virtual void AttachOrgSegment(PROC_RECORD& function, bool private_table) = 0;

  // Device facts.
  virtual uint16_t ScratchSize() = 0;
  virtual uint32_t ProgramWords() = 0;
  virtual uint16_t ProgramPages() = 0;

  // The front end's RAM allocator: globals (returns the interrupt save-area start), the
  // working RAM map restore, and one function's locals (placed at or above FrameBase; fills
  // RamMap, may update Local and Dyn, returns how far the frame had to move up).
  virtual uint16_t AllocateGlobalVariables(uint16_t reserve, Status& status) = 0;
  virtual void RestoreRamMap() = 0;
  virtual uint16_t AllocateFunctionVariables(PROC_RECORD& function, Status& status) = 0;

  // Progress of link stage 'A' (sub-stage digits '1' to '4').
  virtual void OnSubStage(char digit) {}
};

// Per-core rules of the call tree.
struct ProcTableCore {
  // 14-bit core: an Unknown function reached exactly once becomes Inline at once.
  bool inline_single_visit = false;
  // Interrupt save area: scratch size + base (+1 above 32768 words when counted, +1 Shared,
  // +1 below 3 pages).
  uint16_t save_area_base = 13;
  bool count_large_program = true;
  // JUMP_TO_ISR saves the context into the area before it jumps (14-bit core), so the area is
  // as large as a dispatcher's; otherwise it is one byte.
  bool isr_jump_saves_context = false;

  static ProcTableCore Core16() { return {false, 13, true, false}; }
  static ProcTableCore Core14() { return {true, 3, false, true}; }
};

class ProcTable {
 public:
  // A table bound to the services it needs. A default-constructed table must be bound before
  // use, so a compile context can hold one as a plain member and bind it once.
  ProcTable();
  ProcTable(ProcTableHost& host, LabelCounter& labels, ProcTableCore core = ProcTableCore::Core16());
  void Bind(ProcTableHost& host, LabelCounter& labels, ProcTableCore core = ProcTableCore::Core16());

  // Compile set-up: empties the function, edge and code tables.
  void InitFunctionTables();
  void InitCallTree();

  // Front end: one open function at a time.
  void BeginFunction(uint16_t name_id, uint16_t local_bytes, uint8_t param_code, Status& status,
                     bool is_const, uint8_t interrupt_slot);
  void AppendFunctionCode(const EXPR_RECORD& expr, uint16_t line, Status& status);
  void AppendCodeAt(const EXPR_RECORD& expr, uint32_t position, uint16_t line, Status& status);
  void EndFunction(uint16_t local_bytes, Status& status);
  // Opens the defined function NAME_ID again with no code: what is appended until EndFunction
  // becomes its code (its record, frame and class stay). The link stages complete "@cinit" so
  // once the RAM is placed.
  void ReopenFunction(uint16_t name_id, Status& status);
  // kind 0 a routine, 1 a shared constant table, 2 a constant table private to the open
  // function.
  void DefineLibraryFunction(uint16_t name_id, uint16_t local_bytes, uint8_t param_code,
                             uint16_t line, const EXPR_RECORD& code, Status& status,
                             uint8_t kind, uint8_t interrupt_slot);

  uint8_t CurrentFunctionClass() const;
  void SetCurrentFunctionClass(uint8_t proc_class);
  uint16_t CurrentFunctionName() const;
  uint32_t NextSwitchTableId(uint16_t& line) const;
  void ReplaceRecordLabel(uint16_t old_label, uint16_t new_label);

  uint16_t FunctionIndex(uint16_t name_id) const;
  uint16_t ConstTableAddress(uint16_t name_id) const;
  uint16_t ConstTableValue(uint32_t table, uint16_t element) const;
  uint8_t ConstTableElementKind(uint32_t table, uint16_t element) const;
  bool ConstTableIsBitTable(uint32_t table) const;
  uint16_t ConstTableLength(uint32_t table) const;
  // Removes COUNT elements from element FIRST (counted from 0) on.
  void DeleteConstRecords(uint32_t table, uint16_t first, uint16_t count);
  bool GetFunctionInfo(uint16_t index, uint16_t& name_id, std::array<uint16_t, 33>& ram_map,
                       uint16_t& calls, uint16_t& dyn) const;
  // Before placement (stage 'A' and the placer): main's levels (or an RTOS task's at the
  // scheduler's level, when deeper) and the deepest interrupt handler's, with the current
  // classes; every function that is not expanded in line counted as called.
  void GetStackDepths(int& main_depth, int& interrupt_depth);
  // The interrupt priorities that have a handler (0, 1, or 2 with a high-priority handler over
  // low-priority ones): each can come on top of the code below it.
  int InterruptPriorities();
  // After placement: the return-stack levels the program reaches. A function expanded in line
  // or entered by a jump (called once, its final jump back to the call site) takes none; one
  // that calls a shared instruction sequence takes one more below it.
  struct StackUse {
    int main = 0;       // main's deepest chain (main is entered without a call), or a task's
    // The deepest interrupt handler's, its entry included (a high-priority handler's on top
    // of the deepest low-priority one's: it interrupts that too).
    int interrupt = 0;
    // The deepest chain of all: main's or a task's with the handler on top, or that of a
    // function nothing here calls (entered by a call) with the handler on top; whether it
    // starts below a task or such a function; its names, outermost first.
    int deepest = 0;
    bool below_root = false;
    uint16_t root = 0;  // name id of the function that starts it (main, a task, ...)
    std::vector<uint16_t> chain;
  };
  StackUse PlacedStackUse();
  // Program word address of a placed function and its length in words; 0xFFFF and length 0
  // when it is not placed. RESOLVE gives the word address of a label (false when undefined).
  using LabelResolver = std::function<bool(uint16_t label, uint32_t& word_address)>;
  uint32_t FunctionAddress(uint16_t name_id, uint16_t& length, const LabelResolver& resolve);
  // Where the function stands for its symbol in the debug outputs: its placed code, for a
  // function expanded in line its first copy, for a routine of an imported module the code the
  // linker placed; 0xFFFF when none exists. Not a callable
  // address for an expanded function.
  uint32_t EntryAddress(uint16_t name_id, const LabelResolver& resolve);
  // The same by name text, without interning it (for the map writer).
  uint32_t FunctionAddressByName(std::string_view name, const LabelResolver& resolve);

  // Link stage 'A': merges constant tables, walks the call tree, classifies the functions.
  // Any error is reported to SINK at the end of the stage; the status is returned as well.
  Status BuildCallTree(ErrorSink& sink);
  // Whether stage 'B' reserves the interrupt save area: a dispatcher of named or #INT_DEFAULT
  // handlers saves the context there.
  bool NeedsInterruptSaveArea();
  // Link stage 'B': places every function's locals at or above its frame base.
  Status AllocateFunctionFrames(ErrorSink& sink);
  // Link stage 'F': the function-table dump of the debug listing.
  void DumpFunctionTable(std::ostream& out, std::string_view eol = "\r\n");

  // State read by code generation, placement and the reports.
  uint16_t Count() const { return static_cast<uint16_t>(procs_.size() - 1); }
  PROC_RECORD& Proc(uint16_t index) { return procs_[index]; }
  const PROC_RECORD& Proc(uint16_t index) const { return procs_[index]; }
  uint16_t OpenFunction() const { return open_; }
  const EXPR_RECORD& OpenCode() const { return open_code_; }
  // Record i (from 1) of the global code array.
  CODE_RECORD& Code(uint32_t i) { return code_[i]; }
  const CODE_RECORD& Code(uint32_t i) const { return code_[i]; }
  uint32_t CodeCount() const { return code_count_; }
  const CALL_EDGE& Edge(uint16_t i) const { return edges_[i]; }
  uint16_t EdgeCount() const { return edge_count_; }
  uint16_t MaxFrameTop() const { return max_frame_top_; }
  int StackLimit() const { return stack_limit_; }
  void SetStackLimit(int levels) { stack_limit_ = levels; }
  uint16_t InterruptSaveStart() const { return save_area_start_; }
  uint16_t InterruptSaveLast() const { return save_area_last_; }
  void SetJumpToIsrUsed() { jump_to_isr_used_ = 1; }
  // Return-stack levels a call of function F takes, with the current classes.
  int CallDepth(uint16_t f);
  // The functions (indices) a call through a pointer of that type may reach, as the call
  // tree found them; empty for a type no call uses.
  const std::vector<uint16_t>& PointerTargets(uint16_t pointer_type) const;
  // The functions the call record CALL in CALLER reaches that the interrupt code uses too
  // and that keep RAM or call further: when CALLER is main-level code only, the call must
  // run with interrupts disabled. A call through a pointer reaches every function of the
  // pointer's type.
  std::vector<uint16_t> SharedWithInterrupt(uint16_t caller, const CODE_RECORD& call) const;

 private:
  uint16_t CreateRecord(uint16_t name_id, uint16_t local_bytes, uint8_t param_code,
                        bool is_const, uint8_t interrupt_slot, Status& status);
  void TrimAndAppend(const EXPR_RECORD& expr, uint16_t line, std::vector<CODE_RECORD>& target,
                     uint32_t& count, Status& status, uint32_t limit);
  void UpdateScratch(PROC_RECORD& f, uint8_t temp_bytes);
  uint16_t FindConstTable(uint32_t table) const;
  void MergeConstTables();
  void WalkCallTree(uint16_t name_id, uint64_t base, int tree, Status& status);
  void AddEdge(uint16_t from, uint16_t to, uint16_t extra, Status& status);
  void RaiseFrameTop(const PROC_RECORD& f, uint32_t base);
  void PropagateFrameBase(uint16_t f, uint32_t base, int tree, Status& status);
  void JoinPointerGroup(const std::vector<uint16_t>& members);
  void SettlePointerGroups(Status& status);
  int MembersBelow(uint16_t f, const std::vector<uint8_t>& member, std::vector<int>& below);
  void MarkInterruptReached(uint16_t f, std::vector<uint8_t>& seen);
  int Depth(uint16_t f);
  // The level a call of F takes itself: none when it is expanded in line, or (PLACED) entered
  // by a jump.
  int OwnLevel(uint16_t f, bool placed) const;
  // Return-stack levels in use where the RTOS scheduler runs (its function's calls below
  // main, counted as OwnLevel counts them); -1 when there is no scheduler or main does not
  // reach it. CHAIN, when given, receives the names from main's callee down to the
  // scheduler's function.
  int SchedulerLevel(bool placed, std::vector<uint16_t>* chain);
  bool IsInterruptHandler(uint16_t f);
  // A root that is neither an interrupt handler nor an RTOS task nor a routine that calls
  // through pointers go through: a function nothing here calls.
  bool IsStackRoot(uint16_t f);
  void StackDepths(int& main_depth, int& interrupt_depth);
  void SetClass(PROC_RECORD& f, uint8_t proc_class);
  void ClassifyFunctions(Status& status);
  void SortFunctionsByFrame();
  void AllocateFunctionLocals(uint16_t f, bool main_pass, Status& status);

  ProcTableHost* host_ = nullptr;
  LabelCounter* labels_ = nullptr;
  ProcTableCore core_;
  std::vector<PROC_RECORD> procs_;  // element 0 unused
  std::unordered_map<uint16_t, uint16_t> index_by_name_;
  std::vector<CALL_EDGE> edges_;
  std::vector<uint16_t> edge_tail_;  // last edge of each function's list
  uint16_t edge_count_ = 0;
  std::vector<CODE_RECORD> code_;  // global code array, used from 1
  uint32_t code_count_ = 0;
  EXPR_RECORD open_code_;
  uint16_t open_ = 0;
  uint16_t max_frame_top_ = 0;
  uint16_t scheduler_function_ = 0;  // the function holding the RTOS scheduler's dispatch
  int stack_limit_ = 0;
  uint16_t save_area_start_ = 0;
  uint16_t save_area_last_ = 0;
  uint8_t jump_to_isr_used_ = 0;
  std::vector<int> depth_memo_;  // -1 = not computed; cleared whenever a class changes
  std::vector<uint8_t> call_helper_;  // the routines calls through a pointer go through
  // The functions one pointer type may reach share one tree, and those that never reach one
  // another one frame base, so a call through the pointer stores its arguments at few places:
  // these are the groups of such functions (group 0 unused) and each function's group (0 none).
  std::unordered_map<uint16_t, std::vector<uint16_t>> pointer_targets_;
  std::vector<std::vector<uint16_t>> pointer_groups_;
  std::vector<uint16_t> pointer_group_;
};

}  // namespace jx::ir
