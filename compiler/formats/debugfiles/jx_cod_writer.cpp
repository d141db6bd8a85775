#include "compiler/formats/debugfiles/jx_cod_writer.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "common/paths/jx_paths.h"
#include "compiler/formats/debugfiles/jx_debug_blocks.h"
#include "compiler/formats/outfiles/jx_outfiles.h"

namespace jx::formats {

namespace {

constexpr uint32_t kPageWords = 32768;
constexpr size_t kRangesPerBlock = 128;
constexpr size_t kNameSlotsPerBlock = 8;
constexpr size_t kMaxSymbolName = 100;
constexpr size_t kExtensionSendAt = 240;
// Line records to a block: 84 of 6 bytes. A block has room for 85, but the other readers of the
// format (gputils' COD viewer, gpsim) read 84 from each block and would lose every 85th line;
// the eight bytes after the 84th stay 0, which this suite's reader skips as no line.
constexpr size_t kLineRecordsPerBlock = 84;

// "ddmmmyy".
std::string CodDate(const std::tm& t) {
  static const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[16];
  std::snprintf(text, sizeof text, "%02d%s%02d", std::clamp(t.tm_mday, 0, 99),
                kMonths[std::clamp(t.tm_mon, 0, 11)], (t.tm_year + 1900) % 100);
  return text;
}

// The processor field: the device name without its family prefix ("PIC"), except for names
// that start with 'S'.
std::string ProcessorName(const std::string& device) {
  if (device.empty() || device[0] == 'S') return device;
  return device.size() > 3 ? device.substr(3) : std::string();
}

// Program memory as the file shows it: the compiled words with the #ROM bytes that lie inside
// program memory laid over them as data words.
std::vector<int32_t> ProgramWords(const DebugFileInput& in) {
  std::vector<int32_t> words(in.program.begin(),
                             in.program.begin() + std::min<size_t>(in.program.size(), in.rom_words));
  for (const codegen::RomByteRun& run : in.rom_runs) {
    if (run.Address / 2 >= in.rom_words) continue;
    for (size_t k = 0; k < run.Data.size(); k += 2) {
      const uint32_t word = static_cast<uint32_t>((run.Address + k) / 2);
      if (word >= in.rom_words) break;
      int32_t value = run.Data[k];
      if (k + 1 < run.Data.size()) value |= run.Data[k + 1] << 8;
      if (word >= words.size()) words.resize(word + 1, -1);
      words[word] = value;
    }
  }
  return words;
}

class CodBuilder {
 public:
  CodBuilder(const DebugFileInput& in, const std::string& source_name, uint8_t kind)
      : in_(in), traits_(TraitsOf(in.core)), source_name_(source_name), kind_(kind),
        words_(ProgramWords(in)) {}

  std::vector<uint8_t> Build() {
    uint32_t highest = 0;
    for (uint32_t w = static_cast<uint32_t>(words_.size()); w-- > 0;) {
      if (words_[w] >= 0) {
        highest = w;
        break;
      }
    }
    for (uint32_t page = 0; page <= highest / kPageWords; ++page) WritePage(page);
    WriteDataBeyondProgram();
    return file_.Bytes();
  }

 private:
  int32_t Word(uint32_t w) const { return w < words_.size() ? words_[w] : -1; }

  // A new directory with the identification fields, linked after the latest one.
  uint16_t NewDirectory(uint32_t range) {
    Block b{};
    PutCounted(&b[cod::kSource], source_name_, 40);
    PutCounted(&b[cod::kDate], CodDate(in_.time), 7);
    PutU16(&b[cod::kTime], static_cast<uint32_t>(in_.time.tm_hour * 100 + in_.time.tm_min));
    PutCounted(&b[cod::kVersion], ("0" + in_.version).substr(0, 5), 5);
    PutCounted(&b[cod::kCompiler], in_.family, 11);
    b[cod::kRange] = static_cast<uint8_t>(range);
    PutU16(&b[cod::kCodType], 1);
    PutCounted(&b[cod::kProcessor], ProcessorName(in_.device_name), 8);
    const uint16_t number = file_.Append(b);
    if (latest_directory_ >= 0)
      PutU16(&file_.At(static_cast<uint16_t>(latest_directory_))[cod::kNextDirectory], number);
    latest_directory_ = number;
    return number;
  }

