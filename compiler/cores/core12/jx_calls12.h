// Calls of the 12-bit core. CALL carries 8 address bits and reaches only the first 256 words of
// the page STATUS selects, so every call goes to a call stub at the start of the caller's own
// page; the stub selects the callee's page and jumps to it with GOTO, and after the call the
// caller selects its own page again. One stub serves every call of a target from one page. A
// code address taken as a value (a function pointer, a label's address) is the address of a
// stub in the first half of the target's page, since a computed jump clears address bit 8.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/cores/core14/jx_calls14.h"

namespace jx::core12 {

// `CALL_ENTRY`: calls from one page of TARGET go to STUB.
struct CallEntry {
  uint16_t target = 0;  // the label the stub jumps to
  uint16_t stub = 0;    // the label the calls go to
};

// The call entries of every page, the pending list of the function being generated, and the
// address stubs.
class CallStubTable {
 public:
  explicit CallStubTable(ir::LabelCounter& labels) : labels_(labels) {}

  void Reset(uint8_t pages);
  uint8_t Pages() const { return static_cast<uint8_t>(pages_.size()); }
  // A function's code generation begins: its pending entries go.
  void BeginFunction() { pending_.clear(); }
  // The label a call from PAGE to TARGET goes to (`FindPageCallEntry`, else the pending list,
  // else a new pending entry).
  uint16_t StubFor(uint8_t page, uint16_t target);
  // The function generated last is placed in PAGE: its pending entries join the page's table.
  void Commit(uint8_t page);
  // The label whose address stands for TARGET's address.
  uint16_t AddressStubFor(uint16_t target);

  const std::vector<CallEntry>& Entries(uint8_t page) const { return pages_[page]; }
  const std::vector<CallEntry>& AddressEntries() const { return addresses_; }
  const std::vector<CallEntry>& Pending() const { return pending_; }

 private:
  ir::LabelCounter& labels_;
  std::vector<std::vector<CallEntry>> pages_;
  std::vector<CallEntry> pending_;
  std::vector<CallEntry> addresses_;
};

class CallGenerator12 : public core14::CallGenerator14 {
 public:
  CallGenerator12(ir::ProcTable& procs, codegen::CallHost& host, core14::PageHost& pages,
                  CallStubTable& stubs)
      : CallGenerator14(procs, host, pages), stubs_(stubs) {}

  // The call of a label (an assembler routine, a routine written as machine code): through a
  // stub; both page bits are set again after it, as the routine may leave them changed.
  void GenCallWithPageSelect(codegen::BackendBase& backend, const ir::OPERAND& target) override;

 protected:
  void GenCallInstruction(codegen::BackendBase& backend, uint16_t caller, uint16_t callee,
                          bool through_pointer) override;

 private:
  // STATUS page bits from page FROM (-1: not known) to page TO.
  void SelectPage(core14::Emitter14& e, int from, int to);

  CallStubTable& stubs_;
};

}  // namespace jx::core12
