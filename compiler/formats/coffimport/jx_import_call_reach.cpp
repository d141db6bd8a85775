/*
 * Works out which words of the imported code are reached by CALL on the 12-bit core and whether a
 * place in memory suits them. The constructor follows each CALL relocation to a section and
 * offset, filing targets in absolute sections that are out of reach apart from those that can
 * still move. GroupTargets turns the movable ones into offsets within a chain, and FitsAt tests a
 * start address against them. The relocations must still be there, so this has to run before they
 * are applied.
 */
#include "compiler/formats/coffimport/jx_import_call_reach.h"

#include <algorithm>

namespace jx::formats {

namespace {

constexpr uint16_t kRelocationCall = 1;

}  // namespace

CallReach12::CallReach12(const TCoffImport& import) {
  const ExternalDefinitions defined(import.Files);
  for (const auto& module : import.Files) {
    const coff::TCoff& coff = *module->Coff;
    for (const coff::tSectionInfo& section : coff.Sections) {
      for (const coff::CoffRelocation& r : section.Relocations) {
        if (r.r_type != kRelocationCall) continue;
        if (r.r_symndx >= coff.Symbols.size()) continue;  // the patch reports it
        const coff::tSymbolEntry& symbol = coff.Symbols[r.r_symndx];
        const std::string name = coff.SymbolName(symbol.n_name());
        // The section and value the CALL names: the module's own, or the defining module's.
        const TCoffFile* owner = module.get();
        // Section numbers in symbols count from 1, indexes from 0. Undefined and special symbols
        // end up below 0 and are dropped further down unless an external definition replaces the
        // index.
        int index = symbol.n_scnum() - 1;
        int64_t value = symbol.n_value();
        if (symbol.n_scnum() == 0 && symbol.n_sclass() == kClassExternal) {
          const ExternalDefinitions::Definition* d = defined.Find(module.get(), name, symbol.n_type());
          if (d == nullptr) continue;  // unresolved: said by the linker
          owner = d->module;
          index = d->section;
          value = d->value;
        }
        if (index < 0 || static_cast<size_t>(index) >= owner->Coff->Sections.size()) continue;
        value += r.r_offset;
        if (value < 0) continue;
        const coff::CoffSectionHeader& h = owner->Coff->Sections[static_cast<size_t>(index)].Header;
        // An absolute section can't move, so its word is judged at once: 0x510 is word 0x110 of
        // its page and out of reach.
        if (h.s_flags & kSectionAbsolute) {
          if (static_cast<uint64_t>(value) % kPageWords12 >= kCallReach12) fixed_.push_back({module.get(), name});
          continue;
        }
        called_[{owner, index}].push_back({static_cast<uint32_t>(value), name});
      }
    }
  }
}

std::vector<CalledWord> CallReach12::GroupTargets(const TSectionChainNode* head) const {
  std::vector<CalledWord> targets;
  uint64_t start = 0;
  // Sections stand back to back in chain order, as PlaceImportedCode lays them. After a first
  // section of 5 bytes, which takes 3 words, offset 2 of the next becomes 5.
  for (const TSectionChainNode* n = head; n; n = n->Next) {
    auto it = called_.find({n->Item->Module, n->Item->SectionIndex});
    if (it != called_.end())
      for (const Target& t : it->second)
        if (start + t.offset <= 0xFFFFFFFFu) targets.push_back({static_cast<uint32_t>(start + t.offset), t.name});
    start += CodeSectionWords(n->Item->Size);
  }
  std::sort(targets.begin(), targets.end(),
            [](const CalledWord& a, const CalledWord& b) { return a.offset < b.offset; });
  return targets;
}

// TARGETS must be sorted, as only the last is tested. Starting at 0x2F0, a last offset of 0x0F
// gives 0xFF and fits; 0x10 doesn't.
bool CallReach12::FitsAt(uint32_t start, uint32_t end, uint32_t words, const std::vector<CalledWord>& targets) {
  if (uint64_t{start} + words > end) return false;
  // The gap lies in one page: the last called word decides.
  return targets.empty() || start % kPageWords12 + uint64_t{targets.back().offset} < kCallReach12;
}

}  // namespace jx::formats
