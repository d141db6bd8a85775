// The identifier table's services answered by one compile's context: the current device, the
// token position, the scratch listing, names, error details and the label counter.
#pragma once

#include <functional>

#include "compiler/codegen/ir/jx_ir_list.h"
#include "compiler/codegen/ir/jx_ir_types.h"
#include "compiler/frontend/context/jx_context.h"
#include "compiler/frontend/ids/jx_ids.h"

namespace jx::fe {

class ContextIdsHost : public IdsHost {
 public:
  ContextIdsHost(CompileContext& ctx, jx::ir::LabelCounter& labels) : ctx_(ctx), labels_(labels) {}

  uint8_t PointerBits() const override;
  bool LargeProgramMemory() const override;
  SourcePosition CurrentPosition() const override;
  void AppendListing(const std::string& text) override;
  uint16_t NewLabel() override;
  std::string NameText(uint16_t name_id) const override;
  uint16_t InternName(std::string_view text) override;
  void SetErrorDetail(std::string_view text) override;
  void SetInternalErrorTag(std::string_view text) override;
  uint16_t TypeSizeBytes(uint16_t type) const override;
  void DefineEmptyFunction(uint16_t name_id) override;

  // Bound by the function table and the start-up code units.
  std::function<void(uint16_t name_id)> define_empty_function;

 private:
  CompileContext& ctx_;
  jx::ir::LabelCounter& labels_;
};

// The type facts the value and conversion routines read, answered by the identifier table.
class IdsTypeFacts : public jx::ir::TypeFacts {
 public:
  explicit IdsTypeFacts(const IdsTable& ids) : ids_(ids) {}
  uint8_t PointerBytes() const override { return static_cast<uint8_t>(ids_.PointerBits() / 8); }
  bool LargeProgramMemory() const override { return ids_.ProgramAddressType() == ty::kDWord; }
  uint32_t UserTypeBits(uint16_t type) const override { return ids_.GetTypeSizeBits(type); }
  bool UserTypeIsPointer(uint16_t type) const override {
    return ids_.Valid(type) && ids_.Rec(type).Has(at::kPtr);
  }
  uint16_t ResolveTypedef(uint16_t type) const override { return ids_.ResolveTypedef(type); }

 private:
  const IdsTable& ids_;
};

}  // namespace jx::fe
