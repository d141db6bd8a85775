// The image disassembler: a program image (Intel HEX, or raw binary for the 12-bit and 14-bit
// cores) as a text listing with one decoded instruction per line, by one of three engines:
// 12/14-bit (with the label pass and the label and number formats), PIC18 and dsPIC. The
// Tools menu's "Disassembly Parameters" dialog and the jxwdasm program both run it.
//
// HEX files are read through the suite's HEX loader: records are checked (checksums included)
// and placed by their full address, so extended-address records set the upper address and
// data outside the core's program memory (configuration, ID, EEPROM of the PIC18 and dsPIC)
// is left out of the listing. The PIC18 and dsPIC listings run to the highest address loaded
// (at least to 0x1000), so a large part's whole program memory is listed. A HEX file the
// compiler wrote as 16 Bit HEX (its data records count words) is read in that form where the
// symbol file of its compile (the HEX file's name with ".sym") lists it as INHX16; elsewhere the
// form is refused with a message that says so.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace jx::jxw {

enum class DasmCore { k12Bit, k14Bit, kPic18, kDsPic };

// Label formats of the 12/14-bit engine.
enum DasmLabelFormat : uint8_t { kLabelAddresses = 0, kLabelC = 1, kLabelMcAsm = 2 };

// A file that cannot be read or is no program image; the message names the file.
class DasmError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Words of the 12/14-bit image: 16384 word addresses, 0xFFFF where the file gives none.
inline constexpr uint32_t kMidRangeImageWords = 0x4000;
inline constexpr uint16_t kNoWord = 0xFFFF;

// The loaders raise DasmError for a file that cannot be read or is no program image; WARNING
// notes a HEX file without its end record, which is still read whole.
// The 12/14-bit image of a HEX file (HEX) or of a binary file's first 16384 bytes.
std::vector<uint16_t> LoadMidRangeImage(const std::string& file, bool hex, std::string* warning = nullptr);
// The PIC18 image: words by word index (byte address / 2) up to the highest loaded program
// word; 0xFFFF where the file gives none. Configuration, ID and EEPROM data is left out.
std::vector<uint16_t> LoadPic18Image(const std::string& file, std::string* warning = nullptr);
// The dsPIC image: 24-bit words by program address / 2 up to the highest loaded program word;
// 0xFFFFFF where the file gives none.
std::vector<uint32_t> LoadDsPicImage(const std::string& file, std::string* warning = nullptr);

// The listings; lines end with CR LF.
std::string Disassemble12Or14Bit(const std::vector<uint16_t>& image, bool is_14bit, uint8_t label_format,
                                 uint8_t number_format);
std::string DisassemblePic18(const std::vector<uint16_t>& image);
std::string DisassembleDsPic(const std::vector<uint32_t>& image);

struct DasmRequest {
  std::string input;
  std::string output;
  DasmCore core = DasmCore::k12Bit;
  bool hex_input = true;
  uint8_t label_format = kLabelC;
  uint8_t number_format = 2;
};

// One run: reads the input, disassembles it and writes the output file (through a temporary
// file, so a failure leaves an existing output whole). Raises DasmError naming the file that
// could not be read or written. WARNING gets a note about a damaged input that was still
// listed (a HEX file without its end record).
void RunDisassembler(const DasmRequest& request, std::string* warning = nullptr);

}  // namespace jx::jxw
