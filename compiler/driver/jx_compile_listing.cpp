/*
 * Turns a compile's results into listing material along two separate paths. CompileListing picks
 * an instruction coder by the core build and hands it names looked up in the compile's tables;
 * ListedConfigWords reads the code generator's fuse state. The name lookup holds a reference to
 * the compile context, which must therefore outlive the CompileListing.
 */
#include "compiler/driver/jx_compile_listing.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "compiler/driver/jx_bind_core12.h"
#include "compiler/driver/jx_bind_core14.h"
#include "compiler/driver/jx_compiler.h"

namespace jx::driver {

std::string ProgramListingNames::FunctionName(uint16_t function_index) const {
  // Indices start at 1, so with three functions 1 to 3 pass, while 0 and 4 give an empty name.
  if (function_index == 0 || function_index > ctx_.procs.Count()) return {};
  return ctx_.names.NameText(ctx_.procs.Proc(function_index).NameId);
}

std::string ProgramListingNames::VariableReference(uint16_t extra, uint16_t reg_addr,
                                                   uint8_t kind) const {
  std::string text;
  ctx_.ids.FormatVariableReference(extra, reg_addr, kind, text);
  return text;
}

// The member order matters: names_ must exist before the disassembler and coder that receive its
// address, and be destroyed after them.
CompileListing::CompileListing(Compiler& compiler)
    : names_(compiler.Context()), disassembler_(compiler.IsaDevice(), &names_) {
  switch (compiler.Traits().build) {
    case CoreBuild::kJxm: coder_ = MakeCore14ListingCoder(compiler, &names_); break;
    case CoreBuild::kJxb: coder_ = MakeCore12ListingCoder(compiler, &names_); break;
    default:
      coder_ = std::make_unique<formats::Pic18ListingCoder>(compiler.Model().GetAccessBankSplit(),
                                                            disassembler_);
      break;
  }
}

std::vector<formats::ConfigWordView> ListedConfigWords(Compiler& compiler) {
  std::vector<formats::ConfigWordView> words;
  const codegen::FuseState& fuses = compiler.Codegen().fuses;
  if (!fuses.FusesGiven) return words;
  const DeviceModel& model = compiler.Model();
  const uint8_t count = model.GetConfigWordCount();
  // Word numbers start at 1, so word i lands at position i - 1 of the result; the second bound
  // keeps the index within the fuse state's limit.
  for (uint8_t i = 1; i <= count && i <= codegen::FuseState::kMaxConfigWords; ++i) {
    formats::ConfigWordView view;
    view.value = fuses.ConfigWords[i];
    view.fuse_names = model.GetFuseNamesOfWord(i, view.value);
    words.push_back(std::move(view));
  }
  return words;
}

}  // namespace jx::driver
