/*
 * Reads a COD debug file in 512-byte blocks and turns it into symbols, macros, program words and
 * line and function tables. LoadCodFile empties the old state, then CodReader follows the chain of
 * directory blocks, each naming the line, symbol, message and code blocks that belong to it.
 * Within a directory the identification is taken before symbols and messages, so its target
 * options are set before anything is stored under them. Lines are indexed and functions resolved
 * and sorted only once the whole chain has been read.
 */
#include "watch/tw_cod_loader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "common/coff/jx_coff_base.h"
#include "common/paths/jx_reading_file.h"
#include "watch/tw_errors.h"

namespace jx::watch {

namespace {

constexpr size_t kBlock = 512;
// 85 entries of 6 bytes take 510 bytes; the last two bytes of a line block are not read.
constexpr size_t kLineEntries = 85;
constexpr char kIdentification[] = "TAV Inc. ";

using coff::GetU16;
using coff::GetU32;

// A read failed with a system error: the load ends with its result.
struct SystemError {
  int code;
};

// The file's blocks, read no further than its size when it was opened (a file that grows is not
// followed).
class BlockFile {
 public:
  explicit BlockFile(ReadingFile& file) : file_(file) {}
  // True with the whole block; false for a short read.
  bool Read(uint32_t number, uint8_t block[kBlock]) {
    const uint64_t at = static_cast<uint64_t>(number) * kBlock;
    if (at + kBlock > file_.Size()) return false;
    size_t done = 0;
    // pread may deliver less than was asked, so the loop goes on until the block is full. Zero
    // bytes here means that the file shrank after it was opened, which counts as a short read.
    while (done < kBlock) {
      const ssize_t got = ::pread(file_.Descriptor(), block + done, kBlock - done, static_cast<off_t>(at + done));
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw SystemError{errno};
      if (got == 0) return false;
      done += static_cast<size_t>(got);
    }
    return true;
  }

 private:
  ReadingFile& file_;
};

// State of one load. The identification text and version digit outlive a single directory, so a
// later directory without an identification is judged by the earlier one.
class CodReader {
 public:
  CodReader(uint16_t version, WatchContext& ctx, CodTables& tables, BlockFile& file)
      : version_(version), ctx_(ctx), tables_(tables), file_(file) {}

  // Reads the directory chain; false when the load ended early (a short block).
  bool ReadAll(CodLoadResult& out) {
    uint8_t dir[kBlock];
    uint32_t d = 0;
    std::set<uint32_t> seen;
    for (bool first = true;; first = false) {
      seen.insert(d);
      if (!file_.Read(d, dir)) return false;
      const uint16_t line_first = GetU16(dir + 434), line_last = GetU16(dir + 436);
      // Upper half of the line addresses: with 1 here, an entry's 0x0200 becomes 0x10200. The
      // first directory always uses 0.
      const uint32_t high = first ? 0 : GetU16(dir + 439);
      if (line_first != 0 || line_last != 0) {
        // Only the list lines start again with each directory that has line blocks; rows,
        // no_line_code and address_count go on growing over the chain.
        tables_.list_lines.clear();
        bool count_entry = true;
        // The counter is wider than the 16-bit block numbers, so the loop still ends when the last
        // block is 65535.
        for (uint32_t b = line_first; b <= line_last; ++b) {
          uint8_t block[kBlock];
          if (!file_.Read(b, block)) return false;
          LineBlock(block, high, count_entry);
          count_entry = false;
        }
      }
      const uint16_t msg_first = GetU16(dir + 466), msg_last = GetU16(dir + 468);
      if (msg_first != 0 || msg_last != 0) {
        uint8_t block[kBlock];
        if (!file_.Read(msg_first, block)) return false;
        TakeIdentification(block, out);
      }
      const uint16_t sym_first = GetU16(dir + 462), sym_last = GetU16(dir + 464);
      if (first && (sym_first != 0 || sym_last != 0)) {
        for (uint32_t b = sym_first; b <= sym_last; ++b) {
          uint8_t block[kBlock];
          if (!file_.Read(b, block)) return false;
          LongSymbolBlock(block);
        }
      }
      if (msg_first != 0 || msg_last != 0) {
        for (uint32_t b = msg_first; b <= msg_last; ++b) {
          uint8_t block[kBlock];
          if (!file_.Read(b, block)) return false;
          MessageBlock(block);
        }
      }
      if (!CodeBlocks(dir)) return false;
      Check(out);
      const uint16_t next = GetU16(dir + 441);
      // A chain that comes back to a directory already read ends there.
      if (next == 0 || seen.count(next)) return true;
      d = next;
    }
  }

