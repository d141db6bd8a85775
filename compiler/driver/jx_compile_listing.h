// What the list writer needs of a finished compile beyond the program words: the core's coder
// for instruction texts, given the program's function and variable names so that the symbolic
// style can show them, and the configuration words with their fuse names.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/codegen/isa/jx_disasm.h"
#include "compiler/formats/listing/jx_listing.h"

namespace jx::fe {
struct CompileContext;
}  // namespace jx::fe

namespace jx::driver {

class Compiler;

// Names from the compile's function table and identifier table.
class ProgramListingNames : public codegen::ListingNames {
 public:
  explicit ProgramListingNames(const fe::CompileContext& ctx) : ctx_(ctx) {}
  // Empty for an index the function table does not hold.
  std::string FunctionName(uint16_t function_index) const override;
  std::string VariableReference(uint16_t extra, uint16_t reg_addr, uint8_t kind) const override;

 private:
  const fe::CompileContext& ctx_;
};

// The listing coder of the compiler's core, with the names of the program it lists.
class CompileListing {
 public:
  explicit CompileListing(Compiler& compiler);
  formats::ListingCoder& Coder() { return *coder_; }

 private:
  ProgramListingNames names_;
  codegen::Pic18Disassembler disassembler_;
  std::unique_ptr<formats::ListingCoder> coder_;
};

// The configuration words as the ROM image holds them, with their fuse names; none when the
// program gave no fuses (the image then holds none either).
std::vector<formats::ConfigWordView> ListedConfigWords(Compiler& compiler);

}  // namespace jx::driver
