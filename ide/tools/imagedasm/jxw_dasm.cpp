/*
 * Turns the program image of a PIC microcontroller into a text listing and writes it to a file.
 * RunDisassembler checks the request, has one of three loaders read the image for the chosen core,
 * passes it to the matching disassembler and writes the finished text. HEX input reaches the
 * loaders through ReadHexData, which hands over the data records one by one; a loader places their
 * words in a vector indexed by program word, with a marker value in the gaps. Problems that
 * prevent a listing are thrown as DasmError, while a missing end record after data comes back as a
 * warning.
 */
#include "ide/tools/imagedasm/jxw_dasm.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>

#include "common/hex/jx_hex_file.h"
#include "common/hex/jx_hex_record.h"
#include "common/isa/jx_isa18.h"
#include "common/paths/jx_files_read.h"
#include "common/paths/jx_paths.h"
#include "common/disasm/jx_dspic_decode.h"
#include "common/disasm/jx_pic_decode.h"
#include "common/paths/jx_reading_file.h"

namespace jx::jxw {

namespace {

namespace fs = std::filesystem;

constexpr const char* kEol = "\r\n";
// Program memory ends here: PIC18 byte addresses, dsPIC program addresses.
constexpr uint32_t kPic18ProgramEnd = 0x200000;
constexpr uint32_t kDsPicProgramEnd = 0x800000;
// The listings of the PIC18 and dsPIC run at least to this address.
constexpr uint32_t kShortestListing = 0x1000;
constexpr uint32_t kBinaryBytes = 16384;
constexpr uint32_t kNoDsPicWord = 0xFFFFFF;

// The symbol file of the compile that wrote the HEX file FILE: its name with ".sym".
std::string SymbolFileOf(const std::string& file) {
  fs::path sym(file);
  sym.replace_extension(".sym");
  return sym.string();
}

// Whether the compile that wrote FILE wrote it as 16 Bit HEX (word-counted records): the list of
// output files in its symbol file names FILE so.
bool CompiledAsWordForm(const std::string& file) {
  const std::string listed = hex::WordFormHexListedIn(SymbolFileOf(file));
  std::error_code ec;
  // fs::equivalent asks whether both paths lead to the same file, so a relative and an absolute
  // spelling match. With the error code it answers false for a path it can't resolve instead of
  // throwing, and FILE is then read as 8 Bit HEX.
  return !listed.empty() && fs::equivalent(listed, file, ec);
}

// The data records of a HEX file, each at its full byte address, up to the end record. A file
// without its end record (it may be truncated) is read whole and WARNING says so.
void ReadHexData(const std::string& file, bool ds_pic_layout, std::string* warning,
                 const std::function<void(uint32_t address, const std::vector<uint8_t>& data)>& take) {
  hex::THEXLoader loader;
  // Two records with different bytes for one address leave the program in doubt: refused.
  loader.RefuseConflictingOverlaps(true);
  const bool word_form = CompiledAsWordForm(file);
  loader.ReadWordForm(word_form);
  std::string why;
  if (!loader.Open(file, &why)) throw DasmError(file + ": the file cannot be read: " + why);
  hex::memdata block;
  bool any = false;
  try {
    while (loader.ReadRecord(ds_pic_layout, block)) {
      if (block.RecordType == hex::kEndOfFile) {
        if (!any) throw DasmError(file + ": not a program image: the HEX file holds no data before its end record");
        return;
      }
      if (block.RecordType != hex::kData) continue;
      any = true;
      take(block.Address, block.Data);
    }
  } catch (const hex::THexError& e) {
    // The word form is looked for after the failure, just to explain it; the file is not read
    // again in that form.
    if (!word_form && hex::THEXLoader::IsWordFormFile(file))
      throw DasmError(file + ": the file is 16 Bit HEX (its data records count words); the disassembler reads that form "
                      "where the symbol file of the compile that wrote it (" + SymbolFileOf(file) +
                      ") lists it as INHX16, and 8 Bit HEX otherwise");
    throw DasmError(file + ": not a valid Intel HEX file: " + e.what() +
                    (e.Line() > 0 && std::string(e.what()).find("line") == std::string::npos
                         ? " in line " + std::to_string(e.Line())
                         : std::string()));
  }
  // The loop ended without an end record. With no data that is an error; otherwise the records
  // already given to TAKE stand and the caller gets a warning.
  if (!any) throw DasmError(file + ": not a program image: it holds no Intel HEX data records");
  if (warning) *warning = file + ": the HEX file has no end record; it may be truncated";
}

std::string Hex(uint32_t value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, value);
  return buf;
}

// The file's first LIMIT bytes, or DasmError naming it.
std::string ReadBytes(const std::string& file, size_t limit) {
  std::string why;
  std::optional<std::string> bytes = ReadNamedFileHead(file, limit, &why);
  if (!bytes) throw DasmError(file + ": the file cannot be read: " + why);
  return *bytes;
}

}  // namespace

