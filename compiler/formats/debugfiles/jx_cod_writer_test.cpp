#include "compiler/formats/debugfiles/jx_cod_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/testsupport/jx_golden.h"
#include "common/testsupport/jx_tools.h"
#include "compiler/formats/debugfiles/jx_debug_test_input.h"

namespace jx::formats {
namespace {

// The file's layout written out as numbers, so the reads below do not go through the writer's
// own offsets: the directory fields (the counted texts at their length byte), and the flags of
// a line record.
namespace at {
constexpr size_t kSource = 256;
constexpr size_t kDate = 320;
constexpr size_t kTime = 328;
constexpr size_t kVersion = 330;
constexpr size_t kCompiler = 350;
constexpr size_t kNames = 430;
constexpr size_t kLines = 434;
constexpr size_t kRange = 439;
constexpr size_t kNextDirectory = 441;
constexpr size_t kRangeMap = 443;
constexpr size_t kCodType = 451;
constexpr size_t kProcessor = 453;
constexpr size_t kLongSymbols = 462;
constexpr size_t kExtension = 466;

constexpr uint8_t kSourceLine = 0x80;  // first word after an address gap
constexpr uint8_t kNoListLine = 0x04;
constexpr uint8_t kNoCode = 0x02;
}  // namespace at

// Reads back the fields of a COD file by their offsets.
struct CodFile {
  std::vector<uint8_t> bytes;

  size_t Blocks() const { return bytes.size() / 512; }
  const uint8_t* At(size_t block, size_t offset) const { return bytes.data() + 512 * block + offset; }
  uint16_t U16(size_t block, size_t offset) const {
    return static_cast<uint16_t>(At(block, offset)[0] | At(block, offset)[1] << 8);
  }
  std::string Counted(size_t block, size_t offset) const {
    const uint8_t* p = At(block, offset);
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
  }
  std::vector<size_t> Directories() const {
    std::vector<size_t> out{0};
    while (U16(out.back(), at::kNextDirectory) != 0 && out.size() < 50)
      out.push_back(U16(out.back(), at::kNextDirectory));
    return out;
  }

  struct Line {
    uint8_t file, flags;
    uint16_t line, address;
    bool operator==(const Line&) const = default;
  };
  std::vector<Line> Lines(size_t dir) const {
    std::vector<Line> out;
    const size_t first = U16(dir, at::kLines), last = U16(dir, at::kLines + 2);
    for (size_t b = first; b <= last && first != 0; ++b) {
      for (size_t k = 0; k < 85; ++k) {
        const uint8_t* r = At(b, 6 * k);
        Line line{r[0], r[1], static_cast<uint16_t>(r[2] | r[3] << 8),
                  static_cast<uint16_t>(r[4] | r[5] << 8)};
        if (line == Line{0, 0, 0, 0}) break;
        out.push_back(line);
      }
    }
    return out;
  }

  struct Symbol {
    std::string name;
    uint8_t type;
    uint16_t value;
  };
  std::vector<Symbol> Symbols(size_t dir) const {
    std::vector<Symbol> out;
    const size_t first = U16(dir, at::kLongSymbols), last = U16(dir, at::kLongSymbols + 2);
    for (size_t b = first; b <= last && first != 0; ++b) {
      size_t at = 0;
      while (at < 512 && *At(b, at) != 0) {
        const size_t n = *At(b, at);
        EXPECT_EQ(At(b, at + n + 2)[0] | At(b, at + n + 3)[0] | At(b, at + n + 4)[0], 0);
        out.push_back({Counted(b, at), *At(b, at + n + 1),
                       static_cast<uint16_t>(*At(b, at + n + 5) << 8 | *At(b, at + n + 6))});
        at += n + 7;
      }
    }
    return out;
  }

