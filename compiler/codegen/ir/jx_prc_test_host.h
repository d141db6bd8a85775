// Test stand-in for what the function table needs from the rest of the compiler.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "compiler/codegen/ir/jx_prc.h"

namespace jx::ir::test {

// A small stand-in for the identifier table, interrupt tables, RTOS library and RAM allocator.
class FakeHost : public ProcTableHost {
 public:
  std::map<uint16_t, std::string> names;
  std::map<uint16_t, FunctionDecl> decls;
  std::set<uint32_t> bit_tables;
  std::map<uint16_t, std::vector<uint16_t>> pointer_targets;
  // Keyed by slot number, with the function index as value. Slot 0 is the global handler and slots
  // above 0 are the named ones, a split that the query methods below rely on.
  std::map<int, uint16_t> slots;
  std::map<uint16_t, uint16_t> task_of_function;
  std::map<uint16_t, uint16_t> task_function;
  std::set<uint16_t> high_priority;      // function indices of high-priority handlers
  std::map<uint16_t, uint16_t> shifts;  // function name -> frame shift from the allocator
  std::vector<uint16_t> allocated;      // names in allocation order
  uint16_t reserve_seen = 0;
  // Stays 0 until Name("main") is called, so MainNameId() returns 0 for a program without main.
  uint16_t main_name = 0;

  // Returns the existing id when the text is already known, so repeated calls are stable. New ids
  // are the map size plus one: the first name gets 1, which leaves 0 free as the "not found"
  // result of LookupName.
  uint16_t Name(const std::string& text) {
    for (auto& [id, name] : names) {
      if (name == text) return id;
    }
    const uint16_t id = static_cast<uint16_t>(names.size() + 1);
    names[id] = text;
    if (text == "main") main_name = id;
    return id;
  }

  FunctionDecl DescribeFunction(uint16_t name_id) override {
    // This is a copy, so the defaults filled in below reach the caller but are not stored in
    // decls. For name 3 with nothing set they are label 503 and identifier 103; a test cannot ask
    // for an explicit 0 in either field.
    FunctionDecl d = decls[name_id];
    if (d.entry_label == 0) d.entry_label = static_cast<uint16_t>(500 + name_id);
    if (d.identifier == 0) d.identifier = static_cast<uint16_t>(100 + name_id);
    return d;
  }
  std::string NameText(uint16_t name_id) override { return names[name_id]; }
  uint16_t LookupName(std::string_view text) override {
    for (auto& [id, name] : names) {
      if (name == text) return id;
    }
    return 0;
  }
  uint16_t MainNameId() override { return main_name; }
  bool IsBitTableArray(uint32_t identifier) override { return bit_tables.count(identifier) > 0; }
  std::vector<uint16_t> FunctionsForPointer(uint16_t pointer_type) override {
    // A pointer type that no test filled in yields an empty list, because operator[] creates the
    // missing entry.
    return pointer_targets[pointer_type];
  }
  uint16_t CurrentLine() override { return 77; }
  bool InterruptSlotTaken(int slot) override { return slots.count(slot) > 0; }
  void SetInterruptHandler(int slot, uint16_t function_index) override {
    // A second call for the same slot replaces the earlier handler without reporting anything.
    slots[slot] = function_index;
  }
  int FindInterruptSlotOfFunction(uint16_t function_index) override {
    // The map is walked in ascending slot order, so a function installed in several slots is
    // reported with its lowest one.
    for (auto& [slot, f] : slots) {
      if (f == function_index) return slot;
    }
    return kNoInterruptSlot;
  }
  bool HighPriorityHandler(uint16_t function_index) override { return high_priority.count(function_index) > 0; }
  bool AnyInterruptHandler() override { return !slots.empty(); }
  bool AnyNamedInterruptHandler() override {
    for (auto& [slot, f] : slots) {
      // Slot 0 is excluded. With only a global handler installed this returns false while
      // AnyInterruptHandler() returns true.
      if (slot > 0) return true;
    }
    return false;
  }
  bool GlobalInterruptHandler() override { return slots.count(0) > 0; }
  uint16_t TaskOfFunction(uint16_t name_id) override { return task_of_function[name_id]; }
  uint16_t TaskFunctionId(uint16_t task) override { return task_function[task]; }
  bool InOrgBlock() override { return false; }
  void AttachOrgSegment(PROC_RECORD&, bool) override {}
  uint16_t ScratchSize() override { return 5; }
  uint32_t ProgramWords() override { return 16384; }
  uint16_t ProgramPages() override { return 1; }
  uint16_t AllocateGlobalVariables(uint16_t reserve, Status&) override {
    // Kept so that a test can check the value passed in; the returned address is 0x60 whatever the
    // reserve.
    reserve_seen = reserve;
    return 0x60;
  }
  void RestoreRamMap() override {}
  uint16_t AllocateFunctionVariables(PROC_RECORD& f, Status&) override {
    allocated.push_back(f.NameId);
    // Derived from the frame base so that a test can see which base was in force at the last call:
    // base 0x20 gives 0x120.
    f.RamMap[1] = static_cast<uint16_t>(0x100 + f.FrameBase);
    // Read before it is cleared, so the first call for a name returns the configured shift and
    // later calls return 0 until a test sets it again.
    uint16_t shift = shifts[f.NameId];
    shifts[f.NameId] = 0;  // the allocator moves a frame once
    return shift;
  }
};

class CollectingSink : public ErrorSink {
 public:
  std::vector<std::pair<uint8_t, std::string>> reports;
  void ReportError(uint8_t code, const std::string& detail) override {
    reports.emplace_back(code, detail);
  }
};

}  // namespace jx::ir::test