 private:
  // The directory's code blocks: the program's words (or the data beyond program memory) of
  // each 512-byte slice of its 64-KB range, for the constant tables read from there.
  bool CodeBlocks(const uint8_t* dir) {
    const uint32_t range = dir[439];
    if (range == 0) {
      // The processor field: PIC18 parts ("18F452") pack two table bytes into a word.
      const size_t n = std::min<size_t>(dir[453], 8);
      const std::string processor(reinterpret_cast<const char*>(dir + 454), n);
      ctx_.program.SetTwoBytesPerWord(processor.rfind("18", 0) == 0);
    }
    for (uint32_t slice = 0; slice < 128; ++slice) {
      const uint16_t number = GetU16(dir + 2 * slice);
      if (number == 0) continue;
      uint8_t block[kBlock];
      if (!file_.Read(number, block)) return false;
      // Slice 3 of range 1 is added at 0x10600. The 128 slices stay below 0x10000, so the OR never
      // touches the range bits.
      ctx_.program.Add(range << 16 | slice * kBlock, block, kBlock);
    }
    return true;
  }

  void LineBlock(const uint8_t* block, uint32_t high, bool count_entry) {
    for (size_t e = 0; e < kLineEntries; ++e) {
      const uint8_t* p = block + 6 * e;
      const uint8_t file = p[0], flags = p[1];
      const uint16_t line = GetU16(p + 2);
      const uint32_t address = high << 16 | GetU16(p + 4);
      if (e == 0 && count_entry) {
        // The list file's lines before the listing: list lines without code.
        tables_.list_lines.insert(tables_.list_lines.end(), GetU16(p + 4) & 0xFFu, kNoCode);
        continue;
      }
      // An entry of zeros is the unused end of a block (the compiler fills 84 of the 85).
      if (file == 0 && flags == 0 && line == 0 && GetU16(p + 4) == 0) continue;
      // Flag 2 marks a list line without code, flag 4 a code word without a list line of its own;
      // an entry with both has nothing to store.
      if ((flags & 4) && (flags & 2)) continue;
      if (!(flags & 4)) tables_.list_lines.push_back((flags & 2) ? kNoCode : address);
      if (!(flags & 2)) tables_.address_count = std::max(tables_.address_count, address + 1);
      // Line 0: a list line or code word of no source line.
      if (line == 0) {
        if (!(flags & 2)) tables_.no_line_code.push_back(address);
        continue;
      }
      if ((flags & 0x80) && !(flags & 6)) tables_.rows.push_back({file, line, address});
    }
  }

  void TakeIdentification(const uint8_t* block, CodLoadResult& out) {
    if (block[0] == 0) return;
    const size_t length = std::min<size_t>(block[5], kBlock - 6);
    const std::string text(reinterpret_cast<const char*>(block + 6), length);
    // Character '2' gives 2. A text too short to have the digit gives -1, which is below every
    // requested version.
    version_digit_ = text.size() >= 10 ? static_cast<int>(static_cast<unsigned char>(text[9])) - '0' : -1;
    if (text.size() > 10) {
      const TargetOptions& o = ctx_.options;
      // Starts from the options in force, so those the text is too short to hold keep their
      // values: a text of 13 bytes replaces just the first two.
      uint8_t options[5] = {static_cast<uint8_t>(o.case_sensitive ? 1 : 0), static_cast<uint8_t>(o.pointer_bits),
                            static_cast<uint8_t>(o.short_token), static_cast<uint8_t>(o.int_token),
                            static_cast<uint8_t>(o.long_token)};
      for (size_t k = 0; k < 5 && 11 + k < text.size(); ++k) options[k] = static_cast<uint8_t>(text[11 + k]);
      TargetOptions next;
      next.Apply(options);
      ctx_.SetTargetOptions(next);
    }
    // Bytes beyond the end of the text count as zero, so a cut value is still read without leaving
    // the text.
    auto value_at = [&text](size_t at) {
      uint8_t b[4] = {};
      for (size_t k = 0; k < 4 && at + k < text.size(); ++k) b[k] = static_cast<uint8_t>(text[at + k]);
      return GetU32(b);
    };
    if (text.size() > 16) out.value1 = value_at(16);
    if (text.size() > 20) out.value2 = value_at(20);
    identification_ = text.substr(0, 9);
  }

  void LongSymbolBlock(const uint8_t* block) {
    size_t o = 0;
    while (o < kBlock && block[o] != 0) {
      const size_t n = block[o];
      if (o + 1 + n + 6 > kBlock) break;  // an entry cut by the block's end
      std::string name(reinterpret_cast<const char*>(block + o + 1), n);
      if (name.size() >= 2 && name[0] == '?' && name[1] != '?') name.erase(0, 1);
      if (name == "?") name.clear();
      ctx_.symbols.RegisterName(ctx_.spellings, name);
      o += 1 + n + 6;
    }
  }