  struct Extension {
    uint16_t code;
    std::string text;
  };
  std::vector<Extension> Extensions(size_t dir) const {
    std::vector<Extension> out;
    const size_t first = U16(dir, at::kExtension), last = U16(dir, at::kExtension + 2);
    for (size_t b = first; b <= last && first != 0; ++b) {
      size_t at = 0;
      while (at + 6 <= 512 && *At(b, at) != 0) {
        EXPECT_EQ(*At(b, at), 0x80);
        EXPECT_EQ(*At(b, at + 4), 'C');
        const size_t n = *At(b, at + 5);
        out.push_back({static_cast<uint16_t>(*At(b, at + 2) << 8 | *At(b, at + 3)),
                       std::string(reinterpret_cast<const char*>(At(b, at + 6)), n)});
        at += n + 6;
      }
    }
    return out;
  }
};

CodFile Build(const DebugFileInput& in, uint8_t kind = 1) {
  return {BuildCodFile(in, "blink.c", kind)};
}

TEST(CodWriter, DirectoryIdentifiesTheCompile) {
  const CodFile f = Build(test::SmallProgram());
  ASSERT_GE(f.Blocks(), 4u);
  EXPECT_EQ(f.Counted(0, at::kSource), "blink.c");
  EXPECT_EQ(f.Counted(0, at::kDate), "04Dec26");
  EXPECT_EQ(f.U16(0, at::kTime), 905);
  EXPECT_EQ(f.Counted(0, at::kVersion), "03.23");
  EXPECT_EQ(f.Counted(0, at::kCompiler), "JXH");
  EXPECT_EQ(f.U16(0, at::kCodType), 1);
  EXPECT_EQ(f.Counted(0, at::kProcessor), "18F452");
  EXPECT_EQ(f.U16(0, at::kRange), 0);
  EXPECT_EQ(f.U16(0, 426), 0);
  EXPECT_EQ(f.U16(0, 428), 0);

  // Names of more than 40 characters are cut; a name starting with 'S' keeps its first letters.
  DebugFileInput in = test::SmallProgram();
  in.device_name = "SX18";
  const CodFile g{BuildCodFile(in, std::string(45, 'n') + ".c", 1)};
  EXPECT_EQ(g.Counted(0, at::kSource), std::string(40, 'n'));
  EXPECT_EQ(g.Counted(0, at::kProcessor), "SX18");
}

TEST(CodWriter, CodeBlocksAndRangeMapHoldTheUsedWords) {
  const CodFile f = Build(test::SmallProgram());
  // Words 0..3 and 0x100..0x101 lie in the first 256-word slice and the second.
  const uint16_t slice0 = f.U16(0, 0), slice1 = f.U16(0, 2);
  ASSERT_NE(slice0, 0);
  ASSERT_NE(slice1, 0);
  EXPECT_EQ(f.U16(0, 4), 0);
  EXPECT_EQ(f.U16(slice0, 0), 0xEF02);
  EXPECT_EQ(f.U16(slice0, 6), 0x6E20);
  EXPECT_EQ(f.U16(slice0, 8), 0);
  EXPECT_EQ(f.U16(slice1, 0), 0x1234);
  EXPECT_EQ(f.U16(slice1, 2), 0x0012);

  const size_t map = f.U16(0, at::kRangeMap);
  EXPECT_EQ(f.U16(0, at::kRangeMap + 2), map);
  const uint16_t expected[] = {0, 7, 0x200, 0x203, 0, 0};
  for (size_t k = 0; k < 6; ++k) EXPECT_EQ(f.U16(map, 2 * k), expected[k]) << k;

  const size_t names = f.U16(0, at::kNames);
  EXPECT_EQ(f.U16(0, at::kNames + 2), names);
  EXPECT_EQ(f.Counted(names, 0), "/src/blink.c");
  EXPECT_EQ(f.Counted(names, 64), "/inc/18f452.h");
  EXPECT_EQ(*f.At(names, 128), 0);
}

TEST(CodWriter, LineTableFlagsFollowTheLineRecords) {
  DebugFileInput in = test::SmallProgram();
  in.list_header_lines = 10;
  struct Case {
    LineAddressRecord record;
    bool written;
    CodFile::Line line;
  };
  auto rec = [](uint32_t address, uint32_t list_line, uint8_t file, uint16_t line, uint8_t code,
                uint8_t counts, uint8_t new_block, char marker = ' ') {
    LineAddressRecord r;
    r.Address = address;
    r.ListLine = list_line;
    r.FileIndex = file;
    r.SourceLine = line;
    r.IsCode = code;
    r.CountsLine = counts;
    r.NewBlock = new_block;
    r.MarkerKind = static_cast<uint8_t>(marker);
    return r;
  };
  const Case cases[] = {
      // A listed source line: starts a list line, carries no word.
      {rec(2, 11, 0, 3, 0, 1, 0), true, {0, at::kNoCode, 3, 4}},
      // The first instruction after it: the line's start, at its byte address.
      {rec(2, 12, 0, 3, 1, 1, 1), true, {0, at::kSourceLine, 3, 4}},
      {rec(3, 13, 0, 3, 1, 1, 0), true, {0, 0, 3, 6}},
      // Two annotations of one source line: only the first starts the list line.
      {rec(4, 14, 0, 4, 0, 1, 0, 'f'), true, {0, at::kNoCode, 4, 8}},
      {rec(4, 14, 0, 4, 0, 1, 0, 'V'), false, {}},
      // An instruction of a line that is not listed.
      {rec(0x100, 14, 1, 7, 1, 0, 1), true, {1, at::kSourceLine | at::kNoListLine, 7, 0x200}},
      // A source line that is not listed, without code: nothing to say.
      {rec(0x101, 15, 1, 8, 0, 0, 0), false, {}},
      // Code of no source line keeps line 0 (a reader gives it no line), each word flagged as
      // a block of its own so that no entry is all zero.
      {rec(0x101, 15, 0, 0, 1, 1, 0), true, {0, at::kSourceLine, 0, 0x202}},
  };
  for (const Case& c : cases) in.line_records.push_back(c.record);
  const std::vector<CodFile::Line> lines = Build(in).Lines(0);
  std::vector<CodFile::Line> expected = {{0, 0xFF, 0, 10}};
  for (const Case& c : cases)
    if (c.written) expected.push_back(c.line);
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t k = 0; k < lines.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(lines[k].file, expected[k].file);
    EXPECT_EQ(lines[k].flags, expected[k].flags);
    EXPECT_EQ(lines[k].line, expected[k].line);
    EXPECT_EQ(lines[k].address, expected[k].address);
  }
}

// A line block holds 84 records, as gputils' COD viewer and gpsim read it (the room for an 85th
// stays 0): 86 records with the leading one fill a block and leave two for the next.
TEST(CodWriter, LineTableFillsBlocksOf84Records) {
  DebugFileInput in = test::SmallProgram();
  for (uint32_t k = 0; k < 85; ++k) {
    LineAddressRecord r;
    r.Address = k;
    r.ListLine = 11 + k;
    r.SourceLine = static_cast<uint16_t>(k + 1);
    r.IsCode = 1;
    r.CountsLine = 1;
    in.line_records.push_back(r);
  }
  const CodFile f = Build(in);
  const size_t first = f.U16(0, at::kLines);
  EXPECT_EQ(f.U16(0, at::kLines + 2), first + 1);  // 86 records with the leading one
  EXPECT_EQ(f.U16(first, 6 * 83 + 2), 83);          // the 84th: source line 83
  for (size_t at = 6 * 84; at < 512; at += 2) EXPECT_EQ(f.U16(first, at), 0) << at;
  EXPECT_EQ(f.U16(first + 1, 0), 0);                 // file 0, flags 0 of the 85th
  EXPECT_EQ(f.U16(first + 1, 2), 84);
  EXPECT_EQ(f.U16(first + 1, 6 + 2), 85);
  EXPECT_EQ(f.Lines(0).size(), 86u);
}

TEST(CodWriter, LongSymbolsTypedByKindAndBaseType) {
  DebugFileInput in = test::SmallProgram();
  struct Case {
    const char* name;
    uint8_t kind;
    uint16_t base_type;
    uint16_t location;
    const char* written_name;
    uint8_t type;
    uint16_t value;
  };
  const std::string long_name(100, 'x');
  const Case cases[] = {
      {"FLAG", 2, 1, 0x20 * 8 + 3, "FLAG", 0x94, 0x20},
      {"U8", 2, 8, 0x21, "U8", 4, 0x21},
      {"S8", 2, 9, 0x22, "S8", 2, 0x22},
      {"U16", 2, 10, 0x23, "U16", 5, 0x23},
      {"S16", 2, 11, 0x25, "S16", 3, 0x25},
      {"U32", 2, 12, 0x27, "U32", 5, 0x27},
      {"S32", 2, 13, 0x2B, "S32", 3, 0x2B},
      {"F", 2, 14, 0x2F, "F", 255, 0x2F},
      {"REC", 2, 20, 0x33, "REC", 4, 0x33},
      {"MAIN.P", 6, 9, 0x40, "MAIN.P", 2, 0x40},
      {"MAIN", 4, 0, 2, "MAIN", 0x2E, 4},
      // A statement label: a program address, as a function's.
      {"MAIN.L", 10, 0, 7, "MAIN.L", 0x2E, 14},
      {"", 2, 8, 0x41, "?Unused", 4, 0x41},
      // No location: 0x8B with 0xFFFF, no address made up from it.
      {"GONE", 2, 8, 0xFFFF, "GONE", 0x8B, 0xFFFF},
      // A structure member's location is its bit offset, a type's nothing: no address either.
      {"X", 5, 8, 8, "X", 0x8B, 0xFFFF},
      {"POINT", 8, 0, 0, "POINT", 0x8B, 0xFFFF},
      // An enumerator: a constant of its value.
      {"RED", 3, 8, 2, "RED", 0x2F, 2},
      {"FAR", 4, 0, 0x9000, "?FAR", 0x2E, 0x2000},
      {long_name.c_str(), 4, 0, 0x9000, nullptr, 0x2E, 0x2000},
  };
  for (const Case& c : cases) {
    DebugIdentifier id;
    id.name = c.name;
    id.kind = c.kind;
    id.base_type = c.base_type;
    id.location = c.location;
    in.identifiers.push_back(id);
  }
  const std::vector<CodFile::Symbol> symbols = Build(in).Symbols(0);
  ASSERT_EQ(symbols.size(), std::size(cases));
  for (size_t k = 0; k < symbols.size(); ++k) {
    SCOPED_TRACE(cases[k].name);
    const std::string name = cases[k].written_name ? cases[k].written_name : "?" + long_name.substr(0, 99);
    EXPECT_EQ(symbols[k].name, name);
    EXPECT_EQ(symbols[k].type, cases[k].type);
    EXPECT_EQ(symbols[k].value, cases[k].value);
  }
}

TEST(CodWriter, SymbolRecordsNeverCrossABlock) {
  DebugFileInput in = test::SmallProgram();
  for (int k = 0; k < 12; ++k) {
    DebugIdentifier id;
    id.name = std::string(60, static_cast<char>('a' + k));  // 67 bytes a record: 7 to a block
    id.kind = 2;
    id.base_type = 8;
    id.location = static_cast<uint16_t>(0x20 + k);
    in.identifiers.push_back(id);
  }
  const CodFile f = Build(in);
  const size_t first = f.U16(0, at::kLongSymbols);
  EXPECT_EQ(f.U16(0, at::kLongSymbols + 2), first + 1);
  EXPECT_EQ(*f.At(first + 1, 0), 60);
  EXPECT_EQ(*f.At(first + 1, 1), 'h');
  EXPECT_EQ(f.Symbols(0).size(), 12u);
}

TEST(CodWriter, ExtensionRecordsOnlyInTheExtendedForm) {
  DebugFileInput in = test::SmallProgram();
  for (uint16_t k = 0; k < 14; ++k) {
    DebugIdentifier id;
    id.name = "V" + std::to_string(k);
    id.kind = 2;
    id.location = k;
    id.record[0] = static_cast<uint8_t>(k);
    in.identifiers.push_back(id);
  }
  in.function_ranges = {{0x31, 0, 0, 6}, {0x32, 0x4031, 0x200, 0x202}};

  EXPECT_EQ(Build(in, 1).U16(0, at::kExtension), 0);
  const CodFile f = Build(in, 3);
  const std::vector<CodFile::Extension> ext = f.Extensions(0);
  std::vector<uint16_t> codes;
  for (const auto& e : ext) codes.push_back(e.code);
  EXPECT_EQ(codes, (std::vector<uint16_t>{1, 256, 512, 257, 513, 1024, 768, 768, 1281}));
  EXPECT_EQ(ext[0].text, std::string("TAV Inc. 2 \x00\x10\x09\x09\x0a", 16) + std::string(8, '\0'));
  EXPECT_EQ(ext[1].text.substr(ext[1].text.size() - 8), "/blink.c");
  EXPECT_EQ(ext[2].text, std::string("\x12\x00\x03\x00", 4));
  EXPECT_EQ(ext[4].text, "");
  EXPECT_EQ(ext[5].text, "LED PIN_B0");
  EXPECT_EQ(ext[6].text.size(), 13u * 19);
  EXPECT_EQ(ext[7].text.size(), 19u);
  EXPECT_EQ(ext[7].text[0], 13);
  const std::string ranges = ext[8].text;
  ASSERT_EQ(ranges.size(), 24u);
  EXPECT_EQ(ranges.substr(12), std::string("\x32\x00\x31\x40\x00\x02\x00\x00\x02\x02\x00\x00", 12));
}

TEST(CodWriter, DataBeyondProgramMemoryGetsADirectoryPerRange) {
  const CodFile f = Build(test::SmallProgram());
  const std::vector<size_t> dirs = f.Directories();
  ASSERT_EQ(dirs.size(), 3u);
  struct Expect {
    uint8_t range;
    uint16_t first, last;  // range map entry
    size_t slice;
    std::vector<uint8_t> bytes;  // at offset first within the slice
  };
  const Expect expected[] = {{0x30, 1, 2, 0, {0x22, 0x0E}}, {0xF0, 0, 2, 0, {1, 2, 3}}};
  for (size_t k = 0; k < 2; ++k) {
    const size_t d = dirs[k + 1];
    const Expect& e = expected[k];
    EXPECT_EQ(f.U16(d, at::kRange), e.range);
    EXPECT_EQ(f.Counted(d, at::kProcessor), "18F452");
    EXPECT_EQ(f.U16(d, at::kLines), 0);
    EXPECT_EQ(f.U16(d, at::kLongSymbols), 0);
    const size_t map = f.U16(d, at::kRangeMap);
    EXPECT_EQ(f.U16(map, 0), e.first);
    EXPECT_EQ(f.U16(map, 2), e.last);
    EXPECT_EQ(f.U16(map, 4), 0);
    const size_t data = f.U16(d, 2 * e.slice);
    ASSERT_NE(data, 0u);
    for (size_t b = 0; b < e.bytes.size(); ++b) EXPECT_EQ(*f.At(data, e.first + b), e.bytes[b]);
    EXPECT_EQ(f.U16(d, 2), 0);
  }
}

TEST(CodWriter, EdgesOfPagesRangesAndRuns) {
  // The highest used word is the first word of page 1: two program directories.
  DebugFileInput two = test::SmallProgram();
  two.rom_words = 65536;
  two.rom_runs.clear();
  two.program.resize(32769, -1);
  two.program[32768] = 0x0012;
  LineAddressRecord far;
  far.Address = 32768;
  far.ListLine = 11;
  far.SourceLine = 9;
  far.IsCode = 1;
  far.CountsLine = 1;
  two.line_records = {far};
  const CodFile f = Build(two);
  const std::vector<size_t> dirs = f.Directories();
  ASSERT_EQ(dirs.size(), 2u);
  EXPECT_EQ(f.U16(dirs[1], at::kRange), 1);
  const size_t code = f.U16(dirs[1], 0);
  ASSERT_NE(code, 0u);
  EXPECT_EQ(f.U16(code, 0), 0x0012);
  // On page 0 the word is another range's: the record keeps its list line, without a word.
  EXPECT_EQ(f.Lines(dirs[0]).back().flags, at::kNoCode);
  EXPECT_EQ(f.Lines(dirs[1]).back().flags, 0);
  EXPECT_EQ(f.Lines(dirs[1]).back().address, 0);
  // The extended form keeps its records under the first directory only.
  const CodFile extended = Build(two, 3);
  EXPECT_NE(extended.U16(dirs[0], at::kExtension), 0);
  EXPECT_EQ(extended.U16(extended.Directories()[1], at::kExtension), 0);

  // An empty program: one directory, one empty range-map block, no code block.
  DebugFileInput empty = test::SmallProgram();
  empty.program.clear();
  empty.rom_runs.clear();
  const CodFile e = Build(empty);
  EXPECT_EQ(e.Directories().size(), 1u);
  EXPECT_EQ(e.U16(0, 0), 0);
  EXPECT_EQ(e.U16(0, at::kRangeMap), 1);
  EXPECT_EQ(e.U16(0, at::kRangeMap + 2), 1);

  // 128 runs fill one range-map block; 129 need a second holding one entry.
  for (size_t runs : {128u, 129u}) {
    DebugFileInput in = test::SmallProgram();
    in.rom_runs.clear();
    in.program.assign(2 * runs, -1);
    for (size_t k = 0; k < runs; ++k) in.program[2 * k] = 0;
    const CodFile r = Build(in);
    const size_t first = r.U16(0, at::kRangeMap);
    EXPECT_EQ(r.U16(0, at::kRangeMap + 2), runs == 128 ? first : first + 1);
    if (runs == 129) {
      EXPECT_EQ(r.U16(first + 1, 0), 4 * 128);
      EXPECT_EQ(r.U16(first + 1, 2), 4 * 128 + 1);
      EXPECT_EQ(r.U16(first + 1, 4), 0);
    }
  }

  // A #ROM run inside program memory lands in the code blocks only.
  DebugFileInput inside = test::SmallProgram();
  codegen::RomByteRun table;
  table.Address = 0x400;
  table.Data = {0x41, 0x42, 0x43};
  inside.rom_runs = {table};
  const CodFile i = Build(inside);
  EXPECT_EQ(i.Directories().size(), 1u);
  const size_t block = i.U16(0, 2 * (0x200 / 256));
  ASSERT_NE(block, 0u);
  EXPECT_EQ(i.U16(block, 0), 0x4241);
  EXPECT_EQ(i.U16(block, 2), 0x0043);
}

// ---- The file as gputils' COD viewer reads it ------------------------------------------------

// What gpvc -a shows of a file: each directory's identification fields, the code dump, the used
// ranges, the source names, the line records and the long symbols.
struct GpvcView {
  std::vector<std::map<std::string, std::string>> directories;  // field label -> value
  std::map<uint32_t, uint16_t> words;                           // byte address -> word
  std::vector<std::pair<uint32_t, uint32_t>> rom;               // "using ROM a to b"
  std::vector<std::string> sources;
  struct Line {
    unsigned source_line;
    uint32_t address;
    unsigned flags;
    std::string file;
    bool operator==(const Line&) const = default;
  };
  std::vector<Line> lines;
  struct Symbol {
    std::string name;
    uint32_t value;
    std::string type;
    bool operator==(const Symbol&) const = default;
  };
  std::vector<Symbol> symbols;
};

std::ostream& operator<<(std::ostream& out, const GpvcView::Line& l) {
  return out << l.file << ":" << l.source_line << " @" << std::hex << l.address << " flags " << l.flags
             << std::dec;
}
std::ostream& operator<<(std::ostream& out, const GpvcView::Symbol& s) {
  return out << s.name << " = " << std::hex << s.value << std::dec << " " << s.type;
}

GpvcView ParseGpvc(const std::string& text) {
  GpvcView view;
  static const std::regex field(R"(^[0-9a-f]{3} - ([A-Za-z0-9 ]+):\s+(.*?)\s*$)");
  static const std::regex dump(R"(^([0-9a-f]{6}):  ((?:[0-9a-f]{4} ?)+)$)");
  static const std::regex rom(R"(^using ROM ([0-9a-f]+) to ([0-9a-f]+)$)");
  static const std::regex line(R"(^ +\d+ +(\d+) +([0-9A-F]{6}) +([0-9a-f]+) .{8}  (\S+)\s*$)");
  static const std::regex symbol(R"(^(\S+) = ([0-9a-f]+), type = (\S+)\s*$)");
  enum { kNone, kDump, kSources, kSymbols } section = kNone;
  std::istringstream in(text);
  std::string row;
  while (std::getline(in, row)) {
    std::smatch m;
    if (row.rfind("Directory block:", 0) == 0) {
      view.directories.emplace_back();
      section = kNone;
    } else if (row == "Formatted Code Dump:") {
      section = kDump;
    } else if (row == "Source File Information:") {
      section = kSources;
      std::getline(in, row);  // the underline
    } else if (row.rfind("Long Symbol Table", 0) == 0 || row.rfind("No symbol table", 0) == 0) {
      section = row.rfind("Long", 0) == 0 ? kSymbols : kNone;
    } else if (row.rfind("Line Number Information", 0) == 0) {
      section = kNone;
    } else if (std::regex_match(row, m, field) && !view.directories.empty()) {
      view.directories.back()[m[1].str()] = m[2].str();
    } else if (std::regex_match(row, m, rom)) {
      view.rom.emplace_back(std::stoul(m[1].str(), nullptr, 16), std::stoul(m[2].str(), nullptr, 16));
    } else if (section == kDump && std::regex_match(row, m, dump)) {
      uint32_t address = static_cast<uint32_t>(std::stoul(m[1].str(), nullptr, 16));
      std::istringstream words(m[2].str());
      std::string word;
      while (words >> word) {
        view.words[address] = static_cast<uint16_t>(std::stoul(word, nullptr, 16));
        address += 2;
      }
    } else if (section == kSources) {
      if (row.empty()) section = kNone;
      else view.sources.push_back(row);
    } else if (section == kSymbols && std::regex_match(row, m, symbol)) {
      view.symbols.push_back({m[1].str(), static_cast<uint32_t>(std::stoul(m[2].str(), nullptr, 16)), m[3].str()});
    } else if (std::regex_match(row, m, line)) {
      view.lines.push_back({static_cast<unsigned>(std::stoul(m[1].str())),
                            static_cast<uint32_t>(std::stoul(m[2].str(), nullptr, 16)),
                            static_cast<unsigned>(std::stoul(m[3].str(), nullptr, 16)), m[4].str()});
    }
  }
  return view;
}

class CodWriterThroughGpvc : public ::testing::Test {
 protected:
  // Writes the file of IN and runs gpvc OPTION on it; false when gpvc is missing.
  std::string Gpvc(const DebugFileInput& in, uint8_t kind, const std::string& option) {
    const std::string dir = ::jx::test::MakeTempDir("codgpvc");
    const std::vector<uint8_t> bytes = BuildCodFile(in, "blink.c", kind);
    std::ofstream(dir + "/blink.cod", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const ::jx::test::ToolRun run = ::jx::test::RunTool({"gpvc", option, dir + "/blink.cod"}, dir + "/gpvc.log", dir);
    EXPECT_TRUE(run.ok) << run.output;
    return run.output;
  }
};

// A program with line records of every kind and identifiers of every type code.
DebugFileInput RichProgram() {
  DebugFileInput in = test::SmallProgram();
  in.list_header_lines = 10;
  auto rec = [&in](uint32_t address, uint32_t list_line, uint8_t file, uint16_t line, uint8_t code,
                   uint8_t counts, uint8_t new_block) {
    LineAddressRecord r;
    r.Address = address;
    r.ListLine = list_line;
    r.FileIndex = file;
    r.SourceLine = line;
    r.IsCode = code;
    r.CountsLine = counts;
    r.NewBlock = new_block;
    in.line_records.push_back(r);
  };
  rec(0, 11, 0, 3, 0, 1, 0);      // a listed source line without code
  rec(0, 12, 0, 3, 1, 1, 1);      // its first word
  rec(1, 13, 0, 3, 1, 1, 0);
  rec(2, 14, 0, 4, 1, 1, 1);
  rec(3, 14, 0, 4, 1, 1, 0);      // the same list line again
  rec(0x100, 15, 1, 7, 1, 1, 1);  // the included file
  rec(0x101, 15, 1, 7, 1, 0, 0);  // a word of a line that is not listed
  rec(0x101, 16, 0, 0, 1, 1, 0);  // code without a source line
  auto id = [&in](const char* name, uint8_t kind, uint16_t base_type, uint16_t location) {
    DebugIdentifier d;
    d.name = name;
    d.kind = kind;
    d.base_type = base_type;
    d.location = location;
    in.identifiers.push_back(d);
  };
  id("FLAG", 2, 1, 0x20 * 8 + 3);
  id("U8", 2, 8, 0x21);
  id("S8", 2, 9, 0x22);
  id("U16", 2, 10, 0x23);
  id("S16", 2, 11, 0x25);
  id("U32", 2, 12, 0x27);
  id("S32", 2, 13, 0x2B);
  id("F", 2, 14, 0x2F);
  id("MAIN.P", 6, 9, 0x40);
  id("MAIN", 4, 0, 0x100);
  id("MAIN.L", 10, 0, 7);
  id("GONE", 2, 8, 0xFFFF);
  id("FAR", 4, 0, 0x9000);
  return in;
}

TEST_F(CodWriterThroughGpvc, DirectoriesCodeAndRangesAsTheViewerReadsThem) {
  if (!::jx::test::ToolOnPath("gpvc")) JX_MISSING_TOOL() << "gpvc is not installed";
  const GpvcView view = ParseGpvc(Gpvc(RichProgram(), 1, "-a"));
  // Program memory, then the configuration bytes (range 0x30), then the EEPROM (0xF0).
  ASSERT_EQ(view.directories.size(), 3u);
  const char* high[] = {"0000", "0030", "00f0"};
  for (size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const auto& d = view.directories[k];
    EXPECT_EQ(d.at("Source file"), "blink.c");
    EXPECT_EQ(d.at("Date"), "04Dec26");
    EXPECT_EQ(d.at("Time"), "09:05");
    EXPECT_EQ(d.at("Compiler version"), "03.23");
    EXPECT_EQ(d.at("Compiler"), "JXH");
    EXPECT_EQ(d.at("Processor"), "18F452");
    EXPECT_EQ(d.at("COD file version"), "1");
    EXPECT_EQ(d.at("High word of 64k address"), high[k]);
  }
  EXPECT_EQ(view.sources, (std::vector<std::string>{"/src/blink.c", "/inc/18f452.h"}));

  // The words and the used runs, with the data beyond program memory at its full address.
  const std::map<uint32_t, uint16_t> words = {{0, 0xEF02}, {2, 0xF000}, {4, 0x0E05}, {6, 0x6E20},
                                              {0x200, 0x1234}, {0x202, 0x0012},
                                              {0x300000, 0x2200}, {0x300002, 0x000E},
                                              {0xF00000, 0x0201}, {0xF00002, 0x0003}};
  for (const auto& [address, word] : words) {
    ASSERT_TRUE(view.words.count(address)) << std::hex << address;
    EXPECT_EQ(view.words.at(address), word) << std::hex << address;
  }
  for (const auto& [address, word] : view.words)
    if (!words.count(address)) { EXPECT_EQ(word, 0) << std::hex << address; }
  const std::vector<std::pair<uint32_t, uint32_t>> rom = {
      {0, 7}, {0x200, 0x203}, {0x300001, 0x300002}, {0xF00000, 0xF00002}};
  EXPECT_EQ(view.rom, rom);
}

TEST_F(CodWriterThroughGpvc, LineRecordsAndSymbolsAsTheViewerReadsThem) {
  if (!::jx::test::ToolOnPath("gpvc")) JX_MISSING_TOOL() << "gpvc is not installed";
  const GpvcView view = ParseGpvc(Gpvc(RichProgram(), 1, "-a"));
  // Flags: 0x80 first word after a gap, 0x02 no program word; byte addresses; code of no
  // source line keeps line 0. The viewer lists the records that start a list line (without
  // 0x04) and not the leading one (0xFF); the others are read by offset above.
  const std::vector<GpvcView::Line> lines = {
      {3, 0x000, 0x02, "/src/blink.c"}, {3, 0x000, 0x80, "/src/blink.c"},
      {3, 0x002, 0x00, "/src/blink.c"}, {4, 0x004, 0x80, "/src/blink.c"},
      {7, 0x200, 0x80, "/inc/18f452.h"}, {0, 0x202, 0x80, "/src/blink.c"}};
  EXPECT_EQ(view.lines, lines);

  // Values: the byte address of a bit's byte, RAM addresses as they are, program addresses
  // doubled; beyond the first 64 KB a "?" in front; no location 0xFFFF. The viewer names the
  // integer codes (2 signed 8-bit, 3 signed 16/32-bit, 4 unsigned 8-bit, 5 unsigned 16/32-bit,
  // 0x2E function) and shows the codes it does not know (bit, float, other) as a_reg.
  const std::vector<GpvcView::Symbol> symbols = {
      {"FLAG", 0x20, "a_reg"},    {"U8", 0x21, "c_ushort"}, {"S8", 0x22, "c_short"},
      {"U16", 0x23, "c_ulong"},   {"S16", 0x25, "c_long"},  {"U32", 0x27, "c_ulong"},
      {"S32", 0x2B, "c_long"},    {"F", 0x2F, "a_reg"},     {"MAIN.P", 0x40, "c_short"},
      {"MAIN", 0x200, "address"}, {"MAIN.L", 14, "address"}, {"GONE", 0xFFFF, "a_reg"},
      {"?FAR", 0x2000, "address"}};
  EXPECT_EQ(view.symbols, symbols);
}

TEST_F(CodWriterThroughGpvc, ExtensionRecordsAsDebugMessages) {
  if (!::jx::test::ToolOnPath("gpvc")) JX_MISSING_TOOL() << "gpvc is not installed";
  EXPECT_NE(Gpvc(RichProgram(), 1, "-m").find("No Debug Message information available."), std::string::npos);
  // The viewer takes the record's first four bytes as an address and the fifth as the command;
  // it shows the text up to the first zero byte, so only the first record is read here (the
  // rest by offset above).
  const std::string messages = Gpvc(RichProgram(), 3, "-m");
  EXPECT_TRUE(std::regex_search(messages, std::regex("\n +1 +C  .TAV Inc\\. 2 \n"))) << messages;
}

}  // namespace
}  // namespace jx::formats
