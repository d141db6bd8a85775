// What the COFF module linker needs of the compile it links into: the error report, the part
// chosen by #DEVICE, the identifier table (names the C program may use), the program's own
// functions and variables (for externals that no module defines) and the program memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/formats/coffimport/jx_relocations.h"

namespace jx::formats {

class ImportHost {
 public:
  virtual ~ImportHost() = default;

  // Reports CODE of the error table with ARGS in its "%s" slots; a DETAIL that is not empty
  // follows the message.
  virtual void Report(uint8_t code, const std::vector<std::string>& args,
                      const std::string& detail = {}) = 0;
  // Error 151 with TAG as its internal-error tag.
  virtual void ReportInternal(const std::string& tag) = 0;

  // The part chosen by #DEVICE: its COFF processor id, name and facts.
  virtual uint32_t ProcessorId() = 0;
  virtual std::string DeviceName() = 0;
  virtual PartFacts DeviceFacts() = 0;
  // One past the highest data-memory address the part has.
  virtual uint32_t DataMemoryEnd() = 0;
  // The part has the same 16 bytes (0x70..0x7F) in every RAM bank.
  virtual bool HasCommonRam() = 0;

  // Declares a function of a module; returns the label its callers jump to, 0 when the program
  // already uses the name (reported).
  virtual uint32_t DeclareFunction(const std::string& name) = 0;
  // Declares a variable of a module; returns its identifier, 0 when the program already uses
  // the name (reported).
  virtual uint32_t DeclareVariable(const std::string& name) = 0;
  // The program uses the identifier ID (a variable DeclareVariable declared).
  virtual bool IsReferenced(uint32_t id) = 0;
  // The initial values of an initialised data section: a name for its SIZE bytes whose address
  // the placement sets later (SetLocation), and the start-up code that stores VALUE into byte
  // OFFSET of it.
  virtual uint32_t DeclareSectionData(const std::string& name, uint32_t size) = 0;
  virtual void AddInitByte(uint32_t section_data, uint32_t offset, uint8_t value) = 0;

  // Program memory: the free words of segment INDEX (1, 2, ...; false past the last one).
  virtual bool GetSegmentFree(uint32_t index, uint32_t& start, uint32_t& free) = 0;
  // Keeps program words START .. END (word addresses) out of the code placement; false when
  // any of them is taken or does not exist.
  virtual bool ReserveProgramRange(uint32_t start, uint32_t end) = 0;
  // Stores a word of an imported module at program word ADDRESS (in segment SEGMENT, or in a
  // reserved range when SEGMENT is 0).
  virtual void PutRomDataWord(uint32_t segment, uint32_t address, uint16_t value) = 0;
  // Defines LABEL at program word ADDRESS.
  virtual void AddPageLabel(uint32_t label, uint32_t address) = 0;
};

}  // namespace jx::formats
