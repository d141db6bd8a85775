// Link stages I and J of imported modules: their code in the program memory the program's own
// functions left free, the symbols and externals resolved, every relocation patched.
#include <algorithm>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "compiler/formats/coffimport/jx_coff_import.h"
#include "compiler/formats/coffimport/jx_import_call_reach.h"

namespace jx::formats {

namespace {

// Joins two bytes, low byte first, into program word K: 0x34, 0x12 gives 0x1234. Bytes past the
// end count as 0, so an odd last byte still yields a word.
uint16_t DataWord(const std::vector<uint8_t>& data, size_t k) {
  const uint16_t low = 2 * k < data.size() ? data[2 * k] : 0;
  const uint16_t high = 2 * k + 1 < data.size() ? data[2 * k + 1] : 0;
  return static_cast<uint16_t>(low | high << 8);
}

// The called words of a group, named for a message (the first few).
std::string CalledNames(const std::vector<CalledWord>& targets) {
  std::string names;
  size_t shown = 0;
  for (const CalledWord& t : targets) {
    // The quotes are part of the search, so a name that is merely contained in a longer one isn't
    // mistaken for a repeat. After four different names the list ends in dots.
    if (names.find("'" + t.name + "'") != std::string::npos) continue;
    if (shown++ == 4) {
      names += ", ...";
      break;
    }
    names += (names.empty() ? "'" : ", '") + t.name + "'";
  }
  return names;
}

}  // namespace

// Places the movable sections, makes symbol values absolute, resolves externals, patches the code,
// then hands labels to the host and renames the sections. The order matters, as each step uses the
// addresses or values left by the one before. A failure returns at once and leaves the earlier
// steps done.
bool TCoffImport::PlaceImportedCode() {
  const uint32_t unit = ProgramUnit();
  TMemoryGabList gaps;
  uint32_t start = 0, free = 0;
  // Segments are numbered from 1, and the index is kept with the gap so that WriteImportedCode can
  // name the segment later. Full segments add no gap.
  for (uint32_t index = 1; host_.GetSegmentFree(index, start, free); ++index)
    if (free > 0) gaps.AddGap(free, start, false, index);
  gaps.Sort();

  CollectSections(kSectionText | kSectionDataRom, 0, CodeSections, kSectionAbsolute);
  if (!BuildSizeIndex(CodeSections)) return false;
  // On the 12-bit core a CALL reaches the first half of a page only: every word a module
  // calls must land there. The groups that hold such words are placed first.
  const bool twelve_bit = host_.DeviceFacts().family == kFamily12Bit;
  std::optional<CallReach12> reach;
  if (twelve_bit) {
    reach.emplace(*this);
    // Absolute code stays where it is, so a called word out of reach there ends the import before
    // anything is placed.
    for (const FixedTargetOutOfReach& f : reach->FixedOutOfReach()) {
      host_.Report(172, {f.caller->FileName, f.name});
      return false;
    }
  }
  std::vector<int> order(static_cast<size_t>(CodeSections.SizeIndex.Count()));
  std::iota(order.begin(), order.end(), 0);
  std::vector<std::vector<CalledWord>> called(order.size());
  if (reach) {
    for (int g : order) called[static_cast<size_t>(g)] = reach->GroupTargets(CodeSections.SizeIndex.Head(g));
    // Groups with called words choose first, while the first halves of the pages are still free.
    // The stable partition keeps the order of the size index within both parts.
    std::stable_partition(order.begin(), order.end(), [&](int g) { return !called[static_cast<size_t>(g)].empty(); });
  }
  for (int g : order) {
    TSectionChainNode* head = CodeSections.SizeIndex.Head(g);
    const std::vector<CalledWord>& targets = called[static_cast<size_t>(g)];
    uint64_t words = 0;
    for (const TSectionChainNode* n = head; n; n = n->Next) words += CodeSectionWords(n->Item->Size);
    TMemoryBlock gap;
    uint32_t at = 0;
    // A group without any words needs no gap and counts as placed at address 0.
    bool placed = words == 0;
    if (!placed && words <= 0xFFFFFFFFu) {
      const uint32_t size = static_cast<uint32_t>(words);
      placed = reach ? gaps.TakeGapWhere(size,
                                         [&](const TMemoryBlock& b) {
                                           return CallReach12::FitsAt(b.Start, b.Start + b.Size, size, targets);
                                         },
                                         at, &gap)
                     : gaps.TakeGap(size, at, &gap);
    }
    if (!placed) {
      std::string detail;
      if (!targets.empty())
        detail = "It holds " + CalledNames(targets) + ", which a CALL reaches only in the first 256 words of a "
                 "program page; no free range there takes its " + std::to_string(words) + " words.";
      host_.Report(159, {head->Item->Name, head->Item->Module->FileName}, detail);
      return false;
    }
    // Gaps count in words, section addresses in units: with a unit of 2, word 0x180 becomes 0x300.
    // Each section advances by whole words, so one with an odd size leaves a padding byte before
    // the next.
    uint32_t address = unit * at;
    for (TSectionChainNode* n = head; n; n = n->Next) {
      coff::tSectionInfo& section = n->Item->Section();
      section.Header.s_paddr = address;
      address += unit * CodeSectionWords(section.Header.s_size);
      for (coff::CoffLineNumber& line : section.LineNumbers) line.l_paddr += section.Header.s_paddr;
      n->Item->Segment = gap.Segment;
    }
  }

  // Symbol values are still offsets within their section, and here the section address is added.
  // It must happen once, and before externals copy these values. Sections flagged absolute are
  // skipped because their symbols already hold addresses; ApplyRelocations sets that flag too, so
  // it has to come later.
  for (auto& module : Files) {
    coff::TCoff& coff = *module->Coff;
    for (coff::tSymbolEntry& e : coff.Symbols) {
      if (e.AuxKind != coff::kAuxNone || e.n_scnum() <= 0) continue;
      const uint8_t sclass = e.n_sclass();
      if (sclass != kClassExternal && sclass != kClassStatic && sclass != kClassLabel) continue;
      const coff::CoffSectionHeader& h = coff.Sections[static_cast<size_t>(e.n_scnum() - 1)].Header;
      if (!(h.s_flags & kSectionAbsolute)) e.set_n_value(e.n_value() + h.s_paddr);
    }
  }
  if (!ResolveExternals()) return false;
  for (auto& module : Files)
    if (!ApplyRelocations(*module)) return false;
  for (auto& module : Files) {
    for (const auto& [name, symbol] : module->Symbols) {
      if (!symbol.IsFunction) continue;
      host_.AddPageLabel(symbol.Id, module->Coff->Symbol(static_cast<int>(symbol.SymbolIndex))->n_value() / unit);
    }
  }
  // Renaming comes last, so the messages and lookups above still use the assembler's names. The
  // suffix tells apart sections of one name from different modules: part becomes part_a.o and
  // part_b.o.
  for (auto& module : Files) {
    const std::string suffix = "_" + module->BaseName();
    for (coff::tSectionInfo& section : module->Coff->Sections)
      module->Coff->SetSymbolName(section.Header.s_name, module->Coff->SymbolName(section.Header.s_name) + suffix);
  }
  return true;
}

// Copies the symbol values as they are at this moment. Built before placement, as CallReach12
// does, it holds offsets for movable sections; built in ResolveExternals, it holds final
// addresses.
ExternalDefinitions::ExternalDefinitions(const std::vector<std::unique_ptr<TCoffFile>>& files) {
  for (const auto& module : files) {
    const coff::TCoff& coff = *module->Coff;
    for (const coff::tSymbolEntry& e : coff.Symbols) {
      if (e.AuxKind != coff::kAuxNone || e.n_scnum() <= 0 || e.n_sclass() == kClassStatic) continue;
      defined_[coff.SymbolName(e.n_name())].push_back({module.get(), e.n_type(), e.n_scnum() - 1, e.n_value()});
    }
  }
}

// Definitions are kept in import order, so the first match wins. The type must agree as well, and
// a module's own definition never satisfies its own external.
const ExternalDefinitions::Definition* ExternalDefinitions::Find(const TCoffFile* user, const std::string& name,
                                                                 uint16_t type) const {
  auto it = defined_.find(name);
  if (it == defined_.end()) return nullptr;
  for (const Definition& d : it->second)
    if (d.module != user && d.type == type) return &d;
  return nullptr;
}

// An external takes the value of the first module, in import order, that defines the name. The
// program's own names are not searched: a name no other module defines is unresolved.
bool TCoffImport::ResolveExternals() {
  const ExternalDefinitions defined(Files);
  bool ok = true;
  for (auto& module : Files) {
    coff::TCoff& coff = *module->Coff;
    for (coff::tSymbolEntry& e : coff.Symbols) {
      if (e.AuxKind != coff::kAuxNone || e.n_scnum() != 0 || e.n_sclass() != kClassExternal) continue;
      const std::string name = coff.SymbolName(e.n_name());
      if (const ExternalDefinitions::Definition* d = defined.Find(module.get(), name, e.n_type())) {
        e.set_n_value(d->value);
      } else {
        // The loop goes on after a missing name, so one run reports them all.
        host_.Report(154, {name, module->FileName});
        ok = false;
      }
    }
  }
  return ok;
}

bool TCoffImport::ApplyRelocations(TCoffFile& file) {
  coff::TCoff& coff = *file.Coff;
  if (file.Part.family != host_.DeviceFacts().family) {
    host_.ReportInternal("module '" + file.FileName + "' is for another core");
    return false;
  }
  for (coff::tSectionInfo& section : coff.Sections) {
    if (section.Relocations.empty()) continue;
    for (const coff::CoffRelocation& r : section.Relocations) {
      const coff::tSymbolEntry& symbol = *coff.Symbol(static_cast<int>(r.r_symndx));
      RelocationSite site;
      site.type = r.r_type;
      // Added in 64 bits, so a sum that is negative or too large reaches ApplyRelocation
      // unwrapped.
      site.value = int64_t{symbol.n_value()} + r.r_offset;
      site.offset = r.r_offset;
      site.section_address = section.Header.s_paddr;
      site.section_size = section.Header.s_size;
      site.at = r.r_vaddr;
      const uint32_t count = PatchWords(file.Part, r.r_type);
      if (count == 0) continue;  // the part needs no selection code here
      // Checked before any byte is touched: a two-word patch at address 2 of a 4-byte section
      // would end at 6 and is refused.
      if (uint64_t{r.r_vaddr} + 2 * count > section.Data.size()) {
        host_.Report(152, {file.FileName}, "A relocation patches beyond its section.");
        return false;
      }
      uint16_t words[2] = {};
      for (uint32_t k = 0; k < count; ++k) words[k] = coff::GetU16(&section.Data[r.r_vaddr + 2 * k]);
      // The patch works on a copy of the words, which goes back into the section only on success.
      // An unsupported type is reported but doesn't stop the link, and its words stay as
      // assembled.
      const PatchResult result = ApplyRelocation(file.Part, site, words);
      switch (result.status) {
        case PatchStatus::kPatched:
          for (uint32_t k = 0; k < count; ++k) coff::PutU16(&section.Data[r.r_vaddr + 2 * k], words[k]);
          break;
        case PatchStatus::kUnsupported:
          host_.Report(164, {file.FileName});
          break;
        case PatchStatus::kNotWordAligned:
          host_.Report(166, {file.FileName, coff.SymbolName(symbol.n_name())});
          return false;
        case PatchStatus::kOutOfRange:
          host_.Report(167, {file.FileName, coff.SymbolName(symbol.n_name())});
          return false;
        case PatchStatus::kCallBeyondReach:
          host_.Report(172, {file.FileName, coff.SymbolName(symbol.n_name())});
          return false;
        case PatchStatus::kMovffDestination:
          host_.Report(168, {file.FileName, result.register_name});
          return false;
      }
    }
    // The flag and the emptied list mark the section as finished, so a second pass would skip it.
    // Sections that had no relocations don't get the flag here.
    section.Header.s_flags |= kSectionAbsolute;
    section.Relocations.clear();
    section.Header.s_relptr = 0;
    section.Header.s_nreloc = 0;
  }
  return true;
}

// Needs the addresses, segments and patched data that PlaceImportedCode leaves behind. Addresses
// are turned back into words for the host.
bool TCoffImport::WriteImportedCode() {
  const uint32_t unit = ProgramUnit();
  auto write = [this, unit](const coff::tSectionInfo& section, uint32_t segment) {
    const uint32_t first = section.Header.s_paddr / unit;
    for (uint32_t k = 0; k < CodeSectionWords(section.Header.s_size); ++k)
      host_.PutRomDataWord(segment, first + k, DataWord(section.Data, k));
  };
  for (int g = 0; g < CodeSections.SizeIndex.Count(); ++g)
    for (const TSectionChainNode* n = CodeSections.SizeIndex.Head(g); n; n = n->Next)
      write(n->Item->Section(), n->Item->Segment);
  // Sections with a fixed address were kept out of CodeSections, so none is written twice; they go
  // out under segment 0. FixedCode decides here because the absolute flag by now also marks
  // sections that were placed and patched.
  for (auto& module : Files)
    for (size_t s = 0; s < module->FixedCode.size(); ++s)
      if (module->FixedCode[s]) write(module->Coff->Sections[s], 0);
  return true;
}

}  // namespace jx::formats
