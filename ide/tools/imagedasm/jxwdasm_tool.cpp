/*
 * Turns the argument list into a DasmRequest, then loads and disassembles the image for the chosen
 * core. Argument mistakes end with status 2 before a file is read, while a DasmError thrown later
 * becomes status 1. The listing goes to the output stream, or RunDisassembler gets the request
 * when a second file name was given.
 */
#include "ide/tools/imagedasm/jxwdasm_tool.h"

#include "ide/tools/imagedasm/jxw_dasm.h"

namespace jx::jxw {

namespace {

constexpr const char* kUsage =
    "usage: jxwdasm --core 12|14|16|24 [--binary] [--labels addresses|c|mc] [--numbers simple|asm|c] INPUT "
    "[OUTPUT]\n";

}  // namespace

int RunJxwDasm(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  DasmRequest r;
  bool core_given = false;
  std::vector<std::string> files;
  auto usage = [&err] {
    err << kUsage;
    return 2;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool has_value = i + 1 < args.size();
    // An option with a value that stands last fails this test and ends in usage(). The ++i
    // consumes the value, so in "--core 14 a.hex" the 14 is not taken for a file name.
    if (a == "--core" && has_value) {
      const std::string v = args[++i];
      if (v == "12") r.core = DasmCore::k12Bit;
      else if (v == "14") r.core = DasmCore::k14Bit;
      else if (v == "16") r.core = DasmCore::kPic18;
      else if (v == "24") r.core = DasmCore::kDsPic;
      else return usage();
      core_given = true;
    } else if (a == "--binary") {
      r.hex_input = false;
    } else if (a == "--labels" && has_value) {
      const std::string v = args[++i];
      if (v == "addresses") r.label_format = kLabelAddresses;
      else if (v == "c") r.label_format = kLabelC;
      else if (v == "mc") r.label_format = kLabelMcAsm;
      else return usage();
    } else if (a == "--numbers" && has_value) {
      const std::string v = args[++i];
      if (v == "simple") r.number_format = 0;
      else if (v == "asm") r.number_format = 1;
      else if (v == "c") r.number_format = 2;
      else return usage();
    } else if (!a.empty() && a[0] != '-') {
      files.push_back(a);
    } else {
      return usage();
    }
  }
  if (!core_given || files.empty() || files.size() > 2) return usage();
  const bool wide = r.core == DasmCore::kPic18 || r.core == DasmCore::kDsPic;
  // Options may come in either order, so this pair can only be checked once the whole list is
  // read.
  if (wide && !r.hex_input) {
    err << "jxwdasm: the 16-bit and 24-bit cores read HEX files only\n";
    return 2;
  }
  r.input = files[0];
  try {
    std::string warning;
    std::string text;
    switch (r.core) {
      case DasmCore::kDsPic: text = DisassembleDsPic(LoadDsPicImage(r.input, &warning)); break;
      case DasmCore::kPic18: text = DisassemblePic18(LoadPic18Image(r.input, &warning)); break;
      default:
        text = Disassemble12Or14Bit(LoadMidRangeImage(r.input, r.hex_input, &warning), r.core == DasmCore::k14Bit,
                                    r.label_format, r.number_format);
    }
    // The image has been disassembled once by now, so a DasmError from that pass leaves before
    // RunDisassembler is called.
    if (files.size() == 2) {
      r.output = files[1];
      RunDisassembler(r);
    } else {
      out << text;
    }
    if (!warning.empty()) err << "jxwdasm: " << warning << "\n";
  } catch (const DasmError& e) {
    err << "jxwdasm: " << e.what() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace jx::jxw