  // Range-map blocks of RUNS (at least one block); sets FIRST and LAST.
  void WriteRangeMap(const std::vector<std::pair<uint32_t, uint32_t>>& runs, uint16_t& first,
                     uint16_t& last) {
    first = file_.Count();
    const size_t blocks = runs.empty() ? 1 : (runs.size() - 1) / kRangesPerBlock + 1;
    for (size_t b = 0; b < blocks; ++b) {
      Block block{};
      for (size_t e = 0; e < kRangesPerBlock && b * kRangesPerBlock + e < runs.size(); ++e) {
        PutU16(&block[4 * e], runs[b * kRangesPerBlock + e].first);
        PutU16(&block[4 * e + 2], runs[b * kRangesPerBlock + e].second);
      }
      last = file_.Append(block);
    }
  }

  void WritePage(uint32_t page) {
    const uint32_t start = page * kPageWords;
    const uint32_t end = std::min<uint32_t>(in_.rom_words, start + kPageWords);
    const uint16_t directory = NewDirectory(page);
    std::array<uint16_t, 128> index{};
    std::vector<std::pair<uint32_t, uint32_t>> runs;

    Block buffer{};
    size_t in_buffer = 0;
    bool buffer_used = false, open = false;
    uint32_t run_first = 0;
    for (uint32_t w = start; w < end; ++w) {
      const int32_t value = Word(w);
      const bool used = value >= 0;
      PutU16(&buffer[2 * in_buffer++], used ? static_cast<uint32_t>(value) : 0);
      if (used) {
        // The buffer becomes the next block appended: nothing else is written during the walk.
        index[(w - start) / 256] = file_.Count();
        buffer_used = true;
        if (!open) run_first = 2 * (w - start);
        open = true;
      } else if (open) {
        runs.emplace_back(run_first, 2 * (w - start) - 1);
        open = false;
      }
      if (in_buffer == 256) {
        if (buffer_used) file_.Append(buffer);
        buffer.fill(0);
        in_buffer = 0;
        buffer_used = false;
      }
    }
    if (open) runs.emplace_back(run_first, (2 * (end - start) - 1) & 0xFFFF);
    if (buffer_used) file_.Append(buffer);

    uint16_t map_first = 0, map_last = 0;
    WriteRangeMap(runs, map_first, map_last);
    uint16_t names_first = 0, names_last = 0;
    WriteFileNames(names_first, names_last);
    RecordBlocks lines(file_, kLineRecordsPerBlock * 6);
    WriteLineTable(page, lines);
    RecordBlocks symbols(file_);
    WriteLongSymbols(page, symbols);
    RecordBlocks extension(file_);
    if (kind_ == 3 && page == 0) WriteExtensionRecords(extension);

    Block& d = file_.At(directory);
    for (size_t k = 0; k < index.size(); ++k) PutU16(&d[2 * k], index[k]);
    PutU16(&d[cod::kNames], names_first);
    PutU16(&d[cod::kNames + 2], names_last);
    PutU16(&d[cod::kLines], lines.first);
    PutU16(&d[cod::kLines + 2], lines.last);
    PutU16(&d[cod::kRangeMap], map_first);
    PutU16(&d[cod::kRangeMap + 2], map_last);
    PutU16(&d[cod::kLongSymbols], symbols.first);
    PutU16(&d[cod::kLongSymbols + 2], symbols.last);
    PutU16(&d[cod::kExtension], extension.first);
    PutU16(&d[cod::kExtension + 2], extension.last);
  }

  // Slot names: the file name as opened (short forms are the names themselves here), or the
  // bare file name when that is too long for the slot; cut to the slot in any case.
  void WriteFileNames(uint16_t& first, uint16_t& last) {
    Block block{};
    size_t slot = 0;
    bool any = false;
    auto flush = [&] {
      last = file_.Append(block);
      if (!any) first = last;
      any = true;
      block.fill(0);
      slot = 0;
    };
    for (const DebugSourceFile& source : in_.sources) {
      if (source.name.empty()) break;
      std::string name = source.name;
      if (name.size() > 63) name = FileNameOf(name);
      PutCounted(&block[64 * slot], name, 63);
      if (++slot == kNameSlotsPerBlock) flush();
    }
    if (slot > 0) flush();
  }

