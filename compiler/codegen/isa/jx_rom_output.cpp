#include "compiler/codegen/isa/jx_rom_output.h"

#include <algorithm>

#include "common/hex/jx_hex_record.h"
#include "common/isa/pic18_opcodes.h"
#include "common/paths/jx_paths.h"
#include "compiler/codegen/isa/jx_disasm.h"
#include "compiler/codegen/isa/jx_encode.h"

namespace jx::codegen {

namespace {

constexpr char kBurnTimeMark = 0x1E;
constexpr const char* kLineEnd = "\r\n";

bool IsWordForm(uint8_t format) { return format != kHexInhx32; }

// Reads a program word's record; words of pages without an image read as empty.
MACHINE_RECORD ReadWord(const RomImages& images, uint32_t address) {
  MACHINE_RECORD record;
  record.InstrId = pic18::kIdEmptyWord;
  images.ReadRomWord(record, address);
  return record;
}

// Encodes a walk over program memory in ascending order with the core's encoder.
class WordCoder {
 public:
  WordCoder(const RomOutputCore& core, uint8_t access_split) : core_(core), pic18_(access_split) {
    pic18_.Reset();
  }
  uint16_t Encode(const MACHINE_RECORD& record, uint32_t address) {
    return core_.encode ? core_.encode(record, address) : pic18_.EncodeMachineWord(record, address);
  }

 private:
  const RomOutputCore& core_;
  Pic18Encoder pic18_;
};

// The word-addressed form counts its data in words; the shared formatter counts bytes, so
// its count and checksum are adjusted here (the checksum covers the count byte).
std::string FormatWordRecord(uint16_t address, const std::vector<uint8_t>& data) {
  std::string line = hex::FormatRecord(hex::kData, address, data);
  const uint8_t words = static_cast<uint8_t>(data.size() / 2);
  const uint8_t checksum = static_cast<uint8_t>(
      hex::RecordChecksum(hex::kData, address, data.data(), data.size()) + data.size() - words);
  line.replace(1, 2, Hex2(words));
  line.replace(line.size() - 2, 2, Hex2(checksum));
  return line;
}

// Builds data records: a record is opened at the current
// byte address and filled until an alignment boundary, a gap or 16 bytes end it.
class HexRecordBuilder {
 public:
  HexRecordBuilder(std::string& out, bool word_form, bool extended)
      : out_(out), word_form_(word_form), extended_(extended) {}

  int64_t byte_address = 0;
  bool align_records = true;

  void StartRecord() {
    Flush();
    int64_t record_address = word_form_ ? byte_address / 2 : byte_address;
    uint16_t upper = static_cast<uint16_t>((record_address >> 16) & 0xFFFF);
    if (upper != upper_address_ && extended_) {
      const uint8_t bytes[2] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
      out_ += hex::FormatRecord(hex::kExtendedLinearAddress, 0, bytes, 2) + kLineEnd;
      upper_address_ = upper;
    }
    record_address_ = static_cast<uint16_t>(record_address & 0xFFFF);
    open_ = true;
    // A word record cannot start on an odd byte: the byte before is written as erased.
    if (word_form_ && (byte_address & 1)) data_.push_back(0xFF);
    real_bytes_ = 0;
  }

  void AddWord(uint16_t value) {
    StartIfNeeded();
    uint8_t low = static_cast<uint8_t>(value), high = static_cast<uint8_t>(value >> 8);
    if (word_form_) {
      data_.push_back(high);
      data_.push_back(low);
    } else {
      data_.push_back(low);
      data_.push_back(high);
    }
    real_bytes_ += 2;
    byte_address += 2;
    expected_ = byte_address;
  }

  void AddByte(uint8_t value) {
    StartIfNeeded();
    data_.push_back(value);
    ++real_bytes_;
    byte_address += 1;
    expected_ = byte_address;
  }

