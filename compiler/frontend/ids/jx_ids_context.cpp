/*
 * Answers the identifier table's questions from one compile: most calls pass straight to the
 * context, its name table and its diagnostics, and new labels come from the shared label counter.
 * Device facts are reduced to the few values the table works with, and sizes of predefined types
 * are worked out here.
 */
#include "compiler/frontend/ids/jx_ids_context.h"

#include "compiler/frontend/source/jx_diagnostics.h"
#include "compiler/frontend/source/jx_reader.h"

namespace jx::fe {

// Any device width other than 16 is reported as 8, so callers only ever see those two values.
uint8_t ContextIdsHost::PointerBits() const { return ctx_.Device().PointerBits() == 16 ? 16 : 8; }

bool ContextIdsHost::LargeProgramMemory() const { return ctx_.Device().GetRomAddressType() == 12; }

SourcePosition ContextIdsHost::CurrentPosition() const { return ctx_.tok.error; }

void ContextIdsHost::AppendListing(const std::string& text) { AddScratchAnnotation(ctx_, text); }

uint16_t ContextIdsHost::NewLabel() { return labels_.NewLabel(); }

std::string ContextIdsHost::NameText(uint16_t name_id) const { return ctx_.names.NameText(name_id); }

uint16_t ContextIdsHost::InternName(std::string_view text) { return ctx_.names.InternName(text); }

void ContextIdsHost::SetErrorDetail(std::string_view text) { jx::fe::SetErrorDetail(ctx_, text); }

void ContextIdsHost::SetInternalErrorTag(std::string_view text) {
  jx::fe::SetInternalErrorTag(ctx_, text);
}

uint16_t ContextIdsHost::TypeSizeBytes(uint16_t type) const {
  // Tested before the switch because bit 15 makes 0x8008 a pointer to byte, not a byte.
  if (type & kPtrBit) return PointerBits() / 8;
  switch (type) {
    case ty::kWord:
    case ty::kSWord:
    case ty::kType15: return 2;
    case ty::kDWord:
    case ty::kSDWord:
    case ty::kFloat: return 4;
    case ty::kNone:
    case ty::kVoid: return 0;
    default: return 1;
  }
}

void ContextIdsHost::DefineEmptyFunction(uint16_t name_id) {
  // The hook may be unbound, in which case the request is dropped.
  if (define_empty_function) define_empty_function(name_id);
}

}  // namespace jx::fe
