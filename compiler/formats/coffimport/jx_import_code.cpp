// Link stages I and J of imported modules: their code in the program memory the program's own
// functions left free, the symbols and externals resolved, every relocation patched.
#include <algorithm>
#include <unordered_map>

#include "compiler/formats/coffimport/jx_coff_import.h"

namespace jx::formats {

namespace {

// Words of a code section of SIZE bytes (an odd last byte takes a word of its own).
uint32_t SectionWords(uint32_t size) { return static_cast<uint32_t>((uint64_t{size} + 1) / 2); }

uint16_t DataWord(const std::vector<uint8_t>& data, size_t k) {
  const uint16_t low = 2 * k < data.size() ? data[2 * k] : 0;
  const uint16_t high = 2 * k + 1 < data.size() ? data[2 * k + 1] : 0;
  return static_cast<uint16_t>(low | high << 8);
}

}  // namespace

bool TCoffImport::PlaceImportedCode() {
  const uint32_t unit = ProgramUnit();
  TMemoryGabList gaps;
  uint32_t start = 0, free = 0;
  for (uint32_t index = 1; host_.GetSegmentFree(index, start, free); ++index)
    if (free > 0) gaps.AddGap(free, start, false, index);
  gaps.Sort();

  CollectSections(kSectionText | kSectionDataRom, 0, CodeSections, kSectionAbsolute);
  if (!BuildSizeIndex(CodeSections)) return false;
  for (int g = 0; g < CodeSections.SizeIndex.Count(); ++g) {
    TSectionChainNode* head = CodeSections.SizeIndex.Head(g);
    uint64_t words = 0;
    for (const TSectionChainNode* n = head; n; n = n->Next) words += SectionWords(n->Item->Size);
    TMemoryBlock gap;
    uint32_t at = 0;
    if (words > 0xFFFFFFFFu || (words > 0 && !gaps.TakeGap(static_cast<uint32_t>(words), at, &gap))) {
      host_.Report(159, {head->Item->Name, head->Item->Module->FileName});
      return false;
    }
    uint32_t address = unit * at;
    for (TSectionChainNode* n = head; n; n = n->Next) {
      coff::tSectionInfo& section = n->Item->Section();
      section.Header.s_paddr = address;
      address += unit * SectionWords(section.Header.s_size);
      for (coff::CoffLineNumber& line : section.LineNumbers) line.l_paddr += section.Header.s_paddr;
      n->Item->Segment = gap.Segment;
    }
  }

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
  for (auto& module : Files) {
    const std::string suffix = "_" + module->BaseName();
    for (coff::tSectionInfo& section : module->Coff->Sections)
      module->Coff->SetSymbolName(section.Header.s_name, module->Coff->SymbolName(section.Header.s_name) + suffix);
  }
  return true;
}

// An external takes the value of the first module, in import order, that defines the name. The
// program's own names are not searched: a name no other module defines is unresolved.
bool TCoffImport::ResolveExternals() {
  struct Definition {
    const TCoffFile* module;
    uint16_t type;
    uint32_t value;
  };
  std::unordered_map<std::string, std::vector<Definition>> defined;
  for (const auto& module : Files) {
    const coff::TCoff& coff = *module->Coff;
    for (const coff::tSymbolEntry& e : coff.Symbols) {
      if (e.AuxKind != coff::kAuxNone || e.n_scnum() <= 0 || e.n_sclass() == kClassStatic) continue;
      defined[coff.SymbolName(e.n_name())].push_back({module.get(), e.n_type(), e.n_value()});
    }
  }
  bool ok = true;
  for (auto& module : Files) {
    coff::TCoff& coff = *module->Coff;
    for (coff::tSymbolEntry& e : coff.Symbols) {
      if (e.AuxKind != coff::kAuxNone || e.n_scnum() != 0 || e.n_sclass() != kClassExternal) continue;
      const std::string name = coff.SymbolName(e.n_name());
      bool found = false;
      if (auto it = defined.find(name); it != defined.end()) {
        for (const Definition& d : it->second) {
          if (d.module == module.get() || d.type != e.n_type()) continue;
          e.set_n_value(d.value);
          found = true;
          break;
        }
      }
      if (!found) {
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
      site.value = int64_t{symbol.n_value()} + r.r_offset;
      site.offset = r.r_offset;
      site.section_address = section.Header.s_paddr;
      site.section_size = section.Header.s_size;
      site.at = r.r_vaddr;
      const uint32_t count = PatchWords(file.Part, r.r_type);
      if (count == 0) continue;  // the part needs no selection code here
      if (uint64_t{r.r_vaddr} + 2 * count > section.Data.size()) {
        host_.Report(152, {file.FileName}, "A relocation patches beyond its section.");
        return false;
      }
      uint16_t words[2] = {};
      for (uint32_t k = 0; k < count; ++k) words[k] = coff::GetU16(&section.Data[r.r_vaddr + 2 * k]);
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
        case PatchStatus::kMovffDestination:
          host_.Report(168, {file.FileName, result.register_name});
          return false;
      }
    }
    section.Header.s_flags |= kSectionAbsolute;
    section.Relocations.clear();
    section.Header.s_relptr = 0;
    section.Header.s_nreloc = 0;
  }
  return true;
}

bool TCoffImport::WriteImportedCode() {
  const uint32_t unit = ProgramUnit();
  auto write = [this, unit](const coff::tSectionInfo& section, uint32_t segment) {
    const uint32_t first = section.Header.s_paddr / unit;
    for (uint32_t k = 0; k < SectionWords(section.Header.s_size); ++k)
      host_.PutRomDataWord(segment, first + k, DataWord(section.Data, k));
  };
  for (int g = 0; g < CodeSections.SizeIndex.Count(); ++g)
    for (const TSectionChainNode* n = CodeSections.SizeIndex.Head(g); n; n = n->Next)
      write(n->Item->Section(), n->Item->Segment);
  for (auto& module : Files)
    for (size_t s = 0; s < module->FixedCode.size(); ++s)
      if (module->FixedCode[s]) write(module->Coff->Sections[s], 0);
  return true;
}

}  // namespace jx::formats
