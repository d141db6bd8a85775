// The reach of the 12-bit core's CALL for imported code: the instruction carries 8 address bits,
// so whatever a module CALLs stands in the first 256 words of a program page (the page bits
// select the page). Before the code sections are placed, every CALL of every module is traced
// to the section and word it names (an external to the module that defines it, as the linker
// resolves it), so that each group of sections goes where all the words it holds that are
// called fall into the first half of a page.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "compiler/formats/coffimport/jx_coff_import.h"

namespace jx::formats {

// Words of a 12-bit program page, and the words of it a CALL reaches.
inline constexpr uint32_t kPageWords12 = 0x200;
inline constexpr uint32_t kCallReach12 = 0x100;

// A called word: its offset from the start of its group, and the symbol the CALL names.
struct CalledWord {
  uint32_t offset = 0;
  std::string name;
};

// A called word of an absolute section that stands beyond a CALL's reach.
struct FixedTargetOutOfReach {
  const TCoffFile* caller = nullptr;
  std::string name;
};

class CallReach12 {
 public:
  // Traces the CALL relocations (type 1) of every module of IMPORT.
  explicit CallReach12(const TCoffImport& import);

  // The called words of the group whose chain starts with HEAD, sorted by offset.
  std::vector<CalledWord> GroupTargets(const TSectionChainNode* head) const;
  // Called words of absolute code that no placement can bring within reach.
  const std::vector<FixedTargetOutOfReach>& FixedOutOfReach() const { return fixed_; }

  // True when a group of WORDS words whose called words are TARGETS may start at START (an
  // absolute word address) inside a free range that ends before END.
  static bool FitsAt(uint32_t start, uint32_t end, uint32_t words, const std::vector<CalledWord>& targets);

 private:
  struct Target {
    uint32_t offset;  // from the start of its section
    std::string name;
  };
  // Per module and section index: the called words of that section.
  std::map<std::pair<const TCoffFile*, int>, std::vector<Target>> called_;
  std::vector<FixedTargetOutOfReach> fixed_;
};

// Words of a code section of SIZE bytes (an odd last byte takes a word of its own).
inline uint32_t CodeSectionWords(uint32_t size) { return static_cast<uint32_t>((uint64_t{size} + 1) / 2); }

}  // namespace jx::formats
