/*
 * Loads program files into a device object. The registry picks a loader by the file's extension;
 * the loader clears the chip's image, passes each record or code section through the chip's own
 * check and store methods, and lets the chip finish with AfterLoad. Both loaders refuse data that
 * overlaps what the same file gave before, and both report failures as text in err. The COFF
 * reader's dump turns code bytes into lines of address, words and instruction text.
 */
#include "debuglib/targets/file_loaders.h"

#include <cstdio>
#include <iterator>
#include <map>

#include "common/hex/jx_hex_file.h"
#include "common/paths/jx_paths.h"
#include "debuglib/targets/device_object.h"
#include "debuglib/targets/disasm/jx_dbglib_disasm.h"

namespace jx::dbg {
namespace {

// The file address ranges the records of one file cover; a record that reaches into a range
// already covered makes the file unusable (which of the two would the target get?).
class CoveredRanges {
 public:
  // False when [FIRST, FIRST + SIZE) overlaps a range added before.
  bool Add(int64_t first, int64_t size) {
    if (size <= 0) return true;
    const int64_t end = first + size;
    // The stored ranges never overlap, so only the two neighbours can collide with a new one.
    // After [0, 4) is added, a range at 4 is accepted, while one at 2 is refused because its
    // predecessor ends at 4.
    auto next = ranges_.lower_bound(first);
    if (next != ranges_.end() && next->first < end) return false;
    if (next != ranges_.begin() && std::prev(next)->second > first) return false;
    ranges_.emplace(first, end);
    return true;
  }

