/*
 * Reads COFF object modules into a compile, checks them, and tells the host about their globals,
 * initial values and absolute code. An import goes from CoffLinker to TCoffImport: load, chip
 * check, record check, then the three declaring steps, which rely on the indices the checks have
 * passed. Modules collect in Files, and later modules are compared with earlier ones there and in
 * declared_. For placement, CollectSections must fill a TSectionList before BuildSizeIndex chains
 * its sections by name. CoffLinker runs the stages through Guarded, so a failure that throws comes
 * back as false.
 */
#include "compiler/formats/coffimport/jx_coff_import.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <system_error>

namespace jx::formats {

namespace {

// Ends an import or a link stage after its error has been reported.
class ReportedFailure : public std::runtime_error {
 public:
  ReportedFailure() : std::runtime_error("reported") {}
};

// CheckRecords recognises a name that could not be read by this start of the text SymbolName
// returns, so the two wordings must stay the same.
constexpr const char* kWrongReference = "Wrong reference to symbol table:";

}  // namespace

// ---- Records

std::string TCoffFile::BaseName() const {
  // Cuts at the last slash of either kind, so both path styles work; a name without a folder is
  // returned whole.
  const size_t cut = FileName.find_last_of("/\\");
  return cut == std::string::npos ? FileName : FileName.substr(cut + 1);
}

// Gives descending order by size: a key of 10 against an item of 4 returns -1, so the larger
// section ranks first.
int TSecionSizeIndex::Compare(const void* key, const void* item) const {
  const uint32_t k = static_cast<const TSectionChainNode*>(key)->Item->Size;
  const uint32_t i = static_cast<const TSectionChainNode*>(item)->Item->Size;
  return i < k ? -1 : (i > k ? 1 : 0);
}

// Goes from the pointers to their owners: the index points at nodes, and the nodes point at items.
void TSectionList::Clear() {
  SizeIndex.Clear();
  NameIndex.clear();
  nodes_.clear();
  Items.clear();
}

// The list owns the node through its own allocation, so the returned pointer stays valid while
// nodes_ grows, until Clear.
TSectionChainNode* TSectionList::NewNode(TSectionListItem* item) {
  nodes_.push_back(std::make_unique<TSectionChainNode>());
  nodes_.back()->Item = item;
  return nodes_.back().get();
}

PartFacts FactsOfDeviceRecord(const uint8_t* record) {
  PartFacts facts;
  facts.family = record[530];
  // The size is split in the record: 16 low bits at 532 and the bits above them at 931. Low bits
  // of 0 with a high byte of 1 give 65536 words.
  facts.program_words = coff::GetU16(record + 532) | uint32_t{record[931]} << 16;
  if (facts.family == kFamilyPic18) {
    // The stored byte is the last address below the split, so 0x5F gives 0x60; zero selects the
    // default 0x80.
    facts.access_split = record[932] == 0 ? 0x80 : uint32_t{record[932]} + 1;
    return facts;
  }
  // The banks the bank-select code chooses between: every 14-bit part has registers in bank 1,
  // four banks when it has RAM from bank 2 on; 12-bit banks are 32 bytes.
  int highest = -1;
  // Searches downwards for a zero byte, which marks an address in use; the first one found is the
  // highest.
  for (int a = 511; a >= 0; --a) {
    if (record[a] == 0) {
      highest = a;
      break;
    }
  }
  const uint32_t bank_size = facts.family == kFamily14Bit ? 128 : 32;
  // Rounded up to a power of two below. On a 14-bit part a highest address of 335 gives 335 / 128
  // + 1 = 3 used banks, hence 4; with no address found one bank is assumed.
  const uint32_t used = highest < 0 ? 1 : static_cast<uint32_t>(highest) / bank_size + 1;
  uint32_t banks = 1;
  while (banks < used) banks *= 2;
  if (facts.family == kFamily14Bit) banks = std::max<uint32_t>(banks, 2);
  facts.ram_banks = banks;
  return facts;
}

// ---- TCoffImport

TCoffImport::TCoffImport(ImportHost& host, const coff::CoffDeviceSource* devices)
    : RamSize(host.DataMemoryEnd()), host_(host), devices_(devices) {}

TCoffImport::~TCoffImport() = default;

// Reports before throwing, so Guarded turns the exception into false without a second message.
TCoffFile& TCoffImport::Module(int index) {
  if (index < 0 || index >= ModuleCount()) {
    host_.ReportInternal("Out of bound access to CoffFile array");
    throw ReportedFailure();
  }
  return *Files[static_cast<size_t>(index)];
}

// Divisor that turns a section's s_paddr into a program word address.
uint32_t TCoffImport::ProgramUnit() const {
  return host_.DeviceFacts().family == kFamilyPic18 ? 2 : 1;
}

// INDEX is not checked here. The symbol indices of relocations have passed CheckRecords; any other
// index must be checked by the caller.
std::string TCoffImport::SymbolText(const TCoffFile& file, uint32_t index) const {
  return file.Coff->SymbolName(file.Coff->Symbol(static_cast<int>(index))->n_name());
}

bool TCoffImport::ImportCoffModule(const std::string& file_name) {
  // The module joins Files before it is loaded, so a failed load leaves its entry behind;
  // CoffLinker then drops the whole state.
  Files.push_back(std::make_unique<TCoffFile>());
  TCoffFile& file = *Files.back();
  file.FileName = file_name;
  file.Coff = std::make_unique<coff::TCoff>(devices_);
  try {
    // CheckChip must come before CheckRecords, because the patch sizes checked there depend on
    // file.Part.
    file.Coff->LoadFromFile(file_name);
    CheckChip(file);
    CheckRecords(file);
  } catch (const coff::TCoffError& e) {
    host_.Report(152, {file_name}, e.what());
    return false;
  } catch (const std::system_error& e) {
    host_.Report(153, {file_name}, e.what());
    return false;
  } catch (const ReportedFailure&) {
    return false;
  }
  // The section count is known only after loading. Zero and false mean that nothing has been
  // declared or reserved for that section yet.
  file.SectionData.assign(file.Coff->Sections.size(), 0);
  file.FixedCode.assign(file.Coff->Sections.size(), false);
  return LoadModuleSymbols(file) && DeclareInitialValues(file) && ReserveFixedCode(file);
}

void TCoffImport::CheckChip(TCoffFile& file) {
  coff::TCoff& coff = *file.Coff;
  const PartFacts device = host_.DeviceFacts();
  if (coff.DeviceFound) {
    // A different processor is only reported here; the import goes on unless the core family
    // differs too.
    if (coff.OptionalHeader.proc_type != host_.ProcessorId())
      host_.Report(160, {coff::DeviceRecordName(coff.DeviceRecord), file.FileName, host_.DeviceName()});
  } else {
    host_.Report(163, {file.FileName, host_.DeviceName()});
    coff.SetProcType(static_cast<uint16_t>(host_.ProcessorId()));
  }
  file.Part = coff.DeviceFound ? FactsOfDeviceRecord(coff.DeviceRecord.data()) : device;
  // Code of another core cannot run on the part: its words and its relocations mean other
  // things there.
  if (file.Part.family != device.family) {
    host_.Report(152, {file.FileName},
                 "The module was built for the " + coff::DeviceRecordName(coff.DeviceRecord) +
                     ", whose core differs from the " + host_.DeviceName() + "'s.");
    throw ReportedFailure();
  }
}

// Every index and offset the link stages follow must lie inside the file's own tables.
void TCoffImport::CheckRecords(TCoffFile& file) {
  coff::TCoff& coff = *file.Coff;
  const std::string prefix = coff.ErrorPrefix();
  for (int i = 0; i < coff.SymbolCount(); ++i) {
    const coff::tSymbolEntry& e = *coff.Symbol(i);
    // Auxiliary entries share the symbol numbering but have no section or name of their own to
    // check.
    if (e.AuxKind != coff::kAuxNone) continue;
    if (e.n_scnum() > coff.SectionCount() || e.n_scnum() < -2)
      throw coff::TCoffError(prefix + " symbol #" + std::to_string(i) + " names section " +
                             std::to_string(e.n_scnum()) + ", which the file does not have.");
    if (e.n_sclass() == kClassExternal &&
        coff.SymbolName(e.n_name()).rfind(kWrongReference, 0) == 0)
      throw coff::TCoffError(prefix + " symbol #" + std::to_string(i) +
                             " has a name outside the string table.");
  }
  for (const coff::tSectionInfo& section : coff.Sections) {
    const std::string name = coff.SymbolName(section.Header.s_name);
    for (size_t k = 0; k < section.Relocations.size(); ++k) {
      const coff::CoffRelocation& r = section.Relocations[k];
      const std::string which = prefix + " relocation " + std::to_string(k) + " of section '" + name + "'";
      if (r.r_symndx >= static_cast<uint32_t>(coff.SymbolCount()) ||
          coff.Symbol(static_cast<int>(r.r_symndx))->AuxKind != coff::kAuxNone)
        throw coff::TCoffError(which + " names symbol #" + std::to_string(r.r_symndx) +
                               ", which is not a symbol of the file.");
      // At least one word is required even where PatchWords gives 0. The sum is made in 64 bits so
      // that a huge offset cannot wrap: offset 6 with two words needs 10 bytes, so an 8-byte
      // section is refused.
      const uint32_t words = std::max<uint32_t>(PatchWords(file.Part, r.r_type), 1);
      if (uint64_t{r.r_vaddr} + 2 * words > section.Data.size())
        throw coff::TCoffError(which + " patches offset " + std::to_string(r.r_vaddr) +
                               ", beyond the section's " + std::to_string(section.Data.size()) +
                               " bytes.");
    }
  }
}

bool TCoffImport::LoadModuleSymbols(TCoffFile& file) {
  coff::TCoff& coff = *file.Coff;
  bool ok = true;
  for (int i = 0; i < coff.SymbolCount(); ++i) {
    const coff::tSymbolEntry& e = *coff.Symbol(i);
    // Only globals defined in a real section count; section numbers start at 1, and zero or below
    // means no section.
    if (e.AuxKind != coff::kAuxNone || e.n_sclass() != kClassExternal || e.n_scnum() <= 0) continue;
    const std::string name = coff.SymbolName(e.n_name());
    if (file.Symbols.count(name)) {
      host_.Report(156, {name, file.FileName});
      continue;
    }
    // A name two modules define would link the program to one and the modules to the other.
    bool elsewhere = false;
    for (const auto& other : Files) {
      if (other.get() != &file && other->Symbols.count(name)) {
        host_.Report(158, {name, other->FileName});
        elsewhere = true;
        break;
      }
    }
    // The import will fail, but the loop goes on so that further clashes are reported in the same
    // run.
    if (elsewhere) {
      ok = false;
      continue;
    }
    // C names do not tell case: a name that differs from one taken before only in case would
    // be a second definition of the same C name. The first keeps it; the modules still link
    // to each by its exact name.
    std::string key = name;
    // The cast matters: toupper is undefined for negative values, which a plain char above 127 may
    // have.
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (auto taken = declared_.find(key); taken != declared_.end()) {
      host_.Report(156, {name, taken->second.module->FileName},
                   "C names do not tell case: '" + taken->second.name + "' keeps the name.");
      continue;
    }
    declared_.emplace(key, DeclaredName{&file, name});
    const coff::tSectionInfo& section = coff.Sections[static_cast<size_t>(e.n_scnum() - 1)];
    TImportedSymbol symbol;
    symbol.SymbolIndex = static_cast<uint32_t>(i);
    // Symbols outside text sections, constants in program memory included, are declared as
    // variables.
    symbol.IsFunction = (section.Header.s_flags & kSectionText) ? 1 : 0;
    symbol.Id = symbol.IsFunction ? host_.DeclareFunction(name) : host_.DeclareVariable(name);
    if (symbol.Id == 0) {  // a name of the program
      ok = false;
      continue;
    }
    file.Symbols.emplace(name, symbol);
  }
  return ok;
}

// Initial values reach RAM through the start-up code, which is built before the data is
// placed: each initialised section gets a name whose address the placement sets.
bool TCoffImport::DeclareInitialValues(TCoffFile& file) {
  coff::TCoff& coff = *file.Coff;
  for (size_t s = 0; s < coff.Sections.size(); ++s) {
    const coff::tSectionInfo& section = coff.Sections[s];
    const coff::CoffSectionHeader& h = section.Header;
    if (!(h.s_flags & kSectionData) || section.Data.empty()) continue;
    // The bytes are handed over before placement, when addresses are not yet known, so values that
    // need relocating cannot be given.
    if (!section.Relocations.empty()) {
      host_.Report(122, {},
                   "Initial values that hold addresses (section '" + coff.SymbolName(h.s_name) +
                       "' of module '" + file.FileName + "')");
      return false;
    }
    if (uint64_t{h.s_paddr} + h.s_size > RamSize) continue;  // left out with warning 162
    // The counter runs on across modules, which keeps the names distinct: @IDATA1, @IDATA2 and so
    // on.
    const uint32_t id = host_.DeclareSectionData("@IDATA" + std::to_string(++section_data_count_), h.s_size);
    for (uint32_t k = 0; k < h.s_size; ++k) host_.AddInitByte(id, k, section.Data[k]);
    file.SectionData[s] = id;
  }
  return true;
}

// Absolute code keeps its address: the range is taken from the program memory before the
// program's own functions are placed.
bool TCoffImport::ReserveFixedCode(TCoffFile& file) {
  coff::TCoff& coff = *file.Coff;
  const uint32_t unit = ProgramUnit();
  for (size_t s = 0; s < coff.Sections.size(); ++s) {
    const coff::CoffSectionHeader& h = coff.Sections[s].Header;
    if (!(h.s_flags & (kSectionText | kSectionDataRom)) || !(h.s_flags & kSectionAbsolute) ||
        h.s_size == 0)
      continue;
    const uint64_t start = h.s_paddr / unit;
    // The end is inclusive and an odd size takes a whole last word. On PIC18, address 0x200 with 5
    // bytes gives words 0x100 to 0x102.
    const uint64_t end = start + (uint64_t{h.s_size} + 1) / 2 - 1;
    // The host is asked last, once the address is known to fall on a word and the end to fit 32
    // bits, so the casts lose nothing.
    if (h.s_paddr % unit != 0 || end > 0xFFFFFFFFu ||
        !host_.ReserveProgramRange(static_cast<uint32_t>(start), static_cast<uint32_t>(end))) {
      host_.Report(161, {coff.SymbolName(h.s_name), file.FileName});
      return false;
    }
    file.FixedCode[s] = true;
  }
  return true;
}

void TCoffImport::CollectSections(uint32_t mask, uint32_t required, TSectionList& list,
                                  uint32_t excluded) {
  // The list is rebuilt from scratch, so nodes and items from an earlier collection become
  // invalid.
  list.Clear();
  for (auto& module : Files) {
    coff::TCoff& coff = *module->Coff;
    for (size_t s = 0; s < coff.Sections.size(); ++s) {
      const coff::CoffSectionHeader& h = coff.Sections[s].Header;
      if (!(h.s_flags & mask) || (h.s_flags & required) != required || (h.s_flags & excluded))
        continue;
      const std::string name = coff.SymbolName(h.s_name);
      if ((mask & (kSectionData | kSectionBss)) && uint64_t{h.s_paddr} + h.s_size > RamSize) {
        host_.Report(162, {name, module->FileName});
        // Dropped stays empty until a section is left out, so its size must be checked before
        // indexing it.
        if (module->Dropped.size() < coff.Sections.size()) module->Dropped.resize(coff.Sections.size());
        module->Dropped[s] = true;
        continue;
      }
      auto item = std::make_unique<TSectionListItem>();
      item->Module = module.get();
      item->SectionIndex = static_cast<int>(s);
      item->Name = name;
      item->Size = h.s_size;
      list.Items.push_back(std::move(item));
    }
  }
}

// Compares the whole flag word, so an absolute and a relocatable section of one name also clash.
// An empty chain passes.
bool TCoffImport::CheckSectionTypes(const TSectionChainNode* head, const TSectionListItem& item) {
  const uint32_t flags = item.Section().Header.s_flags;
  for (const TSectionChainNode* n = head; n; n = n->Next) {
    if (n->Item->Section().Header.s_flags != flags) {
      host_.Report(155, {item.Name, n->Item->Module->FileName, item.Module->FileName});
      return false;
    }
  }
  return true;
}

bool TCoffImport::BuildSizeIndex(TSectionList& list) {
  for (auto& owned : list.Items) {
    TSectionListItem* item = owned.get();
    TSectionChainNode* node = list.NewNode(item);
    auto found = list.NameIndex.find(item->Name);
    if (found != list.NameIndex.end()) {
      const int p = found->second;
      TSectionChainNode* head = list.SizeIndex.Head(p);
      if (!CheckSectionTypes(head, *item)) return false;
      TSectionChainNode* before = nullptr;
      TSectionChainNode* at = head;
      // Stops at the first section that is not larger, so among equal sizes the newcomer goes
      // first: 8 added to 12, 8 lands between them.
      while (at && at->Item->Size > item->Size) {
        before = at;
        at = at->Next;
      }
      node->Next = at;
      if (before) before->Next = node;
      else list.SizeIndex.Put(p, node);  // the new head keeps the chain's place
      continue;
    }
    // Inserting at q moves the later heads up by one, so the stored positions must follow: with q
    // = 1, a name at 1 becomes 2 and one at 0 stays. The new name is added after the loop so that
    // it is not shifted.
    const int q = list.SizeIndex.Add(node, true);
    for (auto& [name, position] : list.NameIndex)
      if (position >= q) ++position;
    list.NameIndex.emplace(item->Name, q);
  }
  return true;
}

// ---- CoffLinker

bool CoffLinker::Guarded(const std::function<bool()>& stage) {
  if (!state_) return false;
  try {
    // ReportedFailure is caught ahead of its base std::exception; in the other order an error
    // already reported would be reported again as internal.
    return stage();
  } catch (const ReportedFailure&) {
    return false;
  } catch (const std::exception& e) {
    host_.ReportInternal(e.what());
    return false;
  }
}

bool CoffLinker::ImportCoffModule(const std::string& file_name) {
  if (!state_) state_ = std::make_unique<TCoffImport>(host_, devices_);
  const bool ok = Guarded([&] { return state_->ImportCoffModule(file_name); });
  if (!ok) state_.reset();
  return ok;
}

// The state keeps ownership: the pointer dies with FreeCoffImport or with a later import that
// fails.
const coff::TCoff* CoffLinker::ImportedModuleCoff(int index) const {
  if (!state_ || index < 0 || index >= state_->ModuleCount()) return nullptr;
  return state_->Files[static_cast<size_t>(index)]->Coff.get();
}

// Unlike a failed import, a failed stage keeps the state, so the modules can still be read until
// they are freed.
bool CoffLinker::AllocateImportedRam(std::vector<uint8_t>& map, uint32_t scan_end,
                                     const SetLocationFn& set_location) {
  return Guarded([&] { return state_->AllocateImportedRam(map, scan_end, set_location); });
}

bool CoffLinker::BindImportedSymbols(std::vector<uint8_t>& map, uint32_t scan_end,
                                     const SetLocationFn& set_location) {
  return Guarded([&] { return state_->BindImportedSymbols(map, scan_end, set_location); });
}

bool CoffLinker::PlaceImportedCode() {
  return Guarded([&] { return state_->PlaceImportedCode(); });
}

// Only the presence of a state is tested, not the order of stages; the caller must have placed the
// code successfully first.
bool CoffLinker::WriteImportedCode() {
  return Guarded([&] { return state_->WriteImportedCode(); });
}

}  // namespace jx::formats
