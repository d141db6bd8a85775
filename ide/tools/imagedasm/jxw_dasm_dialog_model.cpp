/*
 * Turns the dialog's choices into one disassembler run: SelectCore narrows them, Request copies
 * them into a DasmRequest, and Run hands a freshly built request to RunDisassembler and reports
 * through its callbacks.
 */
#include "ide/tools/imagedasm/jxw_dasm_dialog_model.h"

#include <filesystem>

namespace jx::jxw {

// An empty FOLDER leaves a bare relative name, so the output then goes to the current directory.
DasmDialogModel::DasmDialogModel(const std::string& folder)
    : output((folder.empty() ? std::filesystem::path("asmoutput.c") : std::filesystem::path(folder) / "asmoutput.c")
                 .string()) {}

void DasmDialogModel::SelectCore(Core chosen) {
  core = chosen;
  if (chosen != k16Bit && chosen != k24Bit) return;
  input_kind = kHexFile;
  binary_enabled = false;
  label_format = kLabelAddresses;
  other_labels_enabled = false;
  number_format = 2;
  other_numbers_enabled = false;
}

DasmRequest DasmDialogModel::Request() const {
  DasmRequest r;
  r.input = input;
  r.output = output;
  r.core = core == k24Bit ? DasmCore::kDsPic : core == k16Bit ? DasmCore::kPic18
           : core == k14Bit                   ? DasmCore::k14Bit
                                              : DasmCore::k12Bit;
  r.hex_input = input_kind == kHexFile;
  r.label_format = label_format;
  r.number_format = number_format;
  return r;
}

bool DasmDialogModel::Run(const std::function<void(const std::string&)>& show_error,
                          const std::function<void(const std::string&)>& warn) {
  // Only DasmError becomes a message and a false result; an exception of another type leaves Run.
  try {
    std::string warning;
    RunDisassembler(Request(), &warning);
    if (!warning.empty()) warn(warning);
    return true;
  } catch (const DasmError& e) {
    show_error(e.what());
    return false;
  }
}

}  // namespace jx::jxw
