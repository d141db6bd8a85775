// Link stages B and D of imported modules: their data sections in the part's RAM.
#include <algorithm>

#include "compiler/formats/coffimport/jx_coff_import.h"

namespace jx::formats {

namespace {

void MarkTaken(std::vector<uint8_t>& map, uint64_t start, uint64_t size) {
  const uint64_t end = std::min<uint64_t>(start + size, map.size());
  for (uint64_t a = start; a < end; ++a) map[static_cast<size_t>(a)] = 0xFF;
}

}  // namespace

bool TCoffImport::AllocateImportedRam(std::vector<uint8_t>& map, uint32_t scan_end,
                                      const SetLocationFn& set_location) {
  std::unique_ptr<TMemoryList> used = TMemoryList::MakeUsedList(map, scan_end);
  CollectSections(kSectionData | kSectionBss, kSectionAbsolute, AbsRamSections, 0);
  if (!BuildSizeIndex(AbsRamSections)) return false;
  for (int g = 0; g < AbsRamSections.SizeIndex.Count(); ++g) {
    for (const TSectionChainNode* n = AbsRamSections.SizeIndex.Head(g); n; n = n->Next) {
      const TSectionListItem& item = *n->Item;
      const coff::CoffSectionHeader& h = item.Section().Header;
      if (h.s_size == 0) continue;
      // Addresses past the scanned map are no RAM of the part.
      if (uint64_t{h.s_paddr} + h.s_size > scan_end || !used->Reserve(h.s_paddr, h.s_size)) {
        host_.Report(161, {item.Name, item.Module->FileName});
        return false;
      }
      MarkTaken(map, h.s_paddr, h.s_size);
      if (const uint32_t data = item.Module->SectionData[static_cast<size_t>(item.SectionIndex)])
        set_location(data, h.s_paddr);
    }
  }
  return true;
}

// Places one group: from FROM, and the range is then kept out of the OTHERS, so a byte is
// never handed out twice.
bool TCoffImport::PlaceGroup(const TSectionChainNode* head, TMemoryGabList& from,
                             std::vector<TMemoryGabList*> others, std::vector<uint8_t>& map,
                             uint32_t scan_end, const SetLocationFn& set_location) {
  const bool overlay = (head->Item->Section().Header.s_flags & kSectionOverlay) != 0;
  uint64_t size = 0;
  for (const TSectionChainNode* n = head; n; n = n->Next)
    size = overlay ? std::max<uint64_t>(size, n->Item->Size) : size + n->Item->Size;
  uint32_t start = 0;
  if (size > 0) {
    if (size > scan_end || !from.TakeGap(static_cast<uint32_t>(size), start, nullptr)) {
      host_.Report(159, {head->Item->Name, head->Item->Module->FileName});
      return false;
    }
    MarkTaken(map, start, size);
    for (TMemoryGabList* other : others) other->RemoveRange(start, static_cast<uint32_t>(size));
  }
  uint32_t address = start;
  for (const TSectionChainNode* n = head; n; n = n->Next) {
    coff::CoffSectionHeader& h = n->Item->Section().Header;
    h.s_paddr = address;
    if (!overlay) address += h.s_size;
    if (const uint32_t data = n->Item->Module->SectionData[static_cast<size_t>(n->Item->SectionIndex)])
      set_location(data, h.s_paddr);
  }
  return true;
}

bool TCoffImport::BindImportedSymbols(std::vector<uint8_t>& map, uint32_t scan_end,
                                      const SetLocationFn& set_location) {
  const PartFacts device = host_.DeviceFacts();
  std::unique_ptr<TMemoryGabList> general = TMemoryGabList::MakeGapList(map, scan_end, 0, 0);
  std::unique_ptr<TMemoryGabList> common = TMemoryGabList::MakeGapList(map, scan_end, 0x70, 0x7F);
  // The PIC18 access bank's RAM, for sections the code reaches without a bank.
  std::unique_ptr<TMemoryGabList> access =
      TMemoryGabList::MakeGapList(map, scan_end, 0, std::max<uint32_t>(device.access_split, 2) - 1);
  CollectSections(kSectionData | kSectionBss, 0, RelocRamSections, kSectionAbsolute);
  if (!BuildSizeIndex(RelocRamSections)) return false;
  // The list a group is placed from: shared sections in the common RAM, the PIC18's access
  // sections in the access bank, the others anywhere.
  auto list_of = [&](const TSectionChainNode* head) {
    const uint32_t flags = head->Item->Section().Header.s_flags;
    if ((flags & kSectionShared) && host_.HasCommonRam()) return common.get();
    if (!(flags & kSectionShared) && (flags & kSectionAccess) && device.family == kFamilyPic18) return access.get();
    return general.get();
  };
  for (int g = 0; g < RelocRamSections.SizeIndex.Count(); ++g) {
    const TSectionChainNode* head = RelocRamSections.SizeIndex.Head(g);
    if ((head->Item->Section().Header.s_flags & kSectionShared) && !host_.HasCommonRam()) {
      host_.Report(165, {head->Item->Name, head->Item->Module->FileName});
      for (const TSectionChainNode* n = head; n; n = n->Next) n->Item->Section().Header.s_flags &= ~kSectionShared;
    }
  }
  // The groups bound to a window of RAM go first, each in size order: a larger group that may
  // stand anywhere would otherwise take the few bytes only they can have.
  for (const bool windowed : {true, false}) {
    for (int g = 0; g < RelocRamSections.SizeIndex.Count(); ++g) {
      const TSectionChainNode* head = RelocRamSections.SizeIndex.Head(g);
      TMemoryGabList* from = list_of(head);
      if ((from != general.get()) != windowed) continue;
      std::vector<TMemoryGabList*> others;
      for (TMemoryGabList* list : {general.get(), common.get(), access.get()})
        if (list != from) others.push_back(list);
      if (!PlaceGroup(head, *from, others, map, scan_end, set_location)) return false;
    }
  }
  bool ok = true;
  for (auto& module : Files) {
    coff::TCoff& coff = *module->Coff;
    for (const auto& [name, symbol] : module->Symbols) {
      if (symbol.IsFunction) continue;
      const coff::tSymbolEntry& e = *coff.Symbol(static_cast<int>(symbol.SymbolIndex));
      const size_t section = static_cast<size_t>(e.n_scnum() - 1);
      const coff::CoffSectionHeader& h = coff.Sections[section].Header;
      // A section left out (warning 162) has no address: a variable of it that the program
      // uses would read and write whatever register its offset names.
      if (section < module->Dropped.size() && module->Dropped[section]) {
        if (host_.IsReferenced(symbol.Id)) {
          host_.Report(159, {coff.SymbolName(h.s_name), module->FileName},
                       "The program uses its variable '" + name + "'.");
          ok = false;
        }
        continue;
      }
      uint32_t address = e.n_value();
      if (!(h.s_flags & kSectionAbsolute)) address += h.s_paddr;
      set_location(symbol.Id, address);
    }
  }
  return ok;
}

}  // namespace jx::formats