std::vector<uint16_t> LoadMidRangeImage(const std::string& file, bool hex, std::string* warning) {
  std::vector<uint16_t> image(kMidRangeImageWords, kNoWord);
  if (!hex) {
    const std::string bytes = ReadBytes(file, kBinaryBytes);
    // Low byte first: 0x34 0x12 becomes 0x1234. The casts to uint8_t matter where char is signed,
    // as a low byte of 0x80 or more would otherwise set the whole high byte. An odd last byte is
    // dropped.
    for (size_t k = 0; k + 1 < bytes.size(); k += 2)
      image[k / 2] = static_cast<uint16_t>(static_cast<uint8_t>(bytes[k]) | (static_cast<uint8_t>(bytes[k + 1]) << 8));
    return image;
  }
  ReadHexData(file, false, warning, [&image](uint32_t address, const std::vector<uint8_t>& data) {
    for (size_t k = 0; k + 1 < data.size(); k += 2) {
      const uint32_t word = (address + static_cast<uint32_t>(k)) / 2;
      if (word < kMidRangeImageWords) image[word] = static_cast<uint16_t>(data[k] | (data[k + 1] << 8));
    }
  });
  return image;
}

std::vector<uint16_t> LoadPic18Image(const std::string& file, std::string* warning) {
  std::vector<uint16_t> image;
  ReadHexData(file, false, warning, [&image](uint32_t address, const std::vector<uint8_t>& data) {
    for (size_t k = 0; k + 1 < data.size(); k += 2) {
      const uint32_t at = address + static_cast<uint32_t>(k);
      // PIC18 HEX files can also carry configuration words from 0x300000 on; taking them in would
      // stretch the vector, and the listing with it, over the whole gap.
      if (at >= kPic18ProgramEnd) continue;
      if (image.size() <= at / 2) image.resize(at / 2 + 1, kNoWord);
      image[at / 2] = static_cast<uint16_t>(data[k] | (data[k + 1] << 8));
    }
  });
  return image;
}

std::vector<uint32_t> LoadDsPicImage(const std::string& file, std::string* warning) {
  std::vector<uint32_t> image;
  ReadHexData(file, true, warning, [&image](uint32_t address, const std::vector<uint8_t>& data) {
    // The HEX address is twice the program address, and a 24-bit instruction word takes three data
    // bytes and two program addresses. Data at 0x400 starts at pc 0x200; its second group, g = 3,
    // is pc 0x202 and goes to entry 0x101.
    const uint32_t start = address / 2;
    for (size_t g = 0; g + 2 < data.size(); g += 3) {
      const uint32_t pc = start + static_cast<uint32_t>(g / 3) * 2;
      if (pc >= kDsPicProgramEnd) continue;
      if (image.size() <= pc / 2) image.resize(pc / 2 + 1, kNoDsPicWord);
      image[pc / 2] = static_cast<uint32_t>(data[g] | (data[g + 1] << 8) | (data[g + 2] << 16));
    }
  });
  return image;
}

// Works in two passes because a jump may go back to a word that is already listed: the targets
// must be known before the first instruction is written.
std::string Disassemble12Or14Bit(const std::vector<uint16_t>& image, bool is_14bit, uint8_t label_format,
                                 uint8_t number_format) {
  std::vector<uint8_t> labels(kMidRangeImageWords, 0);
  DecodeContext context;
  context.number_format = number_format;
  context.labels_on = label_format != kLabelAddresses;
  context.image = image;
  context.is_14bit = is_14bit;
  const uint32_t end = std::min<uint32_t>(static_cast<uint32_t>(image.size()), kMidRangeImageWords);
  // Label pass: every word that a GOTO or CALL targets.
  for (uint32_t address = 0; address < end; ++address) {
    const uint16_t w = image[address];
    uint16_t target;
    if (is_14bit) {
      // The top three of the 14 bits tell CALL (4) from GOTO (5): 0x2805 gives 5, with 0x005 in
      // its address field.
      const uint16_t kind = (w >> 11) & 7;
      if (w > 0x3FFF || (kind != 4 && kind != 5)) continue;
      target = w & 0x7FF;
    } else if (w <= 0xFFF && ((w >> 8) & 0xF) == 0x9) {
      // In the 12-bit set CALL has 8 address bits and GOTO has 9: 0x905 holds 0x05, and 0xA10
      // holds 0x010.
      target = w & 0xFF;
    } else if (w <= 0xFFF && ((w >> 9) & 7) == 5) {
      target = w & 0x1FF;
    } else {
      continue;
    }
    AdjustPageBits(static_cast<uint16_t>(address), target, context);
    if (target < labels.size()) labels[target] = 1;
  }
  std::string out;
  if (label_format != kLabelAddresses) out += std::string("0000: ") + kEol;
  for (uint32_t address = 0; address < end; ++address) {
    const uint16_t w = image[address];
    if (w == kNoWord) continue;
    const std::string at = FormatHexWord(static_cast<uint16_t>(address));
    if (address >= 0x2000) {
      // Configuration, ID and EEPROM words are shown, not decoded.
      out += at + ": " + FormatHexWord(w) + kEol;
      continue;
    }
    const bool labelled = labels[address] != 0;
    switch (label_format) {
      case kLabelAddresses: out += at + ": " + FormatHexWord(w) + "  "; break;
      case kLabelC: out += labelled ? "L" + at + ": " : std::string(7, ' '); break;
      default: out += labelled ? "L" + at + "  " : std::string(7, ' '); break;
    }
    // After a gap, an unlabelled word would give no hint of its address, so a new line starts with
    // it: a word at 0x0004 after an empty 0x0003 begins with `0004: `. Address 0 has its heading
    // already, and testing for it first keeps `address - 1` in range.
    if (label_format != kLabelAddresses && !labelled && address != 0 && image[address - 1] == kNoWord)
      out += kEol + at + ": ";
    context.position = static_cast<uint16_t>(address);
    out += is_14bit ? Decode14BitInstruction(w, context) : Decode12BitInstruction(w, context);
    out += kEol;
  }
  return out;
}