  void MessageBlock(const uint8_t* block) {
    size_t o = 0;
    while (o + 6 <= kBlock && block[o] != 0) {
      // The code is stored high byte first; Record splits it again, so 0x0105 is group 1 with
      // number 5.
      const uint16_t code = static_cast<uint16_t>(block[o + 2] << 8 | block[o + 3]);
      const uint8_t type = block[o + 4];
      const size_t n = block[o + 5];
      if (o + 6 + n > kBlock) break;  // a record cut by the block's end
      if (type == 'C') Record(code, block + o + 6, n);
      o += 6 + n;
    }
  }

  void Record(uint16_t code, const uint8_t* p, size_t n) {
    const uint8_t group = code >> 8, nn = code & 0xFF;
    switch (group) {
      case 0x01:
        if (tables_.file_names.size() <= nn) tables_.file_names.resize(nn + 1u);
        tables_.file_names[nn].assign(reinterpret_cast<const char*>(p), n);
        tables_.source_count = nn;
        break;
      case 0x02: {
        if (tables_.scope_pairs.size() <= nn) tables_.scope_pairs.resize(nn + 1u);
        auto& pairs = tables_.scope_pairs[nn];
        pairs.clear();
        for (size_t k = 0; k + 4 <= n && pairs.size() < kMaxScopePairs; k += 4) {
          const uint16_t line = GetU16(p + k + 2);
          if (line == 0) break;
          pairs.push_back({GetU16(p + k), line});
        }
        break;
      }
      case 0x03:
        for (size_t k = 0; k + kRecordSize <= n; k += kRecordSize) ctx_.symbols.AddSymbol(p + k);
        break;
      case 0x04:
        ctx_.spellings.DefineMacro(std::string(reinterpret_cast<const char*>(p), n));
        break;
      case 0x05:
        // Number 0 means 8-byte entries whose last two fields have 16 bits, other numbers 12-byte
        // entries with 32 bits there: 24 bytes hold three functions or two. An incomplete entry at
        // the end is dropped.
        if (nn == 0) {
          for (size_t k = 0; k + 8 <= n; k += 8)
            tables_.functions.push_back({0, GetU16(p + k + 2), GetU16(p + k + 4), GetU16(p + k + 6), GetU16(p + k), 0});
        } else {
          for (size_t k = 0; k + 12 <= n; k += 12)
            tables_.functions.push_back({0, GetU16(p + k + 2), GetU32(p + k + 4), GetU32(p + k + 8), GetU16(p + k), 0});
        }
        break;
      default:
        break;
    }
  }

  // Runs after each directory, so the last one read decides the result. The identification is
  // tested before the version, and a requested version 0 never loads, even when both fit.
  void Check(CodLoadResult& out) {
    if (identification_ != kIdentification) {
      out.result = TAVWATCH_NOT_TAV_COD;
    } else if (version_digit_ < version_) {
      out.result = TAVWATCH_OLD_COD_VERSION;
    } else if (version_ == 0) {
      out.result = TAVWATCH_NOT_FOUND;
    } else {
      out.result = TAVWATCH_OK;
      out.loaded = true;
    }
  }

  int version_;
  WatchContext& ctx_;
  CodTables& tables_;
  BlockFile& file_;
  std::string identification_;
  int version_digit_ = -1;
};

}  // namespace

CodLoadResult LoadCodFile(uint16_t version, const std::string& file_name, WatchContext& ctx, CodTables& tables) {
  CodLoadResult out;
  // These are emptied before the file is opened, so a failed open leaves no old symbols behind;
  // spellings and target options are reset only after it succeeds.
  ctx.symbols.Reset();
  ctx.program.Reset();
  tables.Reset();
  ReadingFile opened;
  if (!opened.Open(file_name, bounds::kCod)) {
    out.result = SystemErrorResult(opened.Error());
    return out;
  }
  BlockFile file(opened);
  // Stands as the result if a block is short before the first directory has been checked.
  out.result = TAVWATCH_READ_ERROR;
  ctx.spellings.Reset();
  ctx.SetTargetOptions(TargetOptions{});
  try {
    CodReader reader(version, ctx, tables, file);
    if (!reader.ReadAll(out)) return out;
  } catch (const SystemError& e) {
    out.result = SystemErrorResult(e.code);
    // An earlier directory may already have set this to true.
    out.loaded = false;
    return out;
  }
  // Reached also when Check turned the file down, so callers must go by the result and not by
  // filled tables.
  tables.IndexLines();
  tables.ResolveFunctions(ctx.symbols);
  tables.SortFunctions();
  return out;
}

}  // namespace jx::watch