  void Flush() {
    // A record opened but given nothing (the writer reopens it at the first byte) is dropped.
    if (open_ && real_bytes_ > 0) {
      // A word record covers whole words: an odd byte count is completed with an erased byte.
      if (word_form_ && (data_.size() & 1)) data_.push_back(0xFF);
      out_ += (word_form_ ? FormatWordRecord(record_address_, data_)
                          : hex::FormatRecord(hex::kData, record_address_, data_)) +
              kLineEnd;
    }
    data_.clear();
    real_bytes_ = 0;
    open_ = false;
  }

 private:
  void StartIfNeeded() {
    const bool boundary = align_records && byte_address % 16 == 0;
    if (!open_ || boundary || byte_address != expected_ || data_.size() >= 16) StartRecord();
  }

  std::string& out_;
  bool word_form_;
  bool extended_;
  bool open_ = false;
  std::vector<uint8_t> data_;
  size_t real_bytes_ = 0;  // data bytes other than padding
  uint16_t record_address_ = 0;
  uint16_t upper_address_ = 0x00FF;
  int64_t expected_ = 0xFFFF;
};

bool IsHeadComment(const std::string& line) {
  return !line.empty() && static_cast<unsigned char>(line[0]) >= 0x20 && line[0] != '\\';
}

}  // namespace

bool RomOutput::IsUsed(const MACHINE_RECORD& record) const {
  return core_.is_unused ? !core_.is_unused(record) : record.InstrId != pic18::kIdEmptyWord;
}

void RomOutput::ResetForCompile() {
  HexCommentLines.clear();
  fill_word_ = -1;
}

uint16_t RomOutput::IdChecksum(const RomImages& images, const IsaDevice& device,
                               const FuseState& fuses, bool with_config) const {
  uint16_t sum = 0;
  if (with_config) {
    const uint8_t count = device.GetConfigWordCount();
    for (uint8_t i = 1; i <= count && i <= FuseState::kMaxConfigWords; ++i)
      sum = static_cast<uint16_t>(sum + (fuses.ConfigWords[i] & device.GetConfigWordMask(i)));
  }
  WordCoder encoder(core_, device.GetAccessBankSplit());
  const uint32_t rom_words = device.GetRomSize();
  for (uint32_t w = device.GetExternalRomStart(); w < rom_words; ++w) {
    MACHINE_RECORD record = ReadWord(images, w);
    sum = static_cast<uint16_t>(sum + (IsUsed(record) ? encoder.Encode(record, w) : core_.empty_word));
  }
  // Run bytes replace erased program bytes: each adds its difference from the erased word's
  // byte, in the low half of the word at an even address and in the high half at an odd one
  // (a 12-bit word replaces 0xFFF, not 0xFFFF).
  const uint32_t erased_low = core_.erased_word & 0xFF, erased_high = core_.erased_word >> 8;
  for (const RomByteRun& run : runs_.runs()) {
    if (run.Address / 2 > rom_words) continue;
    for (size_t i = 0; i < run.Data.size(); ++i) {
      const bool high = ((run.Address + i) & 1) != 0;
      uint32_t delta = static_cast<uint32_t>(run.Data[i]) - (high ? erased_high : erased_low);
      if (high) delta <<= 8;
      sum = static_cast<uint16_t>(sum + delta);
    }
  }
  return sum;
}

IsaStatus RomOutput::BuildRomImage(const RomImages& images, const IsaDevice& device,
                                   FuseState& fuses) {
  IsaStatus status;
  if (fuses.FusesGiven) {
    const uint8_t count = device.GetConfigWordCount();
    for (uint8_t i = 1; i <= count && i <= FuseState::kMaxConfigWords; ++i) {
      uint16_t value = fuses.ConfigWords[i];
      if (fuses.SwapConfigBytes) value = static_cast<uint16_t>((value << 8) | (value >> 8));
      runs_.AddRomByteRun(core_.config_base + 2u * (i - 1), static_cast<uint8_t>(value), status);
      runs_.AddRomByteRun(core_.config_base + 2u * (i - 1) + 1, static_cast<uint8_t>(value >> 8),
                          status);
    }
  }
  if (fuses.RomTopWordFlag) {
    const uint16_t top = device.GetRomTopWord();
    runs_.AddRomByteRun(core_.top_word_byte, static_cast<uint8_t>(top), status);
    runs_.AddRomByteRun(core_.top_word_byte + 1, static_cast<uint8_t>(top >> 8), status);
  }
  if (fuses.IdMode != kIdNone) {
    if (fuses.IdMode == kIdChecksum || fuses.IdMode == kIdChecksumProgram) {
      const uint16_t sum = IdChecksum(images, device, fuses, fuses.IdMode == kIdChecksum);
      for (int k = 0; k < 4; ++k)
        fuses.IdWords[k] = static_cast<uint16_t>(core_.id_high_bits | ((sum >> (12 - 4 * k)) & 0xF));
    }
    for (int k = 0; k < 4; ++k) {
      runs_.AddRomByteRun(core_.id_base + 2u * k, static_cast<uint8_t>(fuses.IdWords[k]), status);
      runs_.AddRomByteRun(core_.id_base + 2u * k + 1, static_cast<uint8_t>(fuses.IdWords[k] >> 8),
                          status);
    }
  }
  runs_.Sort();
  return status;
}

std::string RomOutput::HexText(const RomImages& images, const IsaDevice& device, uint8_t format,
                               const ConstTableDescriber& tables) const {
  std::string out;
  for (const std::string& line : HexCommentLines)
    if (IsHeadComment(line)) out += "; " + line + kLineEnd;

  const int64_t rom_words = device.GetRomSize();
  const int64_t rom_start = device.GetExternalRomStart();
  const int64_t memory_start = device.GetExternalMemoryStart();
  int64_t last = rom_words - 1;
  if (fill_word_ == -1) {
    last = rom_start - 1;
    // Words past the images' end read as empty: when an empty word is unused, the search for
    // the last used word starts there instead of at the top of program memory.
    MACHINE_RECORD blank;
    blank.InstrId = pic18::kIdEmptyWord;
    int64_t from = rom_words - 2;
    if (!IsUsed(blank)) from = std::min<int64_t>(from, int64_t{images.UsedEnd()} - 1);
    for (int64_t w = from; w >= rom_start; --w) {
      if (IsUsed(ReadWord(images, static_cast<uint32_t>(w)))) {
        last = w;
        break;
      }
    }
  }

  HexRecordBuilder builder(out, IsWordForm(format), core_.extended_addresses);
  WordCoder encoder(core_, device.GetAccessBankSplit());
  builder.byte_address = memory_start;
  for (int64_t w = rom_start; w <= last; ++w) {
    MACHINE_RECORD record = ReadWord(images, static_cast<uint32_t>(w));
    if (IsUsed(record))
      builder.AddWord(encoder.Encode(record, static_cast<uint32_t>(w)));
    else if (fill_word_ != -1)
      builder.AddWord(static_cast<uint16_t>(fill_word_));
    else
      builder.byte_address += 2;
  }
  builder.Flush();

  // The top word of program memory (often a calibration or checksum word) gets a record of
  // its own when it holds something.
  if (rom_words > 0) {
    const uint32_t top = static_cast<uint32_t>(rom_words - 1);
    MACHINE_RECORD record = ReadWord(images, top);
    const uint16_t value = IsUsed(record) ? encoder.Encode(record, top) : core_.empty_word;
    const std::string name = device.GetDeviceName();
    if (device.GetOsccalAddress() == 0 && value != core_.empty_word &&
        (device.GetDeviceFamily() != 0 || name.find('F') == std::string::npos)) {
      builder.byte_address = 2 * (rom_words - 1) + memory_start;
      builder.StartRecord();
      builder.AddWord(value);
      builder.Flush();
    }
  }

  builder.align_records = false;
  for (const RomByteRun& run : runs_.runs()) {
    builder.byte_address = run.Address;
    builder.StartRecord();
    for (uint8_t byte : run.Data) builder.AddByte(byte);
    builder.Flush();
  }
  out += hex::FormatRecord(hex::kEndOfFile, 0, nullptr, 0) + kLineEnd;

  for (const std::string& line : HexCommentLines) {
    if (line.empty() || IsHeadComment(line)) continue;
    if (line[0] != kBurnTimeMark) {
      out += ";" + line.substr(1) + kLineEnd;
      continue;
    }
    const size_t blank = line.find(' ', 1);
    const std::string number = line.substr(1, blank == std::string::npos ? std::string::npos
                                                                         : blank - 1);
    uint32_t table = 0;
    for (char c : number) {
      if (c < '0' || c > '9') break;
      table = table * 10 + static_cast<uint32_t>(c - '0');
      if (table > 0xFFFFFF) break;
    }
    const std::string described = tables.DescribeConstTable(table);
    out += ";BURNTIME " + described +
           (blank == std::string::npos ? std::string() : line.substr(blank)) + kLineEnd;
  }
  out += ";" + device.GetDeviceName() + kLineEnd;
  return out;
}

std::vector<uint8_t> RomOutput::BinaryImage(const RomImages& images,
                                            const IsaDevice& device) const {
  std::vector<uint8_t> out;
  const int64_t rom_words = device.GetRomSize();
  const int64_t rom_start = device.GetExternalRomStart();
  int64_t last = rom_start - 1;
  for (int64_t w = rom_words - 2; w >= rom_start; --w) {
    if (IsUsed(ReadWord(images, static_cast<uint32_t>(w)))) {
      last = w;
      break;
    }
  }
  WordCoder encoder(core_, device.GetAccessBankSplit());
  for (int64_t w = rom_start; w <= last + 1; ++w) {
    MACHINE_RECORD record = ReadWord(images, static_cast<uint32_t>(w));
    // An empty word is 0x0000 in the image on every core (the HEX file leaves it out instead).
    const uint16_t value = IsUsed(record) ? encoder.Encode(record, static_cast<uint32_t>(w)) : 0;
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
  }
  // Runs inside program memory are laid over the image at their byte offsets; the others
  // (configuration, ID, data EEPROM) have no place in a program-memory image.
  const uint64_t bound = 2 * static_cast<uint64_t>(rom_words);
  for (const RomByteRun& run : runs_.runs()) {
    if (run.Address >= bound) continue;
    if (out.size() < run.Address + run.Data.size()) out.resize(run.Address + run.Data.size(), 0);
    std::copy(run.Data.begin(), run.Data.end(), out.begin() + run.Address);
  }
  return out;
}

IsaStatus RomOutput::WriteHexFile(const std::string& file_name, uint8_t format,
                                  const RomImages& images, const IsaDevice& device,
                                  OutputFileList& outputs,
                                  const ConstTableDescriber& tables) const {
  IsaStatus status;
  const char* description =
      format == kHexBinary ? "Binary" : (format == kHexInhx32 ? core_.format0_name : "INHX16");
  std::string registered = file_name;
  if (outputs.RegisterOutputFile(registered, description)) {
    status.code = kErrorFileWrite;
    status.tag = file_name;
    return status;
  }
  std::string data;
  if (format == kHexBinary) {
    std::vector<uint8_t> image = BinaryImage(images, device);
    data.assign(image.begin(), image.end());
  } else {
    data = HexText(images, device, format, tables);
  }
  std::string error;
  if (!outputs.WriteOutput(registered, data, &error)) {
    status.code = kErrorFileWrite;
    status.tag = file_name;
  }
  return status;
}

}  // namespace jx::codegen