std::string DisassemblePic18(const std::vector<uint16_t>& image) {
  // One decoder serves the whole listing, in ascending order, because some PIC18 instructions take
  // two words and the second makes no sense without the first.
  isa::Pic18Decoder run;
  std::string out;
  const uint32_t last = std::max<uint32_t>(kShortestListing, image.empty() ? 0 : static_cast<uint32_t>(image.size() - 1) * 2);
  out.reserve(static_cast<size_t>(last / 2 + 1) * 24);
  for (uint32_t address = 0; address <= last; address += 2) {
    // Unlike in the 12 and 14 bit listing, gaps are listed too: a word past the end of the image
    // is decoded as kNoWord, so an empty image still gives 2049 words, 0x0000 to 0x1000.
    const uint16_t word = address / 2 < image.size() ? image[address / 2] : kNoWord;
    out += Hex(address, 4) + " " + DecodePic18Instruction(run, word, address / 2) + kEol;
  }
  return out;
}

std::string DisassembleDsPic(const std::vector<uint32_t>& image) {
  // Starts at 0 for each listing and goes into every decoder call, so the words have to be visited
  // in order.
  uint32_t pending = 0;
  std::string out;
  const uint32_t last = std::max<uint32_t>(kShortestListing, image.empty() ? 0 : static_cast<uint32_t>(image.size() - 1) * 2);
  for (uint32_t address = 0; address <= last; address += 2) {
    const uint32_t word = address / 2 < image.size() ? image[address / 2] : kNoDsPicWord;
    out += DecodeDsPicInstruction(address, word, pending) + kEol;
  }
  return out;
}

void RunDisassembler(const DasmRequest& request, std::string* warning) {
  // Cleared before the first check, so a message from an earlier run can't be taken for this
  // one's.
  if (warning) warning->clear();
  if (request.input.empty()) throw DasmError("No input file is named");
  if (request.output.empty()) throw DasmError("No output file is named");
  std::error_code ec;
  if (!fs::is_regular_file(request.input, ec))
    throw DasmError(request.input + ": the file does not exist or is not a regular file");
  std::string text;
  switch (request.core) {
    case DasmCore::kDsPic: text = DisassembleDsPic(LoadDsPicImage(request.input, warning)); break;
    case DasmCore::kPic18: text = DisassemblePic18(LoadPic18Image(request.input, warning)); break;
    case DasmCore::k12Bit:
    case DasmCore::k14Bit:
      text = Disassemble12Or14Bit(LoadMidRangeImage(request.input, request.hex_input, warning), request.core == DasmCore::k14Bit,
                                  request.label_format, request.number_format);
      break;
  }
  // The listing never takes the place of the image it was made from, nor of the symbol file
  // that told how to read it.
  FilesRead read("disassembly");
  read.Note(request.input);
  // A binary image is read without a look at the symbol file, so that file is not noted then.
  // PIC18 and dsPIC input is read as HEX whatever hex_input says.
  if (request.hex_input || request.core == DasmCore::kPic18 || request.core == DasmCore::kDsPic)
    read.Note(SymbolFileOf(request.input));
  if (std::string why = read.Conflict(request.output); !why.empty())
    throw DasmError("cannot write " + request.output + ": " + why);
  // The text is complete by now, so an image that can't be read ends the run before the output
  // file is touched.
  std::string error;
  if (!WriteFileAtomic(request.output, text, &error)) throw DasmError(request.output + ": " + error);
}

}  // namespace jx::jxw