  void WriteLineTable(uint32_t page, RecordBlocks& blocks) {
    // The packer starts a new block after each 84th record.
    auto add = [&blocks](uint8_t file, uint8_t flags, uint16_t line, uint16_t address) {
      uint8_t r[6] = {file, flags};
      PutU16(&r[2], line);
      PutU16(&r[4], address);
      blocks.Add(r, sizeof r);
    };
    add(0, 0xFF, 0, static_cast<uint16_t>(in_.list_header_lines & 0xFF));
    int64_t last_started = -1;
    for (const LineAddressRecord& rec : in_.line_records) {
      bool starts = rec.CountsLine != 0 && int64_t{rec.ListLine} != last_started;
      if (starts) last_started = rec.ListLine;
      const uint64_t address = uint64_t{rec.Address} * traits_.address_factor;
      const bool has_word = rec.IsCode != 0 && (address >> 16) == page;
      if (!has_word && !starts) continue;
      // Line 0: code of no source line (the reset vector, an interrupt's entry, the library's
      // routines), as the list file shows it above the first line; it still counts its list
      // line. Each such word is flagged as a block of its own, so no entry is all zero, which
      // readers take for the unused end of a block.
      const uint16_t line = rec.SourceLine;
      uint8_t flags = 0;
      if (rec.NewBlock || (has_word && line == 0)) flags |= cod::kSourceLine;
      if (!starts) flags |= cod::kNoListLine;
      if (!has_word) flags |= cod::kNoCode;
      add(rec.FileIndex, flags, line, static_cast<uint16_t>(address));
    }
    blocks.Finish();
  }

  void WriteLongSymbols(uint32_t page, RecordBlocks& blocks) {
    for (const DebugIdentifier& id : in_.identifiers) {
      std::string name = id.name.substr(0, kMaxSymbolName);
      if (name.empty()) name = "?Unused";
      uint8_t type = 0x8B;
      uint32_t value = id.location;
      // What has no address of its own (a type, a structure's tag and members, a function
      // without code) keeps its record, whose name the identifier records are paired with by
      // their order, but no value a reader could take for a register.
      if (id.kind != 2 && id.kind != 6 && id.kind != 4 && id.kind != 3 && id.kind != 10) value = 0xFFFF;
      if (value != 0xFFFF) {
        // A constant table lies in program memory: not a variable of RAM, and its address is
        // a program address like a function's.
        if (id.in_program_memory) {
          type = 0x2E;
        } else if (id.kind == 3) {
          // An enumerator: a named constant.
          type = 0x2F;
        } else if (id.kind == 10) {
          // A statement label: a program address.
          type = 0x2E;
        } else if (id.kind == 2 || id.kind == 6) {
          switch (id.base_type) {
            case 1:
              type = static_cast<uint8_t>(0x91 + id.location % 8);
              value = id.location / 8u;
              break;
            case 9: type = 2; break;
            case 10: case 12: type = 5; break;
            case 11: case 13: type = 3; break;
            case 14: type = 255; break;
            default: type = 4; break;
          }
        } else if (id.kind == 4) {
          type = 0x2E;
        }
      }
      if (type == 0x2E || (type == 0x8B && value != 0xFFFF)) value *= traits_.address_factor;
      if ((value >> 16) != page) name = ("?" + name).substr(0, kMaxSymbolName);
      std::vector<uint8_t> r(name.size() + 7, 0);
      PutCounted(r.data(), name, kMaxSymbolName);
      r[name.size() + 1] = type;
      PutU16Be(&r[name.size() + 5], value);
      blocks.Add(r.data(), r.size());
    }
    blocks.Finish();
  }

  void WriteExtensionRecords(RecordBlocks& blocks) {
    auto send = [&blocks](uint16_t code, std::string_view text) {
      std::vector<uint8_t> r(6 + std::min<size_t>(text.size(), 255));
      r[0] = 0x80;
      PutU16Be(&r[2], code);
      r[4] = 'C';
      PutCounted(&r[5], text, 255);
      blocks.Add(r.data(), r.size());
    };
    std::string signature = in_.option_signature;
    signature.resize(5, '\0');
    std::string streams = in_.debugger_streams;
    streams.resize(8, '\0');
    send(1, "TAV Inc. 2 " + signature + streams);
    for (size_t i = 0; i < in_.sources.size() && !in_.sources[i].name.empty(); ++i) {
      std::string long_path;
      LongPathName(in_.sources[i].name, long_path);
      send(static_cast<uint16_t>(256 + i), long_path);
      send(static_cast<uint16_t>(512 + i), in_.sources[i].scope_log);
    }
    for (const std::string& define : in_.defines) send(1024, define);

    std::string packed;
    for (const DebugIdentifier& id : in_.identifiers) {
      packed.append(id.record.begin(), id.record.end());
      if (packed.size() >= kExtensionSendAt) {
        send(768, packed);
        packed.clear();
      }
    }
    if (!packed.empty()) send(768, packed);
    packed.clear();
    for (const DebugFunctionRange& f : in_.function_ranges) {
      uint8_t r[12] = {};
      PutU16(&r[0], f.ident);
      PutU16(&r[2], f.info);
      for (int k = 0; k < 4; ++k) {
        r[4 + k] = static_cast<uint8_t>(f.start >> (8 * k));
        r[8 + k] = static_cast<uint8_t>(f.end >> (8 * k));
      }
      packed.append(reinterpret_cast<const char*>(r), sizeof r);
      if (packed.size() >= kExtensionSendAt) {
        send(1281, packed);
        packed.clear();
      }
    }
    if (!packed.empty()) send(1281, packed);
    blocks.Finish();
  }

