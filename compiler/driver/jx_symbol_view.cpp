/*
 * Turns a finished compile's tables into what the symbol file prints, changing none of them.
 * Functions are walked by number from 1 to the count inclusive, and addresses come back in words
 * and are scaled by unit_bytes_ before they leave.
 */
#include "compiler/driver/jx_symbol_view.h"

#include <algorithm>
#include <sstream>

#include "compiler/formats/reports/jx_reports.h"

namespace jx::driver {

namespace {

// The names of the constant arrays whose tables the function-address block lists.
class IdentifierNamesOf final : public formats::IdentifierNames {
 public:
  explicit IdentifierNamesOf(const fe::CompileContext& ctx) : ctx_(ctx) {}
  std::string NameOfIdentifier(uint32_t id) const override {
    // The range test comes before the cast: 0x10005 would otherwise be cut to 5 and show another
    // identifier's name.
    if (id > 0xFFFF || !ctx_.ids.Valid(static_cast<uint16_t>(id))) return "??" + std::to_string(id);
    return ctx_.names.NameText(static_cast<uint16_t>(ctx_.ids.Rec(static_cast<uint16_t>(id)).NameId & 0x7FFF));
  }

 private:
  const fe::CompileContext& ctx_;
};

}  // namespace

std::vector<fe::SymbolFileView::FunctionScratch> CompileSymbolView::ScratchOfFunctions() const {
  std::vector<FunctionScratch> functions;
  for (uint16_t f = 1; f <= ctx_.procs.Count(); ++f) {
    const ir::PROC_RECORD& p = ctx_.procs.Proc(f);
    // A function with no scratch bytes, or with both call counts at zero, gets no entry.
    if (p.Dyn == 0 || p.CallCount[1] + p.CallCount[2] == 0) continue;
    FunctionScratch scratch;
    scratch.name_id = p.NameId;
    // RamMap is read from index 1, and at most 32 addresses are listed: a Dyn of 40 gives 32.
    for (uint16_t n = 1; n <= std::min<uint16_t>(p.Dyn, 32); ++n) scratch.addresses.push_back(p.RamMap[n]);
    functions.push_back(std::move(scratch));
  }
  return functions;
}

std::string CompileSymbolView::FunctionAddresses(bool map_form) const {
  std::vector<formats::FunctionView> functions;
  for (uint16_t f = 1; f <= ctx_.procs.Count(); ++f) {
    formats::FunctionView view;
    const uint16_t name_id = ctx_.procs.Proc(f).NameId;
    view.name = ctx_.names.NameText(name_id);
    const uint32_t word = placed_.EntryAddress(name_id);
    // 0xFFFF marks a function without a place, whose view keeps its default address. Word 0x100
    // with two units becomes 0x200.
    if (word != 0xFFFF) view.rom_byte_address = int64_t{word} * unit_bytes_;
    functions.push_back(std::move(view));
  }
  std::ostringstream out;
  formats::WriteFunctionAddresses(out, functions, map_form ? 1 : 0, rom_words_ > 32768,
                                  IdentifierNamesOf(ctx_));
  return out.str();
}

uint32_t CompileSymbolView::LabelAddress(uint16_t id) const {
  if (!ctx_.ids.Valid(id)) return 0;
  const uint32_t word = images_.LabelAbsoluteAddress(ctx_.ids.Rec(id).Location);
  return word == codegen::RomImages::kNoAddress ? 0 : word * unit_bytes_;
}

}  // namespace jx::driver
