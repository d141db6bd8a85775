// COFF object modules linked into a compile by #IMPORT(COFF, FILE=...): the modules with their
// global symbols declared to the C program, the three section lists in which sections of one
// name are grouped for placement, and the link stages that place the modules' data (stage B
// for absolute sections, stage D for the rest) and code (stage I) and copy the code into the
// program image (stage J).
//
// Program addresses of a module follow its core: byte addresses on the PIC18 core, word
// addresses on the 14-bit and 12-bit cores (the object format's own units), so symbol values,
// section addresses and line numbers keep the units the module was written in.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/coff/jx_coff.h"
#include "common/lists/jx_priority_list.h"
#include "compiler/formats/coffimport/jx_import_host.h"
#include "compiler/formats/coffimport/jx_memory_lists.h"
#include "compiler/formats/coffimport/jx_relocations.h"

namespace jx::formats {

// Section flags (s_flags).
inline constexpr uint32_t kSectionText = 0x20;
inline constexpr uint32_t kSectionData = 0x40;
inline constexpr uint32_t kSectionBss = 0x80;
inline constexpr uint32_t kSectionDataRom = 0x100;
inline constexpr uint32_t kSectionAbsolute = 0x1000;
inline constexpr uint32_t kSectionShared = 0x2000;
inline constexpr uint32_t kSectionOverlay = 0x4000;
inline constexpr uint32_t kSectionAccess = 0x8000;

// Storage classes (n_sclass).
inline constexpr uint8_t kClassExternal = 2;
inline constexpr uint8_t kClassStatic = 3;
inline constexpr uint8_t kClassLabel = 6;

// `TImportedSymbol`: a global symbol a module defines, as the C program knows it.
struct TImportedSymbol {
  uint32_t SymbolIndex = 0;
  uint32_t Id = 0;  // a function's label, or a variable's identifier
  uint8_t IsFunction = 0;
};

// `TCoffFile`: one imported module.
struct TCoffFile {
  std::string FileName;  // as #IMPORT found it
  std::unique_ptr<coff::TCoff> Coff;
  std::map<std::string, TImportedSymbol> Symbols;  // the module's globals, by name
  PartFacts Part;                                  // the part its code was written for
  std::vector<uint32_t> SectionData;  // per section: the name of its initial values, 0 none
  std::vector<bool> FixedCode;        // per section: absolute code written at its own address
  std::vector<bool> Dropped;          // per section: data left out, beyond the part's RAM

  // The file name without its folder.
  std::string BaseName() const;
};

// `TSectionListItem`.
struct TSectionListItem {
  TCoffFile* Module = nullptr;
  int SectionIndex = 0;
  std::string Name;
  uint32_t Size = 0;
  uint32_t Segment = 0;  // the program segment a code section went into

  coff::tSectionInfo& Section() const { return Module->Coff->Sections[static_cast<size_t>(SectionIndex)]; }
};

// `TSectionChainNode`: the sections of one name, largest first.
struct TSectionChainNode {
  TSectionListItem* Item = nullptr;
  TSectionChainNode* Next = nullptr;
};

// `TSecionSizeIndex`: one chain head per section name, largest head first.
class TSecionSizeIndex : public TPriorityList {
 public:
  int Compare(const void* key, const void* item) const override;
  TSectionChainNode* Head(int index) const { return static_cast<TSectionChainNode*>(Get(index)); }
};

// `TSectionList`: one class of sections, grouped by name.
class TSectionList {
 public:
  std::vector<std::unique_ptr<TSectionListItem>> Items;  // in collection order
  TSecionSizeIndex SizeIndex;
  std::map<std::string, int> NameIndex;  // chain name -> position in SizeIndex

  void Clear();
  TSectionChainNode* NewNode(TSectionListItem* item);

 private:
  std::vector<std::unique_ptr<TSectionChainNode>> nodes_;
};

// Where the externals of the modules are defined: a name is taken from the first module, in
// import order, that defines it (not as a static) with the same type; the program's own names
// are not searched. Values as they stand when the table is made.
class ExternalDefinitions {
 public:
  struct Definition {
    const TCoffFile* module = nullptr;
    uint16_t type = 0;
    int section = 0;  // index in the module's sections
    uint32_t value = 0;
  };
  explicit ExternalDefinitions(const std::vector<std::unique_ptr<TCoffFile>>& files);
  // The definition an external NAME of TYPE used by USER resolves to; null when none.
  const Definition* Find(const TCoffFile* user, const std::string& name, uint16_t type) const;