  // #ROM data beyond program memory (EEPROM, ID and configuration bytes): one directory per
  // 64-KB range, the bytes in data blocks of 512-byte slices, a range map of the runs.
  void WriteDataBeyondProgram() {
    struct Piece {
      uint32_t address;
      const uint8_t* data;
      size_t size;
    };
    std::vector<Piece> pieces;
    for (const codegen::RomByteRun& run : in_.rom_runs) {
      if (run.Address / 2 < in_.rom_words || run.Data.empty()) continue;
      // A run that crosses a 64-KB boundary is split there, so each piece has one range.
      size_t k = 0;
      while (k < run.Data.size()) {
        const uint32_t address = run.Address + static_cast<uint32_t>(k);
        const size_t room = 0x10000 - (address & 0xFFFF);
        const size_t n = std::min(room, run.Data.size() - k);
        pieces.push_back({address, run.Data.data() + k, n});
        k += n;
      }
    }
    std::stable_sort(pieces.begin(), pieces.end(),
                     [](const Piece& a, const Piece& b) { return a.address < b.address; });
    size_t next = 0;
    while (next < pieces.size()) {
      const uint32_t range = pieces[next].address >> 16;
      const uint16_t directory = NewDirectory(range);
      std::array<uint16_t, 128> index{};
      std::vector<std::pair<uint32_t, uint32_t>> runs;
      for (; next < pieces.size() && pieces[next].address >> 16 == range; ++next) {
        const Piece& piece = pieces[next];
        const uint32_t offset = piece.address & 0xFFFF;
        runs.emplace_back(offset, offset + piece.size - 1);
        for (size_t k = 0; k < piece.size; ++k) {
          const uint32_t at = offset + static_cast<uint32_t>(k);
          uint16_t& block = index[at / kBlockSize];
          if (block == 0) block = file_.AppendEmpty();
          file_.At(block)[at % kBlockSize] = piece.data[k];
        }
      }
      uint16_t map_first = 0, map_last = 0;
      WriteRangeMap(runs, map_first, map_last);
      Block& d = file_.At(directory);
      for (size_t k = 0; k < index.size(); ++k) PutU16(&d[2 * k], index[k]);
      PutU16(&d[cod::kRangeMap], map_first);
      PutU16(&d[cod::kRangeMap + 2], map_last);
    }
  }

  const DebugFileInput& in_;
  const DebugCoreTraits& traits_;
  std::string source_name_;
  uint8_t kind_;
  std::vector<int32_t> words_;
  BlockFile file_;
  int32_t latest_directory_ = -1;
};

}  // namespace

std::vector<uint8_t> BuildCodFile(const DebugFileInput& in, const std::string& source_name,
                                  uint8_t kind) {
  return CodBuilder(in, source_name, kind).Build();
}

DebugStatus WriteCodFile(const DebugFileInput& in, const std::string& base_name,
                         const std::string& source_extension, uint8_t kind,
                         OutputFileList& outputs) {
  std::string name = base_name + ".cod";
  if (outputs.RegisterOutputFile(name, kind == 3 ? "Debug/eCOD" : "Debug/COD")) return {114, name};
  const std::vector<uint8_t> bytes =
      BuildCodFile(in, FileNameOf(base_name) + "." + source_extension, kind);
  if (!outputs.WriteOutput(name, std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                              bytes.size())))
    return {114, name};
  return {};
}

}  // namespace jx::formats
