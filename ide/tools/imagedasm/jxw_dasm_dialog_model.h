// The "Disassembly Parameters" dialog's logic without a toolkit: the input and output files,
// the core, the label and number formats and the input kind with the rules that tie them, and
// "DASM".
#pragma once

#include <functional>
#include <string>

#include "ide/tools/imagedasm/jxw_dasm.h"

namespace jx::jxw {

class DasmDialogModel {
 public:
  enum Core { kNoCore = -1, k12Bit = 0, k14Bit = 1, k16Bit = 2, k24Bit = 3 };
  enum Input { kNoInput = -1, kHexFile = 0, kBinaryFile = 1 };

  // `RunDisassemblerDialog` presets the output file: "asmoutput.c" in FOLDER.
  explicit DasmDialogModel(const std::string& folder);

  // `opcode24Click`: the 16-bit and 24-bit cores read HEX files only, with addresses and
  // C-style numbers; the choices they exclude stay disabled for the rest of the dialog.
  void SelectCore(Core core);

  // The engine's values: no core means the 12-bit core, no input kind a binary file.
  DasmRequest Request() const;

  // "DASM" (`BitBtn3Click`): runs the engine. True when the output was written (a warning about
  // a damaged input that was still listed goes to WARN); false after SHOW_ERROR, the dialog
  // staying open.
  bool Run(const std::function<void(const std::string&)>& show_error,
           const std::function<void(const std::string&)>& warn);

  std::string input;
  std::string output;
  Core core = kNoCore;
  uint8_t label_format = kLabelC;
  Input input_kind = kNoInput;
  uint8_t number_format = 2;
  bool binary_enabled = true;
  bool other_labels_enabled = true;
  bool other_numbers_enabled = true;
};

}  // namespace jx::jxw