 private:
  std::map<int64_t, int64_t> ranges_;  // first -> end
};

// Caught as std::exception in the loaders: the HEX loader adds its text and the line number to
// err, the COFF loader replaces it with its general message.
class BadFile : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The digit count is a minimum: with 4 digits, 2 prints as 0002 and 0x12345 keeps its five digits.
std::string HexDigits(uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

}  // namespace

std::string WordFormRefusal(const std::string& file_name) {
  if (!hex::THEXLoader::IsWordFormFile(file_name)) return {};
  // The file's name comes last: a host's error text may cut it, never the reason.
  return "The debugger loads 8 Bit HEX files only (records counting bytes); this file is 16 Bit HEX (records "
         "counting words): " +
         file_name;
}

void THexFileLoader::LoadInto(TVirtualChip& chip, std::string& err) {
  err.clear();
  hex::THEXLoader reader;
  std::string why;
  if (!reader.Open(FileName, &why)) {
    err = "Could not open file: " + FileName + ": " + why;
    return;
  }
  // Cleared only once the file is open, so a missing file leaves the old image. A later failure
  // leaves the records stored up to then, with neither the name set nor AfterLoad run.
  chip.ClearImage();
  try {
    CoveredRanges covered;
    bool ended = false;
    hex::memdata record;
    while (reader.ReadRecord(chip.DsPicLayout, record)) {
      // The record without data stands for the end record; anything after it in the file is not
      // read.
      if (record.Data.empty()) {
        ended = true;
        break;
      }
      // In the dsPIC layout three data bytes take up four file addresses, so 48 bytes cover 64.
      // The size is worked out here because the data is moved out of the record below.
      const int64_t file_bytes = chip.DsPicLayout && record.RecordType == 0
                                     ? static_cast<int64_t>(record.Data.size()) / 3 * 4
                                     : static_cast<int64_t>(record.Data.size());
      if (record.RecordType == 0 && !covered.Add(record.Address, file_bytes))
        throw BadFile("record overlaps an earlier one at 0x" + HexDigits(record.Address, 4));
      memdata block{static_cast<int32_t>(record.Address), std::move(record.Data), record.RecordType};
      chip.AdjustFileRecord(block);
      // Checked before it is stored, so a refused record never enters the image; the exception
      // ends the load and err names the line.
      if (block.RecordType == 0) chip.CheckFileRecord(block);
      chip.StoreFileRecord(block, &reader);
    }
    // A file that stops without its end record was cut short.
    if (!ended) throw BadFile("the file ends before its end record");
  } catch (const hex::THexChecksumError&) {
    err = "Bad file format or checksum: bad checksum in line " + std::to_string(reader.LineNumber());
    return;
  } catch (const hex::THexError& e) {
    // A file in the word form breaks the reader's format rules, so its refusal takes precedence.
    // For other files the refusal is empty and the reader's own text is used.
    err = WordFormRefusal(FileName);
    // The reader's text names the line.
    if (err.empty()) err = std::string("Bad file format or checksum: ") + e.what();
    return;
  } catch (const std::exception& e) {
    err = std::string("Bad file format or checksum: ") + e.what() + " (line " + std::to_string(reader.LineNumber()) + ")";
    return;
  }
  chip.ImageName = FileNameWithoutFolder(FileName);
  // Outside the try: what AfterLoad throws reaches the caller and is not turned into err.
  chip.AfterLoad();
}

void TCoffFileLoader::GetExtensions(std::vector<std::string>& list) const {
  list.push_back(".COF");
  list.push_back(".O");
  list.push_back(".OUT");
}

void TCoffFileLoader::LoadInto(TVirtualChip& chip, std::string& err) {
  err.clear();
  const std::string failure = "Error loading the COF file: " + FileName;
  TCoff2 coff(devices_);
  bool cleared = false;
  try {
    coff.LoadFromFile(FileName);
    if (!coff.IsLoaded()) {
      err = failure;
      return;
    }
    // Code addresses of the 12- and 14-bit cores count words.
    int family = coff.DeviceFound ? coff::DeviceRecordFamily(coff.DeviceRecord) : -1;
    if (family < 0) {
      if (auto* pic = dynamic_cast<TFPIC*>(&chip)) family = pic->Family();
    }
    const bool words = family == kFamily12Bit || family == kFamily14Bit;
    chip.ClearImage();
    cleared = true;
    CoveredRanges covered;
    for (const coff::tSectionInfo& section : coff.Sections) {
      // Sections of data memory and empty ones have nothing for program memory.
      if ((section.Header.s_flags & coff::kSectionCode) == 0 || section.Header.s_size == 0) continue;
      memdata block;
      // Word address 4 of a 14-bit part becomes byte address 8; a PIC18 address stays as it is.
      block.Address = static_cast<int32_t>(section.Header.s_paddr * (words ? 2u : 1u));
      block.Data = section.Data;
      block.RecordType = 0;
      if (!covered.Add(block.Address, static_cast<int64_t>(block.Data.size())))
        throw BadFile("sections overlap at 0x" + HexDigits(static_cast<uint32_t>(block.Address), 4));
      chip.CheckFileRecord(block);
      chip.StoreFileRecord(block, nullptr);
    }
    chip.ImageName = FileNameWithoutFolder(FileName);
  } catch (const std::exception&) {
    err = failure;
  }
  // Runs whenever the image was cleared, also after a section was refused; a file that could not
  // be read never gets this far.
  if (cleared) chip.AfterLoad();
}

void TCoff2::DumpExtra(std::ostream& out, uint32_t address, uint32_t size, const uint8_t* data) {
  if (!DeviceFound) return;
  const uint8_t family = coff::DeviceRecordFamily(DeviceRecord);
  if (family != kFamily14Bit && family != kFamilyPic18) return;
  dbglib::LibraryDisassembler disassembler;
  auto word_at = [&](uint32_t offset) { return static_cast<uint16_t>(data[offset] | data[offset + 1] << 8); };
  if (family == kFamily14Bit) {
    out << "vadr[padr]:  " << "mem " << "   " << "opcode" << "\n";
    uint32_t word_address = address;
    // Each word takes two bytes of the section but one address, so the offset grows by 2 and the
    // address by 1. An odd last byte is left out.
    for (uint32_t offset = 0; offset + 1 < size; offset += 2, ++word_address) {
      std::string text;
      disassembler.DisassembleWordForCore('M', word_address, word_at(offset), text);
      out << HexDigits(offset, 4) << "[" << HexDigits(word_address & 0xFFFF, 4) << "]:  "
          << HexDigits(word_at(offset), 4) << "   " << text << "\n";
    }
    return;
  }
  out << "vadr[padr]:  " << "mem      " << "   " << "opcode" << "\n";
  uint32_t offset = 0;
  while (offset + 1 < size) {
    const uint32_t at = address + offset;
    const uint16_t first = word_at(offset);
    std::string text;
    disassembler.DisassembleWordForCore('H', at / 2, first, text);
    std::string line = HexDigits(offset, 4) + "[" + HexDigits(at & 0xFFFF, 4) + "]:  " + HexDigits(first, 4) + " ";
    offset += 2;
    // No text means the first word needs its second. The same disassembler gets that one next, and
    // both words go on one line; if the section ends here, the line shows the first word without
    // text.
    if (text.empty() && offset + 1 < size) {
      const uint16_t second = word_at(offset);
      disassembler.DisassembleWordForCore('H', (address + offset) / 2, second, text);
      line += HexDigits(second, 4);
      offset += 2;
    } else {
      // Blanks in place of the second word keep the instruction column aligned.
      line += "    ";
    }
    out << line << "  " << text << "\n";
  }
}

std::shared_ptr<IFileLoader> TGetFileLoader::LoaderForFile(const std::string& file_name) {
  const std::string base = FileNameWithoutFolder(file_name);
  // Only the file name is searched, so a dot in a folder's name does not count, and only the last
  // dot matters: x.hex.bak has the extension .BAK.
  const size_t dot = base.rfind('.');
  if (dot == std::string::npos) return nullptr;
  const std::string extension = ToUpperAscii(base.substr(dot));
  for (const auto& loader : loaders_) {
    std::vector<std::string> extensions;
    loader->GetExtensions(extensions);
    for (const std::string& e : extensions) {
      if (ToUpperAscii(e) == extension) {
        // The loader is shared, so this replaces the name set by an earlier request.
        loader->SetFileName(file_name);
        return loader;
      }
    }
  }
  return nullptr;
}

std::unique_ptr<TGetFileLoader> TGetFileLoader::WithStandardLoaders(const coff::CoffDeviceSource* devices) {
  auto registry = std::make_unique<TGetFileLoader>();
  registry->Register(std::make_shared<TCoffFileLoader>(devices));
  registry->Register(std::make_shared<THexFileLoader>());
  return registry;
}

}  // namespace jx::dbg
