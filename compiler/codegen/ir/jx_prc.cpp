#include "compiler/codegen/ir/jx_prc.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <map>
#include <system_error>

#include "compiler/codegen/emit/jx_pic18_ids.h"

namespace jx::ir {

namespace {

constexpr uint16_t kMaxFunctions = 65534;  // 65535 means none in a 16-bit reference

// Parameter bytes from the 8-bit parameter code, computed wide enough for 128 -> 256.
uint16_t ParamBytes(uint8_t code) {
  if (code <= 64) return code;
  if (code <= 128) return static_cast<uint16_t>((code - 64) * 4);
  return static_cast<uint16_t>((code - 128) * 2);
}

bool IsDroppableTail(const CODE_RECORD& r) {
  if (r.Op == kNop) return true;
  if (r.Dest.Kind != kOpW) return false;
  switch (r.Op) {
    case kBitTest: case kNotBitTest: case kEndFunc: case kMachCode: case kReturn: case kCGen:
      return false;
    default:
      return true;
  }
}

// The records of EXPR that a function keeps: a tail of plain records and of operations whose
// only result is W is dropped; a dropped record that defines a label stays as a NOP with it.
std::vector<CODE_RECORD> TrimmedRecords(const EXPR_RECORD& expr, uint16_t line) {
  uint16_t keep = expr.Count;
  while (keep >= 1 && IsDroppableTail(expr[keep])) --keep;
  std::vector<CODE_RECORD> out;
  out.reserve(expr.Count);
  for (uint16_t i = 1; i <= expr.Count; ++i) {
    if (i <= keep) {
      out.push_back(expr[i]);
    } else if (expr[i].Label != 0) {
      CODE_RECORD label_only;
      label_only.Label = expr[i].Label;
      label_only.Dest.Kind = kOpNone;
      out.push_back(label_only);
    } else {
      continue;
    }
    out.back().Line = line;
  }
  return out;
}

bool IsConstTableClass(uint8_t c) { return c == kClassConst || c == kClassConstBT; }

// A routine of an imported module: always called, its code placed by the linker.
bool IsImportedRoutine(const PROC_RECORD& f) { return f.DeclaredClass == kClassSeparateAsm; }

// Bytes of F's frame that lie in the overlay: its callees' frames start above them. A frame
// kept apart takes none.
uint32_t OverlaidFrame(const PROC_RECORD& f) {
  return f.FrameApart ? 0u : uint32_t{f.Local} + f.Params + f.Dyn;
}

// The frame base of a callee of F reached by a call with EXTRA bytes of F's frame in use.
uint64_t CalleeBase(const PROC_RECORD& f, uint64_t base, uint64_t extra) {
  return f.FrameApart ? base : base + extra + f.Local + f.Params;
}

void Line(std::ostream& out, const std::string& text, std::string_view eol) { out << text << eol; }

std::string RightAlign(uint32_t value, size_t width) {
  std::string text = std::to_string(value);
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

}  // namespace

std::string_view ProcClassText(uint8_t proc_class) {
  static constexpr std::array<std::string_view, 9> kTexts = {
      "Unknown", "Inline", "Separate", "Const", "Const-BT", "Root", "Main", "Separate/asm",
      "Not Used"};
  return proc_class < kTexts.size() ? kTexts[proc_class] : std::string_view("?");
}

ProcTable::ProcTable() {
  InitCallTree();
  InitFunctionTables();
}

ProcTable::ProcTable(ProcTableHost& host, LabelCounter& labels, ProcTableCore core)
    : host_(&host), labels_(&labels), core_(core) {
  InitCallTree();
  InitFunctionTables();
}

void ProcTable::Bind(ProcTableHost& host, LabelCounter& labels, ProcTableCore core) {
  host_ = &host;
  labels_ = &labels;
  core_ = core;
}

// The tables grow with the program: a small program takes little memory.
void ProcTable::InitFunctionTables() {
  procs_.assign(1, PROC_RECORD{});
  index_by_name_.clear();
  edge_count_ = 0;
  code_.assign(1, CODE_RECORD{});
  code_count_ = 0;
  open_ = 0;
  InitFunctionCode(open_code_, 2400);
  max_frame_top_ = 0;
  save_area_start_ = 0;
  save_area_last_ = 0;
  jump_to_isr_used_ = 0;
  depth_memo_.clear();
}

void ProcTable::InitCallTree() {
  edges_.assign(1, CALL_EDGE{});  // edge 0 ends every call list
  edge_tail_.clear();
  edge_count_ = 0;
}

uint16_t ProcTable::FunctionIndex(uint16_t name_id) const {
  auto it = index_by_name_.find(name_id);
  return it == index_by_name_.end() ? 0 : it->second;
}

uint16_t ProcTable::CreateRecord(uint16_t name_id, uint16_t local_bytes, uint8_t param_code,
                                 bool is_const, uint8_t interrupt_slot, Status& status) {
  if (FunctionIndex(name_id) != 0) {
    status.Set(kErrDuplicateFunction);
    return 0;
  }
  if (Count() >= kMaxFunctions) {
    status.Set(kErrLimit, "functions");
    return 0;
  }
  const ProcTableHost::FunctionDecl decl = host_->DescribeFunction(name_id);
  PROC_RECORD f;
  f.NameId = name_id;
  f.EntryLabel = decl.entry_label;
  if (is_const) f.ConstTableLabel = labels_->NewLabel();
  if (decl.inline_attr) {
    f.Class = kClassInline;
  } else if (is_const) {
    f.Class = kClassConst;
  } else if (decl.asm_attr) {
    f.Class = kClassSeparateAsm;
  } else if (decl.separate_attr) {
    f.Class = kClassSeparate;
  } else {
    f.Class = kClassUnknown;
  }
  f.DeclaredClass = f.Class;
  f.Local = local_bytes;
  f.Params = ParamBytes(param_code);
  f.OnlyUsedBy = -1;
  procs_.push_back(f);
  const uint16_t index = Count();
  index_by_name_[name_id] = index;
  if (interrupt_slot > 0) {
    const int slot = interrupt_slot == 255 ? 0 : interrupt_slot == 254 ? -1 : interrupt_slot;
    procs_[index].Class = kClassRoot;
    if (host_->InterruptSlotTaken(slot)) {
      status.Set(kErrDuplicateInterrupt);
    } else {
      host_->SetInterruptHandler(slot, index);
    }
  }
  procs_[index].RootClass = procs_[index].Class;
  UpdateScratch(procs_[index], 0);
  return index;
}

void ProcTable::UpdateScratch(PROC_RECORD& f, uint8_t temp_bytes) {
  f.Dyn = std::max<uint16_t>(f.Dyn, temp_bytes);
  const uint32_t total = uint32_t{f.Local} + f.Params + f.Dyn;
  f.Total = static_cast<uint16_t>(std::min<uint32_t>(total, UINT16_MAX));
}

void ProcTable::BeginFunction(uint16_t name_id, uint16_t local_bytes, uint8_t param_code,
                              Status& status, bool is_const, uint8_t interrupt_slot) {
  if (!status.ok()) return;
  if (FunctionIndex(name_id) != 0) {
    status.Set(kErrDuplicateFunction);
    return;
  }
  if (open_ != 0) {
    status.Set(kErrFunctionIdentifier);
    return;
  }
  InitFunctionCode(open_code_, 2400);
  const uint16_t index = CreateRecord(name_id, local_bytes, param_code, is_const,
                                      interrupt_slot, status);
  open_ = index;
}

void ProcTable::AppendFunctionCode(const EXPR_RECORD& expr, uint16_t line, Status& status) {
  if (!status.ok()) return;
  if (open_ == 0) {
    status.Set(kErrInternal, "CLF");
    return;
  }
  const std::vector<CODE_RECORD> records = TrimmedRecords(expr, line);
  if (uint32_t{open_code_.Count} + records.size() > UINT16_MAX) {
    status.Set(kErrLimit, "function code");
    return;
  }
  for (const CODE_RECORD& r : records) {
    NewCodeRecord(open_code_);
    open_code_.Last() = r;
  }
  UpdateScratch(procs_[open_], expr.TempBytesNeeded);
}

void ProcTable::AppendCodeAt(const EXPR_RECORD& expr, uint32_t position, uint16_t line,
                             Status& status) {
  if (!status.ok()) return;
  if (open_ == 0) {
    status.Set(kErrInternal, "CLF");
    return;
  }
  const uint32_t old_count = open_code_.Count;
  if (position < 1 || position > old_count + 1 || old_count + expr.Count > UINT16_MAX) {
    status.Set(kErrLimit, "switch table");
    return;
  }
  for (uint16_t i = 0; i < expr.Count; ++i) NewCodeRecord(open_code_);
  auto& items = open_code_.Items;
  std::move_backward(items.begin() + position, items.begin() + old_count + 1,
                     items.begin() + old_count + 1 + expr.Count);
  for (uint16_t i = 1; i <= expr.Count; ++i) {
    items[position + i - 1] = expr[i];
    items[position + i - 1].Line = line;
  }
  UpdateScratch(procs_[open_], expr.TempBytesNeeded);
}

void ProcTable::EndFunction(uint16_t local_bytes, Status& status) {
  if (!status.ok()) return;
  if (open_ == 0) {
    status.Set(kErrInternal, "CLF");
    return;
  }
  PROC_RECORD& f = procs_[open_];
  f.Local = local_bytes;
  UpdateScratch(f, 0);
  f.CodeStart = code_count_ + 1;
  f.CodeCount = open_code_.Count;
  code_.insert(code_.end(), open_code_.Items.begin() + 1,
               open_code_.Items.begin() + 1 + open_code_.Count);
  code_count_ += open_code_.Count;
  open_ = 0;
  InitFunctionCode(open_code_, 2400);
}

void ProcTable::ReopenFunction(uint16_t name_id, Status& status) {
  if (!status.ok()) return;
  const uint16_t index = FunctionIndex(name_id);
  if (index == 0 || open_ != 0) {
    status.Set(kErrInternal, "REOPEN");
    return;
  }
  InitFunctionCode(open_code_, 2400);
  open_ = index;
}

void ProcTable::DefineLibraryFunction(uint16_t name_id, uint16_t local_bytes,
                                      uint8_t param_code, uint16_t line,
                                      const EXPR_RECORD& code, Status& status, uint8_t kind,
                                      uint8_t interrupt_slot) {
  if (!status.ok()) return;
  const uint16_t index = CreateRecord(name_id, local_bytes, param_code, kind != 0,
                                      interrupt_slot, status);
  if (index == 0) return;
  if (kind == 2 && open_ != 0) {
    procs_[open_].NeedsConstTable = 1;
    procs_[index].OnlyUsedBy = open_;
    procs_[index].PrivateTable = 1;
  }
  if (host_->InOrgBlock()) host_->AttachOrgSegment(procs_[index], kind == 2);
  if (line == 0) line = host_->CurrentLine();
  const std::vector<CODE_RECORD> records = TrimmedRecords(code, line);
  PROC_RECORD& f = procs_[index];
  f.CodeStart = code_count_ + 1;
  f.CodeCount = static_cast<uint16_t>(records.size());
  code_.insert(code_.end(), records.begin(), records.end());
  code_count_ += static_cast<uint32_t>(records.size());
  UpdateScratch(f, code.TempBytesNeeded);
  if (kind != 0) {
    const bool ends_with_retlw =
        f.CodeCount >= 2 && code_[f.CodeStart + f.CodeCount - 2].Op == kMachCode &&
        code_[f.CodeStart + f.CodeCount - 2].Src1.Value == jx::codegen::op::RETLW;
    if (!ends_with_retlw) f.ExitLabel = 1;
  }
}

uint8_t ProcTable::CurrentFunctionClass() const { return open_ ? procs_[open_].Class : 0; }

void ProcTable::SetCurrentFunctionClass(uint8_t proc_class) {
  if (open_) procs_[open_].Class = proc_class;
}

uint16_t ProcTable::CurrentFunctionName() const { return open_ ? procs_[open_].NameId : 0; }

uint32_t ProcTable::NextSwitchTableId(uint16_t& line) const {
  line = host_->CurrentLine();
  return uint32_t{open_code_.Count} + 1;
}

void ProcTable::ReplaceRecordLabel(uint16_t old_label, uint16_t new_label) {
  for (uint16_t i = 1; i <= open_code_.Count; ++i) {
    if (open_code_.Items[i].Label == old_label) open_code_.Items[i].Label = new_label;
  }
}

uint16_t ProcTable::FindConstTable(uint32_t table) const {
  const uint16_t name = host_->LookupName("@const" + std::to_string(table));
  return name == 0 ? 0 : FunctionIndex(name);
}

uint16_t ProcTable::ConstTableAddress(uint16_t name_id) const {
  const uint16_t index = FunctionIndex(name_id);
  if (index != 0 && IsConstTableClass(procs_[index].Class)) return procs_[index].ConstTableLabel;
  return index;
}

uint16_t ProcTable::ConstTableValue(uint32_t table, uint16_t element) const {
  const uint16_t index = FindConstTable(table);
  if (index == 0 || uint32_t{element} + 1 >= procs_[index].CodeCount) return 0;
  return static_cast<uint16_t>(code_[procs_[index].CodeStart + element + 1].Src2.Value);
}

uint8_t ProcTable::ConstTableElementKind(uint32_t table, uint16_t element) const {
  const uint16_t index = FindConstTable(table);
  if (index == 0 || uint32_t{element} + 1 >= procs_[index].CodeCount) return 0;
  return code_[procs_[index].CodeStart + element + 1].Src2.Kind;
}

bool ProcTable::ConstTableIsBitTable(uint32_t table) const {
  const uint16_t index = FindConstTable(table);
  return index != 0 && procs_[index].Class == kClassConstBT;
}

uint16_t ProcTable::ConstTableLength(uint32_t table) const {
  const uint16_t index = FindConstTable(table);
  if (index == 0 || procs_[index].CodeCount == 0) return 0;
  return procs_[index].CodeCount - 1;
}

void ProcTable::DeleteConstRecords(uint32_t table, uint16_t first, uint16_t count) {
  const uint16_t index = FindConstTable(table);
  if (index == 0) return;
  PROC_RECORD& f = procs_[index];
  const uint32_t elements = f.CodeCount > 0 ? f.CodeCount - 1u : 0u;
  if (first >= elements) return;
  count = static_cast<uint16_t>(std::min<uint32_t>(count, elements - first));
  auto begin = code_.begin() + f.CodeStart + 1;
  std::move(begin + first + count, begin + elements, begin + first);
  f.CodeCount = static_cast<uint16_t>(f.CodeCount - count);
}

bool ProcTable::GetFunctionInfo(uint16_t index, uint16_t& name_id,
                                std::array<uint16_t, 33>& ram_map, uint16_t& calls,
                                uint16_t& dyn) const {
  if (index == 0 || index > Count()) return false;
  const PROC_RECORD& f = procs_[index];
  name_id = f.NameId;
  ram_map = f.RamMap;
  calls = static_cast<uint16_t>(f.Visits[1] + f.Visits[2]);
  dyn = f.Class == kClassSeparate && calls == 0 ? 0 : f.Dyn;
  return true;
}

// ---- Stage 'A' -------------------------------------------------------------------------

void ProcTable::MergeConstTables() {
  for (uint16_t i = 1; i <= Count(); ++i) {
    PROC_RECORD& f = procs_[i];
    if (f.Class != kClassConst) continue;
    const std::string name = host_->NameText(f.NameId);
    if (name.rfind("@const", 0) != 0) continue;
    const std::string digits = name.substr(6, 15);
    uint32_t number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size()) continue;
    if (host_->IsBitTableArray(number)) f.Class = f.DeclaredClass = kClassConstBT;
  }
  // Tables are compared element by element (kind, value and offset, so an address table never
  // merges with a table of equal numbers); a content hash keeps the comparison local.
  auto element = [this](const PROC_RECORD& f, uint16_t k) -> const OPERAND& {
    return code_[f.CodeStart + k].Src2;
  };
  auto same_elements = [&](const PROC_RECORD& a, const PROC_RECORD& b) {
    if (a.CodeCount != b.CodeCount) return false;
    for (uint16_t k = 1; k < a.CodeCount; ++k) {
      const OPERAND& x = element(a, k);
      const OPERAND& y = element(b, k);
      if (x.Value != y.Value || x.Kind != y.Kind || x.Offset != y.Offset) return false;
    }
    return true;
  };
  std::map<uint64_t, std::vector<uint16_t>> buckets;
  for (uint16_t i = 1; i <= Count(); ++i) {
    const PROC_RECORD& f = procs_[i];
    if (!IsConstTableClass(f.Class)) continue;
    uint64_t hash = f.CodeCount;
    for (uint16_t k = 1; k < f.CodeCount; ++k) {
      hash = hash * 1000003u + element(f, k).Value + (uint64_t{element(f, k).Kind} << 40);
    }
    buckets[hash].push_back(i);
  }
  for (auto& [hash, tables] : buckets) {
    for (uint16_t i : tables) {
      if (procs_[i].SameAs != 0) continue;
      for (uint16_t j : tables) {
        if (j == i || procs_[j].OrgSegment != 0) continue;
        if (same_elements(procs_[i], procs_[j])) procs_[j].SameAs = procs_[i].NameId;
      }
    }
  }
}

void ProcTable::RaiseFrameTop(const PROC_RECORD& f, uint32_t base) {
  const uint32_t top = base + OverlaidFrame(f);
  max_frame_top_ = static_cast<uint16_t>(std::min<uint32_t>(std::max<uint32_t>(max_frame_top_, top),
                                                            UINT16_MAX));
}

void ProcTable::AddEdge(uint16_t from, uint16_t to, uint16_t extra, Status& status) {
  if (edge_count_ >= UINT16_MAX) {
    status.Set(kErrLimit, "call tree");
    return;
  }
  ++edge_count_;
  if (edge_count_ >= edges_.size()) edges_.resize(std::max<size_t>(2 * edges_.size(), 64));
  edges_[edge_count_] = CALL_EDGE{to, 0, extra};
  if (edge_tail_.size() < procs_.size()) edge_tail_.resize(procs_.size(), 0);
  const uint16_t tail = procs_[from].CallList == 0 ? 0 : edge_tail_[from];
  if (tail == 0) procs_[from].CallList = edge_count_;
  else edges_[tail].Next = edge_count_;
  edge_tail_[from] = edge_count_;
  depth_memo_.clear();
}

void ProcTable::WalkCallTree(uint16_t name_id, uint64_t base, int tree, Status& status) {
  if (!status.ok()) return;
  const uint16_t f = FunctionIndex(name_id);
  if (f == 0) {
    const std::string name = host_->NameText(name_id);
    if (name != "@cinit") status.Set(kErrUndefinedFunction, name);
    return;
  }
  if (procs_[f].OrgRamStart > 0) base = procs_[f].OrgRamStart;
  if (base + OverlaidFrame(procs_[f]) > UINT16_MAX) {
    status.Set(kErrLimit, "RAM frame");
    return;
  }
  RaiseFrameTop(procs_[f], base);
  ++procs_[f].CallCount[tree];

  if (procs_[f].Walked) {
    PROC_RECORD& g = procs_[f];
    if (g.Visits[tree] + 1 != g.CallCount[tree]) {
      status.Set(kErrRecursion, host_->NameText(name_id));
      return;
    }
    ++g.Visits[tree];
    if (g.FrameBase < base) PropagateFrameBase(f, static_cast<uint32_t>(base), tree, status);
    return;
  }

  {
    PROC_RECORD& g = procs_[f];
    g.Walked = 1;
    g.Placed = 0;
    g.Visits = {};
    g.CallList = 0;
  }
  const uint32_t first = procs_[f].CodeStart;
  const uint32_t last = first + procs_[f].CodeCount;
  for (uint32_t i = first; i < last && status.ok(); ++i) {
    CODE_RECORD& r = code_[i];
    const uint64_t callee_base = CalleeBase(procs_[f], base, r.Src1.Value);
    if (r.Op == kDisp) {
      scheduler_function_ = f;
      for (uint32_t t = 1; t <= r.Src1.Value && t <= UINT16_MAX; ++t) {
        const uint16_t name = host_->TaskFunctionId(static_cast<uint16_t>(t));
        const uint16_t task = FunctionIndex(name);
        if (task != 0) {
          procs_[task].IsTask = 1;
        } else if (name != 0 && name != 0xFFFF) {
          // A task whose function was declared but never defined.
          status.Set(kErrUndefinedFunction, host_->NameText(name));
          break;
        }
      }
    } else if (r.Op == kFunction && r.Src2.Value >= 0x8000) {
      const uint16_t named = FunctionIndex(r.Src2.Offset);
      if (named != 0) {
        procs_[named].Class = kClassRoot;
        procs_[named].ManyCallSites = 1;
        if (call_helper_.size() <= named) call_helper_.resize(named + 1u, 0);
        call_helper_[named] = 1;
      }
      const uint16_t pointer_type = static_cast<uint16_t>(r.Src2.Value & 0x7FFF);
      const std::vector<uint16_t> targets = host_->FunctionsForPointer(pointer_type);
      if (targets.empty()) {
        status.Set(kErrNoPointerTarget);
        break;
      }
      const uint16_t extra = static_cast<uint16_t>(r.Src1.Value);
      std::vector<uint16_t> reached;
      for (uint16_t target_name : targets) {
        const uint16_t target = FunctionIndex(target_name);
        if (target != 0) {
          if (!IsImportedRoutine(procs_[target])) procs_[target].Class = kClassSeparate;
          procs_[target].ManyCallSites = 1;
          reached.push_back(target);
        }
        WalkCallTree(target_name, callee_base, tree, status);
        if (!status.ok()) break;
        AddEdge(f, target, extra, status);
      }
      if (status.ok() && pointer_targets_.emplace(pointer_type, reached).second) {
        JoinPointerGroup(reached);
      }
    } else if (r.Op == kFunction) {
      uint16_t callee_name = static_cast<uint16_t>(r.Dest.Value);
      const uint16_t callee = FunctionIndex(callee_name);
      if (callee != 0 && IsConstTableClass(procs_[callee].Class) && procs_[callee].SameAs != 0) {
        callee_name = procs_[callee].SameAs;
        r.Dest.Value = callee_name;
        r.Src2.Value = host_->DescribeFunction(callee_name).identifier;
      }
      const uint16_t extra = static_cast<uint16_t>(r.Src1.Value);
      WalkCallTree(callee_name, callee_base, tree, status);
      if (status.ok()) AddEdge(f, FunctionIndex(callee_name), extra, status);
    }
  }
  procs_[f].Visits[tree] = 1;
  procs_[f].FrameBase = static_cast<uint16_t>(base);
}

void ProcTable::PropagateFrameBase(uint16_t f, uint32_t base, int tree, Status& status) {
  if (f == 0 || !status.ok()) return;
  PROC_RECORD& g = procs_[f];
  if (tree == 2 && g.Visits[1] > 0) {
    g.CallCount[2] = static_cast<uint16_t>(g.CallCount[2] + g.Visits[1] - g.Visits[2]);
    g.Visits[2] = g.Visits[1];
  }
  if (g.FrameBase >= base) return;
  if (uint64_t{base} + OverlaidFrame(g) > UINT16_MAX) {
    status.Set(kErrLimit, "RAM frame");
    return;
  }
  RaiseFrameTop(g, base);
  g.FrameBase = static_cast<uint16_t>(base);
  for (uint16_t e = g.CallList; e != 0; e = edges_[e].Next) {
    const CALL_EDGE edge = edges_[e];
    PropagateFrameBase(edge.Proc, static_cast<uint32_t>(CalleeBase(g, base, edge.Extra)), tree, status);
  }
}

const std::vector<uint16_t>& ProcTable::PointerTargets(uint16_t pointer_type) const {
  static const std::vector<uint16_t> kNone;
  auto it = pointer_targets_.find(pointer_type);
  return it == pointer_targets_.end() ? kNone : it->second;
}

std::vector<uint16_t> ProcTable::SharedWithInterrupt(uint16_t caller, const CODE_RECORD& call) const {
  std::vector<uint16_t> shared;
  if (caller == 0 || caller > Count()) return shared;
  const PROC_RECORD& from = procs_[caller];
  if (from.Visits[1] == 0 || from.Visits[2] != 0) return shared;
  std::vector<uint16_t> reached;
  if (call.Src2.Value >= 0x8000) {
    reached = PointerTargets(static_cast<uint16_t>(call.Src2.Value & 0x7FFF));
  } else {
    reached.push_back(FunctionIndex(static_cast<uint16_t>(call.Dest.Value)));
  }
  for (uint16_t f : reached) {
    if (f == 0 || f > Count()) continue;
    const PROC_RECORD& to = procs_[f];
    if (to.Visits[2] > 0 && (to.Total != 0 || to.CallList != 0)) shared.push_back(f);
  }
  return shared;
}

void ProcTable::JoinPointerGroup(const std::vector<uint16_t>& members) {
  if (pointer_group_.size() < procs_.size()) pointer_group_.resize(procs_.size(), 0);
  if (pointer_groups_.empty()) pointer_groups_.emplace_back();  // group 0: none
  uint16_t group = 0;
  for (uint16_t m : members) {
    if (pointer_group_[m] != 0) {
      group = pointer_group_[m];
      break;
    }
  }
  if (group == 0) {
    group = static_cast<uint16_t>(pointer_groups_.size());
    pointer_groups_.emplace_back();
  }
  for (uint16_t m : members) {
    const uint16_t old = pointer_group_[m];
    if (old == group) continue;
    if (old == 0) {
      pointer_group_[m] = group;
      pointer_groups_[group].push_back(m);
      continue;
    }
    // A function two pointer types reach joins their groups.
    for (uint16_t moved : pointer_groups_[old]) {
      pointer_group_[moved] = group;
      pointer_groups_[group].push_back(moved);
    }
    pointer_groups_[old].clear();
  }
}

// After the walk: the functions of a group that never reach one another get one frame base (the
// highest of theirs), so a call through the pointer passes its arguments to one place for them
// all. A function that calls another of its group, directly or further down, cannot share the
// callee's frame: the group is cut into tiers by the number of group members below each one,
// and the arguments of a pointer call go to the parameters of each tier. When the interrupt
// code reaches one of them they all count as reached from the interrupt tree (their frames
// then lie in its region, and calls from main-level code run with interrupts disabled), with
// everything they call.
void ProcTable::SettlePointerGroups(Status& status) {
  std::vector<uint8_t> seen;
  std::vector<uint8_t> member;
  std::vector<int> below;
  for (size_t g = 1; g < pointer_groups_.size() && status.ok(); ++g) {
    const std::vector<uint16_t> members = pointer_groups_[g];
    if (members.empty()) continue;
    member.assign(procs_.size(), 0);
    for (uint16_t m : members) member[m] = 1;
    below.assign(procs_.size(), -1);
    std::map<int, std::vector<uint16_t>, std::greater<>> tiers;
    for (uint16_t m : members) tiers[MembersBelow(m, member, below)].push_back(m);
    // The highest tier first: raising its frames raises those of the members it calls.
    for (const auto& [height, tier] : tiers) {
      uint16_t base = 0;
      for (uint16_t m : tier) base = std::max(base, procs_[m].FrameBase);
      for (uint16_t m : tier) PropagateFrameBase(m, base, 0, status);
    }
    bool interrupt = false;
    for (uint16_t m : members) interrupt = interrupt || procs_[m].Visits[2] > 0;
    if (!interrupt) continue;
    if (seen.size() < procs_.size()) seen.resize(procs_.size(), 0);
    for (uint16_t m : members) MarkInterruptReached(m, seen);
  }
}

// The most functions marked in MEMBER on one path of calls below F (F not counted); BELOW
// keeps the answers (-1 not yet known, -2 being computed: a cycle, only after a failed walk).
int ProcTable::MembersBelow(uint16_t f, const std::vector<uint8_t>& member, std::vector<int>& below) {
  if (f == 0 || f >= below.size()) return 0;
  if (below[f] >= 0) return below[f];
  if (below[f] == -2) return 0;
  below[f] = -2;
  int most = 0;
  for (uint16_t e = procs_[f].CallList; e != 0; e = edges_[e].Next) {
    const uint16_t callee = edges_[e].Proc;
    if (callee == 0 || callee >= below.size()) continue;
    most = std::max(most, MembersBelow(callee, member, below) + member[callee]);
  }
  below[f] = most;
  return most;
}

void ProcTable::MarkInterruptReached(uint16_t f, std::vector<uint8_t>& seen) {
  if (f == 0 || f >= seen.size() || seen[f]) return;
  seen[f] = 1;
  PROC_RECORD& g = procs_[f];
  if (g.Visits[2] == 0) {
    g.Visits[2] = std::max<uint16_t>(g.Visits[1], 1);
    g.CallCount[2] = g.Visits[2];
  }
  for (uint16_t e = g.CallList; e != 0; e = edges_[e].Next) MarkInterruptReached(edges_[e].Proc, seen);
  if (f < pointer_group_.size() && pointer_group_[f] != 0) {
    const std::vector<uint16_t> siblings = pointer_groups_[pointer_group_[f]];
    for (uint16_t sibling : siblings) MarkInterruptReached(sibling, seen);
  }
}

int ProcTable::CallDepth(uint16_t f) {
  depth_memo_.clear();
  return Depth(f);
}

int ProcTable::Depth(uint16_t f) {
  if (f == 0 || f > Count()) return 0;
  if (depth_memo_.size() != procs_.size()) depth_memo_.assign(procs_.size(), -1);
  int& memo = depth_memo_[f];
  if (memo >= 0) return memo;
  if (memo == -2) return 0;  // a cycle (only after a failed walk): counted once
  memo = -2;
  const int own = OwnLevel(f, false);
  int deepest = 0;
  for (uint16_t e = procs_[f].CallList; e != 0; e = edges_[e].Next) {
    deepest = std::max(deepest, Depth(edges_[e].Proc));
  }
  depth_memo_[f] = own + deepest;
  return own + deepest;
}

void ProcTable::SetClass(PROC_RECORD& f, uint8_t proc_class) {
  f.Class = proc_class;
  depth_memo_.clear();
}

bool ProcTable::IsInterruptHandler(uint16_t f) {
  return procs_[f].Class == kClassRoot && host_->FindInterruptSlotOfFunction(f) != kNoInterruptSlot;
}

bool ProcTable::IsStackRoot(uint16_t f) {
  // A routine a call through a pointer goes through takes the caller's call: the target
  // returns to the caller from there.
  return procs_[f].Class == kClassRoot && !IsInterruptHandler(f) && !procs_[f].IsTask &&
         (f >= call_helper_.size() || !call_helper_[f]);
}

ProcTable::StackUse ProcTable::PlacedStackUse() {
  // Levels of f and its deepest chain of calls, memoized; a cycle (only after a failed walk)
  // counts once. A function expanded in line takes no level, nor one entered by a jump (called
  // once, its final jump back to the call site); a function whose code calls a shared
  // instruction sequence of the optimizer takes one more below it (the sequences call nothing).
  std::vector<int> memo(procs_.size(), -1);
  std::vector<uint16_t> next(procs_.size(), 0);
  std::function<int(uint16_t)> levels = [&](uint16_t f) -> int {
    if (f == 0 || f > Count()) return 0;
    if (memo[f] >= 0) return memo[f];
    if (memo[f] == -2) return 0;
    memo[f] = -2;
    const PROC_RECORD& p = procs_[f];
    const int own = OwnLevel(f, true);
    int deepest = p.CallsSharedCode ? 1 : 0;
    for (uint16_t e = p.CallList; e != 0; e = edges_[e].Next) {
      const int d = levels(edges_[e].Proc);
      if (d > deepest || (d == deepest && next[f] == 0 && d > 0)) {
        deepest = d;
        next[f] = edges_[e].Proc;
      }
    }
    memo[f] = own + deepest;
    return memo[f];
  };
  auto chain_of = [&](uint16_t f, std::vector<uint16_t>& out) {
    for (int guard = 0; f != 0 && guard <= Count(); ++guard, f = next[f]) out.push_back(procs_[f].NameId);
  };
  StackUse use;
  const uint16_t main = FunctionIndex(host_->MainNameId());
  use.main = main != 0 ? std::max(0, levels(main) - 1) : 0;
  uint16_t outer = main;
  // A task runs at the scheduler's level, entered by a jump.
  std::vector<uint16_t> scheduler_chain;
  const int scheduler_level = SchedulerLevel(true, &scheduler_chain);
  for (uint16_t i = 1; i <= Count() && scheduler_level >= 0; ++i) {
    if (!procs_[i].IsTask || host_->FindInterruptSlotOfFunction(i) != kNoInterruptSlot) continue;
    const int d = std::max(0, levels(i) - 1) + scheduler_level;
    if (d > use.main) {
      use.main = d;
      outer = i;
    }
  }
  std::array<uint16_t, 2> handler{};  // the deepest low-priority handler, high-priority one
  std::array<int, 2> handler_levels{};
  for (uint16_t i = 1; i <= Count(); ++i) {
    if (!IsInterruptHandler(i)) continue;
    const int high = host_->HighPriorityHandler(i) ? 1 : 0;
    if (levels(i) > handler_levels[high]) {
      handler_levels[high] = levels(i);
      handler[high] = i;
    }
  }
  use.interrupt = handler_levels[0] + handler_levels[1];
  use.deepest = use.main + use.interrupt;
  use.below_root = outer != main;
  // A function nothing calls here (under #org, or called through its address from code this
  // compile does not see) is entered by a call from anywhere: its own chain from the bottom.
  for (uint16_t i = 1; i <= Count(); ++i) {
    if (!IsStackRoot(i)) continue;
    const int d = levels(i) + use.interrupt;
    if (d > use.deepest) {
      use.deepest = d;
      outer = i;
      use.below_root = true;
    }
  }
  if (outer != 0) use.root = procs_[outer].NameId;
  if (outer != 0 && procs_[outer].IsTask && outer != main) {
    for (uint16_t name : scheduler_chain) use.chain.push_back(name);
  }
  if (outer != 0) chain_of(outer, use.chain);
  for (uint16_t h : handler)
    if (h != 0) chain_of(h, use.chain);
  return use;
}

void ProcTable::GetStackDepths(int& main_depth, int& interrupt_depth) {
  depth_memo_.clear();
  StackDepths(main_depth, interrupt_depth);
}

int ProcTable::InterruptPriorities() {
  std::array<bool, 2> present{};
  for (uint16_t i = 1; i <= Count(); ++i)
    if (IsInterruptHandler(i)) present[host_->HighPriorityHandler(i) ? 1 : 0] = true;
  return (present[0] ? 1 : 0) + (present[1] ? 1 : 0);
}

int ProcTable::OwnLevel(uint16_t f, bool placed) const {
  const PROC_RECORD& p = procs_[f];
  if (p.Class == kClassInline) return 0;
  if (!placed) return 1;
  // Placed: a function called once and left by its final jump back to the call site is
  // entered by a jump too.
  const bool table = IsConstTableClass(p.Class) || IsConstTableClass(p.DeclaredClass);
  const bool jumped_to = p.ExitLabel > 1 && p.Visits[1] + p.Visits[2] == 1 && !p.ManyCallSites && !table;
  return jumped_to ? 0 : 1;
}

int ProcTable::SchedulerLevel(bool placed, std::vector<uint16_t>* chain) {
  const uint16_t main = FunctionIndex(host_->MainNameId());
  const uint16_t target = scheduler_function_;
  if (main == 0 || target == 0) return -1;
  // The longest chain of calls from main down to the scheduler's function (a call tree
  // without recursion), each callee counted as the stack counts it.
  std::vector<int> below(procs_.size(), -2);  // -2 not computed, -1 the target is not reached
  std::vector<uint16_t> step(procs_.size(), 0);
  std::function<int(uint16_t)> down = [&](uint16_t f) -> int {
    if (f == target) return 0;
    if (below[f] != -2) return below[f];
    below[f] = -1;
    int best = -1;
    for (uint16_t e = procs_[f].CallList; e != 0; e = edges_[e].Next) {
      const uint16_t callee = edges_[e].Proc;
      if (callee == 0 || callee > Count()) continue;
      const int rest = down(callee);
      if (rest >= 0 && rest + OwnLevel(callee, placed) > best) {
        best = rest + OwnLevel(callee, placed);
        step[f] = callee;
      }
    }
    below[f] = best;
    return best;
  };
  const int level = down(main);
  if (chain != nullptr && level >= 0) {
    for (uint16_t f = main == target ? 0 : step[main]; f != 0 && chain->size() <= Count(); f = f == target ? 0 : step[f])
      chain->push_back(procs_[f].NameId);
  }
  return level;
}

void ProcTable::StackDepths(int& main_depth, int& interrupt_depth) {
  const uint16_t main = FunctionIndex(host_->MainNameId());
  main_depth = std::max(0, Depth(main) - 1);
  interrupt_depth = 0;
  std::array<int, 2> handler_levels{};  // low priority, high priority (on top of the other)
  const int scheduler_level = SchedulerLevel(false, nullptr);
  for (uint16_t i = 1; i <= Count(); ++i) {
    if (IsInterruptHandler(i)) {
      int& levels = handler_levels[host_->HighPriorityHandler(i) ? 1 : 0];
      levels = std::max(levels, Depth(i));
      interrupt_depth = handler_levels[0] + handler_levels[1];
    } else if (procs_[i].IsTask && procs_[i].Class == kClassRoot && scheduler_level >= 0) {
      // A task runs where the scheduler stands, entered by a jump.
      main_depth = std::max(main_depth, std::max(0, Depth(i) - 1) + scheduler_level);
    }
  }
}

uint32_t ProcTable::FunctionAddress(uint16_t name_id, uint16_t& length,
                                    const LabelResolver& resolve) {
  length = 0;
  const uint16_t index = FunctionIndex(name_id);
  if (index == 0 || !procs_[index].Placed || procs_[index].Page == 255) return 0xFFFF;
  uint32_t address = 0;
  if (!resolve(procs_[index].EntryLabel, address)) return 0xFFFF;
  length = procs_[index].LengthWords;
  return address;
}

uint32_t ProcTable::EntryAddress(uint16_t name_id, const LabelResolver& resolve) {
  uint16_t length = 0;
  const uint32_t placed = FunctionAddress(name_id, length, resolve);
  const uint16_t index = FunctionIndex(name_id);
  if (placed != 0xFFFF || index == 0) return placed;
  // Expanded in line, the function has no code of its own: its entry label stands where its
  // first copy begins. A routine of an imported module has none either: the linker put its
  // entry label where the module's code went.
  uint32_t address = 0;
  return resolve(procs_[index].EntryLabel, address) ? address : 0xFFFF;
}

uint32_t ProcTable::FunctionAddressByName(std::string_view name, const LabelResolver& resolve) {
  const uint16_t name_id = host_->LookupName(name);
  uint16_t length = 0;
  return name_id == 0 ? 0xFFFF : FunctionAddress(name_id, length, resolve);
}

void ProcTable::ClassifyFunctions(Status& status) {
  depth_memo_.clear();
  if (host_->AnyInterruptHandler()) --stack_limit_;
  for (uint16_t i = 1; i <= Count(); ++i) {
    PROC_RECORD& f = procs_[i];
    if (f.Class != kClassUnknown) continue;
    const int visits = f.Visits[1] + f.Visits[2];
    if (visits == 0) SetClass(f, kClassNotUsed);
    else if (core_.inline_single_visit && visits == 1) SetClass(f, kClassInline);
  }
  // Separate wins bottom-up wherever the stack allows it; inline expansion is the fallback.
  // LIMIT_OF gives the levels a function's own call and those below it may take.
  auto settle = [this](bool interrupt_only, const std::function<int(uint16_t)>& limit_of) {
    for (bool changed = true; changed;) {
      changed = false;
      for (uint16_t i = 1; i <= Count(); ++i) {
        PROC_RECORD& f = procs_[i];
        if (f.Class != kClassUnknown || (interrupt_only && f.Visits[2] == 0)) continue;
        if (Depth(i) <= limit_of(i)) {
          SetClass(f, kClassSeparate);
          changed = true;
        }
      }
    }
    for (uint16_t i = 1; i <= Count(); ++i) {
      PROC_RECORD& f = procs_[i];
      if (f.Class == kClassUnknown && (!interrupt_only || f.Visits[2] > 0)) {
        SetClass(f, kClassInline);
      }
    }
  };
  settle(true, [this](uint16_t) { return stack_limit_; });
  int main_depth = 0;
  int interrupt_depth = 0;
  StackDepths(main_depth, interrupt_depth);
  if (interrupt_depth > stack_limit_) {
    status.Set(kErrInterruptStack);
    return;
  }
  if (interrupt_depth > 0) stack_limit_ -= interrupt_depth - 1;
  // An RTOS task runs where the scheduler stands, entered by its jump: what a task calls has
  // the levels left above the scheduler's. (Whether every chain fits is checked once the code
  // is placed, when the calls entered by a jump are known.)
  const int scheduler_level = std::max(0, SchedulerLevel(false, nullptr));
  std::vector<uint8_t> below_task(procs_.size(), 0);
  std::function<void(uint16_t)> mark = [&](uint16_t f) {
    for (uint16_t e = procs_[f].CallList; e != 0; e = edges_[e].Next) {
      const uint16_t callee = edges_[e].Proc;
      if (callee == 0 || callee > Count() || below_task[callee]) continue;
      below_task[callee] = 1;
      mark(callee);
    }
  };
  for (uint16_t i = 1; i <= Count() && scheduler_level > 0; ++i) {
    if (procs_[i].IsTask && !IsInterruptHandler(i)) mark(i);
  }
  settle(false, [&](uint16_t f) { return below_task[f] ? stack_limit_ - scheduler_level : stack_limit_; });
  const uint16_t main = FunctionIndex(host_->MainNameId());
  if (main != 0) {
    for (uint16_t e = procs_[main].CallList; e != 0; e = edges_[e].Next) {
      const uint16_t callee = edges_[e].Proc;
      if (callee == 0) continue;
      PROC_RECORD& g = procs_[callee];
      if (g.RootClass == kClassUnknown && g.Class == kClassInline &&
          Depth(callee) < stack_limit_ - 1) {
        SetClass(g, kClassSeparate);
      }
    }
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (uint16_t i = 1; i <= Count(); ++i) {
      const PROC_RECORD& f = procs_[i];
      if (f.Class != kClassInline) continue;
      if (f.Visits[1] + f.Visits[2] <= 1 && !f.ManyCallSites) continue;
      for (uint16_t e = f.CallList; e != 0; e = edges_[e].Next) {
        PROC_RECORD& g = procs_[edges_[e].Proc];
        if (edges_[e].Proc != 0 && !g.ManyCallSites) {
          g.ManyCallSites = 1;
          changed = true;
        }
      }
    }
  }
}

Status ProcTable::BuildCallTree(ErrorSink& sink) {
  Status status;
  MergeConstTables();
  edge_count_ = 0;
  max_frame_top_ = 0;
  scheduler_function_ = 0;
  depth_memo_.clear();
  call_helper_.clear();
  pointer_targets_.clear();
  pointer_groups_.clear();
  pointer_group_.clear();
  for (uint16_t i = 1; i <= Count(); ++i) {
    procs_[i].CallList = 0;
    procs_[i].Walked = 0;
    procs_[i].Visits = {};
    procs_[i].CallCount = {};
    // A task returns to the scheduler at each yield with its locals still in use: its frame
    // is kept apart from the overlay, which the other tasks, the scheduler and the handlers
    // share.
    procs_[i].FrameApart = host_->TaskOfFunction(procs_[i].NameId) != 0 &&
                           host_->FindInterruptSlotOfFunction(i) == kNoInterruptSlot;
  }

  host_->OnSubStage('1');
  const uint16_t main_name = host_->MainNameId();
  if (main_name == 0 || FunctionIndex(main_name) == 0) {
    status.Set(kErrNoMain);
  } else {
    WalkCallTree(main_name, 0, 1, status);
  }
  for (uint16_t i = 1; i <= Count(); ++i) {
    if (host_->TaskOfFunction(procs_[i].NameId) != 0) {
      procs_[i].Class = procs_[i].RootClass = kClassRoot;
    }
  }
  auto walk_root = [&](uint16_t i) {
    const int tree = host_->FindInterruptSlotOfFunction(i) != kNoInterruptSlot ? 2 : 1;
    WalkCallTree(procs_[i].NameId, max_frame_top_, tree, status);
  };
  host_->OnSubStage('2');
  for (uint16_t i = 1; i <= Count() && status.ok(); ++i) {
    if (procs_[i].Class == kClassRoot) walk_root(i);
  }
  host_->OnSubStage('3');
  for (uint16_t i = 1; i <= Count() && status.ok(); ++i) {
    PROC_RECORD& f = procs_[i];
    if (f.OrgSegment != 0 && f.Class != kClassConstBT && f.OrgKeep == 0 &&
        f.Visits[1] + f.Visits[2] == 0) {
      f.Class = kClassRoot;
      walk_root(i);
    }
  }
  // The address a program holds must lead to code that returns to whoever called it: a
  // function whose address is taken is called (never expanded in line, nor left with a jump
  // back to one caller), as the targets of a pointer call are. One that nothing reaches is
  // still placed, as a root of its own like an uncalled function under #ORG.
  for (uint16_t name : host_->AddressTakenFunctions()) {
    if (!status.ok()) break;
    const uint16_t i = FunctionIndex(name);
    if (i == 0 || IsConstTableClass(procs_[i].Class)) continue;
    procs_[i].ManyCallSites = 1;
    // An imported module's routine has its code there: nothing of it is placed here.
    if (IsImportedRoutine(procs_[i])) continue;
    if (procs_[i].Walked) {
      if (procs_[i].Class != kClassRoot) procs_[i].Class = kClassSeparate;
      continue;
    }
    procs_[i].Class = kClassRoot;
    walk_root(i);
  }
  if (status.ok()) SettlePointerGroups(status);
  host_->OnSubStage('4');
  if (status.ok()) ClassifyFunctions(status);
  if (!status.ok()) sink.ReportError(status.code, status.detail);
  return status;
}

// ---- Stage 'B' -------------------------------------------------------------------------

void ProcTable::SortFunctionsByFrame() {
  const uint16_t n = Count();
  for (uint16_t k = 1; k <= n; ++k) procs_[k].SortSlot = k;
  auto base_at = [this](uint16_t k) { return procs_[procs_[k].SortSlot].FrameBase; };
  for (uint16_t gap = n / 2; gap >= 1; gap /= 2) {
    for (uint32_t i = gap + 1u; i <= n; ++i) {
      for (int64_t j = int64_t{i} - gap; j >= 1 && base_at(j) > base_at(j + gap); j -= gap) {
        std::swap(procs_[j].SortSlot, procs_[j + gap].SortSlot);
      }
    }
  }
}

void ProcTable::AllocateFunctionLocals(uint16_t f, bool main_pass, Status& status) {
  const uint16_t shift = host_->AllocateFunctionVariables(procs_[f], status);
  if (shift == 0 || !status.ok()) return;
  PROC_RECORD& g = procs_[f];
  if (uint32_t{g.FrameBase} + shift > UINT16_MAX) {
    status.Set(kErrLimit, "RAM frame");
    return;
  }
  const uint16_t old_base = g.FrameBase;
  g.FrameBase = static_cast<uint16_t>(g.FrameBase + shift);
  for (uint16_t e = g.CallList; e != 0; e = edges_[e].Next) {
    const CALL_EDGE edge = edges_[e];
    PropagateFrameBase(edge.Proc, static_cast<uint32_t>(CalleeBase(g, g.FrameBase, edge.Extra)), 0, status);
  }
  if (!main_pass) return;
  for (uint16_t i = 1; i <= Count() && status.ok(); ++i) {
    PROC_RECORD& h = procs_[i];
    if (h.Visits[2] > 0) {
      // Interrupt frames stay above the main tree.
      if (uint32_t{h.FrameBase} + shift > UINT16_MAX) {
        status.Set(kErrLimit, "RAM frame");
        return;
      }
      h.FrameBase = static_cast<uint16_t>(h.FrameBase + shift);
    } else if (h.Class == kClassRoot && i != f && h.FrameBase > old_base) {
      // A root of the main tree above the frame that grew (an RTOS task, a function called
      // through a pointer) moves up with everything it calls: its frames stay apart from those
      // of the other roots, which run between its yields or call it.
      PropagateFrameBase(i, uint32_t{h.FrameBase} + shift, 0, status);
    }
  }
}

bool ProcTable::NeedsInterruptSaveArea() {
  // The dispatcher saves the context into the area for named handlers and for an
  // #INT_DEFAULT handler alike; an #INT_GLOBAL handler alone saves nothing there.
  return host_->AnyNamedInterruptHandler() ||
         (host_->AnyInterruptHandler() && !host_->GlobalInterruptHandler());
}

Status ProcTable::AllocateFunctionFrames(ErrorSink& sink) {
  Status status;
  bool shared = false;
  for (uint16_t i = 1; i <= Count(); ++i) {
    shared = shared || (procs_[i].Visits[1] > 0 && procs_[i].Visits[2] > 0);
  }
  save_area_start_ = 128;
  SortFunctionsByFrame();
  const bool named = NeedsInterruptSaveArea();
  uint16_t reserve = jump_to_isr_used_;
  if (named || (jump_to_isr_used_ && core_.isr_jump_saves_context)) {
    reserve = static_cast<uint16_t>(host_->ScratchSize() + core_.save_area_base);
    if (core_.count_large_program && host_->ProgramWords() > 32768) ++reserve;
    if (shared) ++reserve;
    if (host_->ProgramPages() < 3) ++reserve;
  }
  save_area_start_ = host_->AllocateGlobalVariables(reserve, status);
  if (shared) save_area_last_ = static_cast<uint16_t>(save_area_start_ + reserve - 1);
  host_->RestoreRamMap();
  // The frames kept apart take their RAM beside the globals, where no other frame goes.
  bool apart = false;
  for (uint16_t f = 1; f <= Count() && status.ok(); ++f) {
    if (procs_[f].FrameApart && procs_[f].Class != kClassNotUsed && procs_[f].Visits[1] > 0) {
      host_->AllocateFunctionVariables(procs_[f], status);
      apart = true;
    }
  }
  if (apart) host_->RestoreRamMap();
  for (uint16_t k = 1; k <= Count() && status.ok(); ++k) {
    const uint16_t f = procs_[k].SortSlot;
    if (procs_[f].Class != kClassNotUsed && procs_[f].Visits[1] > 0 && !procs_[f].FrameApart) {
      AllocateFunctionLocals(f, true, status);
    }
  }
  if (named || host_->GlobalInterruptHandler()) {
    for (uint16_t k = 1; k <= Count() && status.ok(); ++k) {
      const uint16_t f = procs_[k].SortSlot;
      const PROC_RECORD& g = procs_[f];
      if (g.Class != kClassNotUsed && !g.FrameApart &&
          (g.Visits[2] > 0 || g.Class == kClassConstBT || g.Class == kClassRoot)) {
        AllocateFunctionLocals(f, false, status);
      }
    }
  }
  if (!status.ok()) sink.ReportError(status.code, status.detail);
  return status;
}

// ---- Stage 'F' -------------------------------------------------------------------------

void ProcTable::DumpFunctionTable(std::ostream& out, std::string_view eol) {
  for (uint16_t i = 1; i <= Count(); ++i) {
    const PROC_RECORD& f = procs_[i];
    Line(out, RightAlign(f.FrameBase, 4) + "\t" + RightAlign(f.Total, 4) + "\t" +
                  host_->NameText(f.NameId), eol);
  }
  for (uint16_t i = 1; i <= Count(); ++i) {
    const PROC_RECORD& f = procs_[i];
    Line(out, host_->NameText(f.NameId) + " (" + std::to_string(i) + ")" +
                  "  L=" + std::to_string(f.EntryLabel) + "  PR=" + std::to_string(f.CodeStart) +
                  "  PRn=" + std::to_string(f.CodeCount) + "  Class=" +
                  std::string(ProcClassText(f.Class)), eol);
    Line(out, "    Local=" + std::to_string(f.Local) + "  Total=" + std::to_string(f.Total) +
                  "   Params=" + std::to_string(f.Params) + "   Dyn=" + std::to_string(f.Dyn) +
                  "  Mem@=" + std::to_string(f.FrameBase) + " Dyn@=" +
                  std::to_string(f.RamMap[1]), eol);
    std::string calls = "   " + std::to_string(f.Visits[1]) + "+" + std::to_string(f.Visits[2]) +
                        " Callers,  Calls=>  ";
    for (uint16_t e = f.CallList; e != 0; e = edges_[e].Next) {
      const uint16_t callee = edges_[e].Proc;
      calls += (callee == 0 ? std::string("??") : host_->NameText(procs_[callee].NameId)) + " ";
    }
    Line(out, calls, eol);
    if (f.NeedsConstTable) Line(out, "Needs CONST table", eol);
    if (f.OnlyUsedBy != -1) Line(out, "Only used for function " + std::to_string(f.OnlyUsedBy), eol);
    if (f.OrgSegment != 0) Line(out, "ORG at segment: " + std::to_string(f.OrgSegment), eol);
    Line(out, "", eol);
  }
}

}  // namespace jx::ir
