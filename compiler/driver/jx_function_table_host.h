// The function table's services answered by one compiler: function facts from the identifier
// table, interrupt handlers in the interrupt tables, device sizes from the device model and RAM
// from the front end's allocator, #ORG segments from the program segments, RTOS tasks from the
// built-in library.
#pragma once

#include <functional>

#include "common/interrupts/jx_interrupts.h"
#include "compiler/codegen/ir/jx_prc.h"
#include "compiler/frontend/alloc/jx_ram_alloc.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/device/jx_device_model.h"

namespace jx::codegen {
class RomSegments;
}

namespace jx::driver {

class FunctionTableHost : public ir::ProcTableHost {
 public:
  FunctionTableHost(fe::CompileContext& ctx, DeviceModel& model,
                    interrupts::InterruptTables& interrupts, fe::RamAllocator& alloc)
      : ctx_(ctx), model_(model), interrupts_(interrupts), alloc_(alloc) {}

  FunctionDecl DescribeFunction(uint16_t name_id) override;
  std::string NameText(uint16_t name_id) override;
  uint16_t LookupName(std::string_view text) override;
  uint16_t MainNameId() override;
  bool IsBitTableArray(uint32_t identifier) override;
  std::vector<uint16_t> FunctionsForPointer(uint16_t pointer_type) override;
  std::vector<uint16_t> AddressTakenFunctions() override;
  uint16_t CurrentLine() override;

  bool InterruptSlotTaken(int slot) override;
  void SetInterruptHandler(int slot, uint16_t function_index) override;
  int FindInterruptSlotOfFunction(uint16_t function_index) override;
  bool HighPriorityHandler(uint16_t function_index) override;
  bool AnyInterruptHandler() override;
  bool AnyNamedInterruptHandler() override;
  bool GlobalInterruptHandler() override;

  uint16_t TaskOfFunction(uint16_t name_id) override {
    return task_of_function_ ? task_of_function_(name_id) : 0;
  }
  uint16_t TaskFunctionId(uint16_t task) override {
    return task_function_id_ ? task_function_id_(task) : 0;
  }
  void SetTasks(std::function<uint16_t(uint16_t)> of_function, std::function<uint16_t(uint16_t)> function_id) {
    task_of_function_ = std::move(of_function);
    task_function_id_ = std::move(function_id);
  }
  // The program segments of the compile (nullptr until a directive opened them).
  void SetOrgSegments(std::function<codegen::RomSegments*()> segments) {
    org_segments_ = std::move(segments);
  }
  bool InOrgBlock() override;
  // An #org segment is open for the function whose body comes next (or an #org block).
  bool OrgSegmentOpen();
  void AttachOrgSegment(ir::PROC_RECORD& function, bool keep) override;

  uint16_t ScratchSize() override;
  uint32_t ProgramWords() override;
  uint16_t ProgramPages() override;

  uint16_t AllocateGlobalVariables(uint16_t reserve, ir::Status& status) override;
  void RestoreRamMap() override;
  uint16_t AllocateFunctionVariables(ir::PROC_RECORD& function, ir::Status& status) override;

 private:
  fe::CompileContext& ctx_;
  DeviceModel& model_;
  interrupts::InterruptTables& interrupts_;
  fe::RamAllocator& alloc_;
  std::function<codegen::RomSegments*()> org_segments_;
  std::function<uint16_t(uint16_t)> task_of_function_;
  std::function<uint16_t(uint16_t)> task_function_id_;
};

// Reports a unit's status through the compile's error table, its detail as the error detail.
class ContextErrorSink : public ir::ErrorSink {
 public:
  explicit ContextErrorSink(fe::CompileContext& ctx) : ctx_(ctx) {}
  void ReportError(uint8_t code, const std::string& detail) override;

 private:
  fe::CompileContext& ctx_;
};

}  // namespace jx::driver