 private:
  std::unordered_map<std::string, std::vector<Definition>> defined_;
};

// The facts of the part of a device-database record (2048 bytes) that relocations depend on.
PartFacts FactsOfDeviceRecord(const uint8_t* record);

// The RAM placement's way to give an identifier its address.
using SetLocationFn = std::function<void(uint32_t id, uint32_t address)>;

// `TCoffImport`: the import state of one compile.
class TCoffImport {
 public:
  TCoffImport(ImportHost& host, const coff::CoffDeviceSource* devices);
  ~TCoffImport();
  TCoffImport(const TCoffImport&) = delete;
  TCoffImport& operator=(const TCoffImport&) = delete;

  // Loads FILE_NAME, checks its part and declares its globals. False when it failed (the
  // failure is reported).
  bool ImportCoffModule(const std::string& file_name);

  int ModuleCount() const { return static_cast<int>(Files.size()); }
  // `TCoffImport.Module`: range-checked (151 and an exception outside 0 .. Count - 1).
  TCoffFile& Module(int index);

  // Appends the sections of every module whose flags have a bit of MASK, all of REQUIRED and
  // none of EXCLUDED; data sections beyond the part's data memory are left out (warning 162).
  void CollectSections(uint32_t mask, uint32_t required, TSectionList& list, uint32_t excluded);
  // Groups the collected sections by name; false (error 155 reported) when one name has two
  // section types.
  bool BuildSizeIndex(TSectionList& list);

  // Stage B: absolute data sections at their own addresses. MAP holds one byte per data
  // address (0 free), SCAN_END addresses of it are looked at.
  bool AllocateImportedRam(std::vector<uint8_t>& map, uint32_t scan_end, const SetLocationFn& set_location);
  // Stage D: relocatable data sections into the free RAM, then every data symbol's address.
  bool BindImportedSymbols(std::vector<uint8_t>& map, uint32_t scan_end, const SetLocationFn& set_location);
  // Stage I: code placement, symbol relocation, externals, patches, labels, section names.
  bool PlaceImportedCode();
  // Stage J: the code words into the program image.
  bool WriteImportedCode();

  std::vector<std::unique_ptr<TCoffFile>> Files;
  TSectionList RelocRamSections;
  TSectionList AbsRamSections;
  TSectionList CodeSections;
  uint32_t RamSize = 0;

 private:
  void LoadModule(TCoffFile& file);
  void CheckChip(TCoffFile& file);
  void CheckRecords(TCoffFile& file);
  bool LoadModuleSymbols(TCoffFile& file);
  bool DeclareInitialValues(TCoffFile& file);
  bool ReserveFixedCode(TCoffFile& file);
  bool CheckSectionTypes(const TSectionChainNode* head, const TSectionListItem& item);
  bool PlaceGroup(const TSectionChainNode* head, TMemoryGabList& from,
                  std::vector<TMemoryGabList*> others, std::vector<uint8_t>& map,
                  uint32_t scan_end, const SetLocationFn& set_location);
  bool ResolveExternals();
  bool ApplyRelocations(TCoffFile& file);
  uint32_t ProgramUnit() const;  // bytes per program address unit of the compile's core
  std::string SymbolText(const TCoffFile& file, uint32_t index) const;

  // A global the program's names took, under its name in capitals: C names do not tell case.
  struct DeclaredName {
    const TCoffFile* module;
    std::string name;
  };

  ImportHost& host_;
  const coff::CoffDeviceSource* devices_;
  uint32_t section_data_count_ = 0;
  std::map<std::string, DeclaredName> declared_;
};

// The linker of one compiler: no import state until the first #IMPORT of a compile; every
// stage answers false without one.
class CoffLinker {
 public:
  CoffLinker(ImportHost& host, const coff::CoffDeviceSource* devices)
      : host_(host), devices_(devices) {}

  // `ImportCoffModule`. A failure is reported and frees every module imported so far.
  bool ImportCoffModule(const std::string& file_name);
  int ImportedModuleCount() const { return state_ ? state_->ModuleCount() : 0; }
  const coff::TCoff* ImportedModuleCoff(int index) const;
  // `FreeCoffImport`.
  void FreeCoffImport() { state_.reset(); }

  bool AllocateImportedRam(std::vector<uint8_t>& map, uint32_t scan_end, const SetLocationFn& set_location);
  bool BindImportedSymbols(std::vector<uint8_t>& map, uint32_t scan_end, const SetLocationFn& set_location);
  bool PlaceImportedCode();
  bool WriteImportedCode();

  TCoffImport* State() { return state_.get(); }

 private:
  // Runs STAGE; an unexpected exception is reported as error 151 with its text.
  bool Guarded(const std::function<bool()>& stage);

  ImportHost& host_;
  const coff::CoffDeviceSource* devices_;
  std::unique_ptr<TCoffImport> state_;
};

}  // namespace jx::formats
