// COD loading from files built block by block here, and the COD tables' queries: function
// lookup, line queries in each mode and the call-stack text.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "common/testsupport/jx_golden.h"
#include "watch/tw_library.h"
#include "watch/tw_test_symbols.h"

namespace jx::watch {
namespace {

using testing::Rec;
using Block = std::array<uint8_t, 512>;

// Stores the low 16 bits of V, low byte first, and drops the rest: 0x0128 at 434 gives 0x28 at 434
// and 0x01 at 435. AT must stay at or below 510, as the array index is not checked.
void PutU16(Block& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// One line entry as the test states it. Lines writes its fields one by one into six bytes, in this
// order, so the struct's own layout in memory plays no part.
struct LineEntry {
  uint8_t file;
  uint8_t flags;
  uint16_t line;
  uint16_t address;
};

// A COD file put together block by block.
class CodFile {
 public:
  // Appends a zeroed block and returns its number, which is also its place in the file. Growing
  // the vector can move the blocks, so a Block reference taken earlier must not be used after this
  // call.
  uint16_t NewBlock() {
    blocks_.push_back(Block{});
    return static_cast<uint16_t>(blocks_.size() - 1);
  }
  Block& operator[](uint16_t n) { return blocks_[n]; }

  // A directory at block D pointing at blocks of line entries (85 to a block; the first entry
  // of the first block is the count of leading list lines).
  void Lines(uint16_t d, const std::vector<LineEntry>& entries) {
    // Zero stands for "no block yet". That works because a directory has to exist before Lines is
    // called, so a line block is never block 0. An empty list leaves both pointers zero.
    uint16_t first = 0, last = 0;
    // 85 entries of six bytes fill 510 of the 512 bytes; the last two stay zero.
    for (size_t i = 0; i < entries.size(); i += 85) {
      last = NewBlock();
      if (!first) first = last;
      for (size_t k = 0; k < 85 && i + k < entries.size(); ++k) {
        const LineEntry& e = entries[i + k];
        // Taken after NewBlock, which may have moved the storage.
        Block& b = blocks_[last];
        b[6 * k] = e.file;
        b[6 * k + 1] = e.flags;
        PutU16(b, 6 * k + 2, e.line);
        PutU16(b, 6 * k + 4, e.address);
      }
    }
    // First and last block number, both inclusive. The blocks between them are consecutive because
    // nothing else allocates during the loop.
    PutU16(blocks_[d], 434, first);
    PutU16(blocks_[d], 436, last);
  }

  // Puts all names into a single block, each as a length byte, the characters and six zero bytes.
  // "?alpha" has length 6, so its entry takes 13 bytes and the next begins at offset 13. The names
  // together must fit in 512 bytes.
  void LongSymbols(uint16_t d, const std::vector<std::string>& names) {
    const uint16_t b = NewBlock();
    size_t at = 0;
    for (const std::string& name : names) {
      blocks_[b][at] = static_cast<uint8_t>(name.size());
      std::copy(name.begin(), name.end(), blocks_[b].begin() + static_cast<long>(at) + 1);
      at += name.size() + 7;
    }
    PutU16(blocks_[d], 462, b);
    PutU16(blocks_[d], 464, b);
  }

  // Records {code, payload} of type 'C', packed into as many blocks as needed.
  void Messages(uint16_t d, const std::vector<std::pair<uint16_t, std::string>>& records) {
    uint16_t first = NewBlock(), current = first;
    size_t at = 0;
    for (const auto& [code, payload] : records) {
      // A record is never split over two blocks: when its six header bytes and payload do not fit,
      // it opens the next block and the rest of the old one stays zero.
      if (at + 6 + payload.size() > 512) {
        current = NewBlock();
        at = 0;
      }
      Block& b = blocks_[current];
      b[at] = 0x80;
      // The code goes high byte first, the reverse of PutU16: 0x0501 is stored as 05 01.
      b[at + 2] = static_cast<uint8_t>(code >> 8);
      b[at + 3] = static_cast<uint8_t>(code);
      b[at + 4] = 'C';
      b[at + 5] = static_cast<uint8_t>(payload.size());
      // The length field above is one byte, so a payload may have at most 255 characters; a longer
      // one would be copied whole but announced with a wrong length.
      std::copy(payload.begin(), payload.end(), b.begin() + static_cast<long>(at) + 6);
      at += 6 + payload.size();
    }
    PutU16(blocks_[d], 466, first);
    PutU16(blocks_[d], 468, current);
  }

  // Writes the blocks in number order and returns the path. CUT takes that many bytes off the end,
  // 512 being the last block, and must not exceed the file's size. The name is fixed, so a second
  // call with the same DIR replaces the earlier file.
  std::string Write(const std::string& dir, size_t cut = 0) const {
    std::string bytes;
    for (const Block& b : blocks_) bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    if (cut) bytes.resize(bytes.size() - cut);
    const std::string path = dir + "/t.cod";
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before a loader opens the path.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

 private:
  std::vector<Block> blocks_;
};

// The digit 2 is the version that the loads compare with their lowest acceptable one; TAIL follows
// it directly, so a caller adds its own separating space.
std::string Identification(const std::string& tail = "") { return "TAV Inc. 2" + tail; }

// Each record is packed with the same number, 0x7777, which comes back as FileNameId after the
// load. A function record can name its function by that number only while the list holds a single
// function.
std::string Records(const std::vector<Rec>& records) {
  std::string out;
  for (const Rec& r : records) {
    const auto packed = testing::Pack(r, 0x7777);
    out.append(packed.begin(), packed.end());
  }
  return out;
}

// Twelve bytes, each value low byte first: the number at 0, the info bits at 2, the start at 4 and
// the end at 8. A start of 0x10 becomes 10 00 00 00.
std::string FunctionRecord(uint16_t id, uint16_t info, uint32_t start, uint32_t end) {
  std::string r(12, '\0');
  r[0] = static_cast<char>(id);
  r[1] = static_cast<char>(id >> 8);
  r[2] = static_cast<char>(info);
  r[3] = static_cast<char>(info >> 8);
  for (int k = 0; k < 4; ++k) {
    r[4 + k] = static_cast<char>(start >> (8 * k));
    r[8 + k] = static_cast<char>(end >> (8 * k));
  }
  return r;
}

// Each test gets a new library object and directory, but loads within one test share the library,
// so a later load also shows what it does to the state an earlier one left.
class CodLoading : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = test::MakeTempDir("watch-cod"); }

  // A file of one directory with an identification record and nothing else.
  uint16_t LoadIdentification(const std::string& text, uint16_t version) {
    CodFile f;
    const uint16_t d = f.NewBlock();
    f.Messages(d, {{1, text}});
    return lib_.LoadCod(version, f.Write(dir_).c_str());
  }

  std::string dir_;
  WatchLibrary lib_;
};

TEST_F(CodLoading, IdentificationAndVersion) {
  EXPECT_EQ(LoadIdentification(Identification(), 2), TAVWATCH_OK);
  EXPECT_TRUE(lib_.CodLoaded());
  const TargetOptions& o = lib_.Context().options;
  // An identification that ends at the version digit carries no option bytes, so these are the
  // defaults.
  EXPECT_TRUE(o.case_sensitive);
  EXPECT_EQ(o.pointer_bits, 8u);
  EXPECT_EQ(o.int_token, tok::kInt8);
  EXPECT_EQ(LoadIdentification(Identification(), 3), TAVWATCH_OLD_COD_VERSION);
  // The refused load also drops the file accepted before it.
  EXPECT_FALSE(lib_.CodLoaded());
  EXPECT_EQ(LoadIdentification(Identification(), 0), TAVWATCH_NOT_FOUND);
  // The full stop after "Inc" is missing, which is enough to fail the identification.
  EXPECT_EQ(LoadIdentification("TAV Inc 2 ", 2), TAVWATCH_NOT_TAV_COD);
  EXPECT_EQ(LoadIdentification("", 2), TAVWATCH_NOT_TAV_COD);
  CodFile empty;
  // A directory of zeros points at no message blocks, so no identification is ever met; the result
  // is the same as for a wrong one.
  empty.NewBlock();
  EXPECT_EQ(lib_.LoadCod(2, empty.Write(dir_).c_str()), TAVWATCH_NOT_TAV_COD);
}

TEST_F(CodLoading, TargetOptionsAndDebuggerValuesOfTheIdentification) {
  // The length is given because the first byte is zero; without it the string would end there and
  // be empty.
  const std::string options("\x00\x10\x0b\x0a\x0f", 5);
  EXPECT_EQ(LoadIdentification(Identification(" " + options + "ABCD" + "WXYZ"), 2), TAVWATCH_OK);
  uint32_t v1 = 0, v2 = 0;
  lib_.DebuggerIo(&v1, &v2);
  // Four characters are read low byte first: 'A' is 0x41 and lands in the lowest byte, 'D' is 0x44
  // and lands in the highest.
  EXPECT_EQ(v1, 0x44434241u);
  EXPECT_EQ(v2, 0x5A595857u);
  const TargetOptions& o = lib_.Context().options;
  EXPECT_FALSE(o.case_sensitive);
  EXPECT_EQ(o.pointer_bits, 16u);
  EXPECT_EQ(o.short_token, tok::kInt1);
  EXPECT_EQ(o.int_token, tok::kInt16);
  EXPECT_EQ(o.long_token, tok::kInt32);
  EXPECT_EQ(LoadIdentification(Identification(" " + options + "ABCD"), 2), TAVWATCH_OK);
  lib_.DebuggerIo(&v1, &v2);
  EXPECT_EQ(v1, 0x44434241u);
  // The second value is absent from this text and reads as zero, not as the value left by the load
  // before.
  EXPECT_EQ(v2, 0u);
}

TEST_F(CodLoading, FilesThatCannotBeReadFully) {
  EXPECT_EQ(lib_.LoadCod(2, (dir_ + "/missing.cod").c_str()), 0x200);
  EXPECT_EQ(lib_.LoadCod(2, dir_.c_str()), 0x500);
  // One byte short of a block, so not even the first directory can be read.
  std::ofstream(dir_ + "/short.cod", std::ios::binary) << std::string(511, '\0');
  EXPECT_EQ(lib_.LoadCod(2, (dir_ + "/short.cod").c_str()), TAVWATCH_READ_ERROR);
  // A line table whose blocks lie past the end: the load ends before the identification.
  CodFile f;
  const uint16_t d = f.NewBlock();
  f.Messages(d, {{1, Identification()}});
  PutU16(f[d], 434, 40);
  PutU16(f[d], 436, 41);
  EXPECT_EQ(lib_.LoadCod(2, f.Write(dir_).c_str()), TAVWATCH_READ_ERROR);
  EXPECT_FALSE(lib_.CodLoaded());
}

TEST_F(CodLoading, ALaterDirectoryCutShortKeepsTheResultReached) {
  CodFile f;
  const uint16_t d0 = f.NewBlock();
  f.Messages(d0, {{1, Identification()}, {0x0100, "main.c"}});
  f.Lines(d0, {{0, 0xFF, 0, 0}, {0, 0x80, 3, 0x10}});
  const uint16_t d1 = f.NewBlock();
  PutU16(f[d0], 441, d1);
  f.Lines(d1, {{0, 0xFF, 0, 0}, {0, 0x80, 9, 0x20}});
  // The blocks are d0, its messages, its lines, d1 and d1's lines. Cutting 512 bytes removes only
  // the last, so d1 is still there but its line block is not.
  EXPECT_EQ(lib_.LoadCod(2, f.Write(dir_, 512).c_str()), TAVWATCH_OK);
  EXPECT_TRUE(lib_.CodLoaded());
  char name[TAVWATCH_NAME_SIZE];
  EXPECT_EQ(lib_.GetFileName(0, name), TAVWATCH_OK);
  EXPECT_EQ(std::string(name), "main.c");
}

TEST_F(CodLoading, ADirectoryChainThatComesBackEnds) {
  CodFile f;
  const uint16_t d0 = f.NewBlock();
  const uint16_t d1 = f.NewBlock();
  // The two directories point at each other; a loader that followed the chain without a check
  // would never return.
  PutU16(f[d0], 441, d1);
  PutU16(f[d1], 441, d0);
  f.Messages(d0, {{1, Identification()}});
  EXPECT_EQ(lib_.LoadCod(2, f.Write(dir_).c_str()), TAVWATCH_OK);
}

TEST_F(CodLoading, LongSymbolNamesAndRecords) {
  CodFile f;
  const uint16_t d = f.NewBlock();
  f.LongSymbols(d, {"?alpha", "??beta", "main.gamma", "?"});
  f.Messages(d, {{1, Identification()},
                 {0x0300, Records({{"", kind::kVariable, 8, 0x20, 8},
                                   {"", kind::kVariable, 8, 0x21, 8},
                                   {"", kind::kVariable, 8, 0x22, 8},
                                   {"", kind::kVariable, 8, 0x23, 8}})}});
  ASSERT_EQ(lib_.LoadCod(2, f.Write(dir_).c_str()), TAVWATCH_OK);
  const SymbolTable& symbols = lib_.Context().symbols;
  // The first 16 entries exist before the file's own, so the four records become symbols 17 to 20.
  EXPECT_EQ(symbols.Count(), 20);
  // The records carry no names and take them from the long symbols in order. One leading '?' is
  // dropped, a double one is kept, and of "main.gamma" only the part after the dot remains.
  EXPECT_EQ(symbols.Name(17), "alpha");
  EXPECT_EQ(symbols.Name(18), "??beta");
  EXPECT_EQ(symbols.Name(19), "gamma");
  EXPECT_EQ(symbols.Get(19)->FileNameId, 0x7777);
  uint8_t ram[64] = {};
  ram[0x20] = 5;
  ram[0x22] = 7;
  lib_.SetRamImage(ram, sizeof ram);
  char out[64];
  // alpha is at 0x20 and gamma at 0x22, so 5 + 7 = 12 holds only if each name was joined to its
  // own record.
  EXPECT_EQ(lib_.Evaluate(0, 0, "alpha + gamma", out, sizeof out, 0), TAVWATCH_OK);
  EXPECT_EQ(std::string(out), "12");
}

TEST_F(CodLoading, LineEntryFlags) {
  CodFile f;
  const uint16_t d = f.NewBlock();
  f.Messages(d, {{1, Identification()}});
  f.Lines(d, {{0, 0xFF, 0, 3},          // three header list lines
              {0, 0x80, 5, 0x10},       // list line 4, code, line row
              {0, 0x84, 6, 0x12},       // code only
              {0, 0x86, 7, 0x14},       // nothing
              {0, 0x02, 8, 0x16},       // list line 5 without code
              {0, 0x00, 9, 0x18},       // list line 6 with code, no row
              {0, 0x80, 10, 0x1A},      // list line 7, row
              {0, 0x80, 0, 0x1C},       // list line 8, code of no source line
              {0, 0x00, 0, 0x1D},       // list line 9, the same
              {0, 0x00, 0, 0x00},       // zeros: the unused end of a block, nothing
              {0, 0x80, 11, 0x1E}});    // list line 10, row
  ASSERT_EQ(lib_.LoadCod(2, f.Write(dir_).c_str()), TAVWATCH_OK);
  const CodTables& cod = lib_.Cod();
  EXPECT_EQ(cod.list_lines,
            (std::vector<uint32_t>{kNoCode, kNoCode, kNoCode, 0x10, kNoCode, 0x18, 0x1A, 0x1C, 0x1D, 0x1E}));
  // The highest code address is 0x1E, and the count is one more.
  EXPECT_EQ(cod.address_count, 0x1Fu);
  ASSERT_EQ(cod.rows.size(), 3u);
  EXPECT_EQ(cod.rows[0].Line, 5);
  EXPECT_EQ(cod.rows[1].Line, 10);
  EXPECT_EQ(cod.rows[2].Line, 11);
  EXPECT_EQ(cod.no_line_code, (std::vector<uint32_t>{0x1C, 0x1D}));
  // Line 10's code ends where the code of no line begins: that has line 0 and its list line.
  const struct {
    uint32_t address;
    uint16_t line, list_line;
    bool has_code;
  } at[] = {{0x1B, 10, 7, true}, {0x1C, 0, 8, false}, {0x1D, 0, 9, false}, {0x1E, 11, 10, true}};
  for (const auto& a : at) {
    LineQuery q;
    q.address = a.address;
    ASSERT_EQ(cod.FindLine(3, q), TAVWATCH_OK) << a.address;
    EXPECT_EQ(q.file, 0) << a.address;
    EXPECT_EQ(q.line, a.line) << a.address;
    EXPECT_EQ(q.list_line, a.list_line) << a.address;
    EXPECT_EQ(q.has_code, a.has_code) << a.address;
  }
}

TEST_F(CodLoading, LaterDirectoriesAddTheirHighWordAndIgnoreLongSymbols) {
  CodFile f;
  const uint16_t d0 = f.NewBlock();
  f.Messages(d0, {{1, Identification()}});
  f.Lines(d0, {{0, 0xFF, 0, 0}, {0, 0x80, 4, 0x100}});
  f.LongSymbols(d0, {"first"});
  const uint16_t d1 = f.NewBlock();
  PutU16(f[d0], 441, d1);
  // The directory's high word: 1 here turns the entry address 0x40 into 0x10040.
  PutU16(f[d1], 439, 1);
  f.Lines(d1, {{0, 0xFF, 0, 0}, {0, 0x80, 8, 0x40}});
  f.LongSymbols(d1, {"second"});
  ASSERT_EQ(lib_.LoadCod(2, f.Write(dir_).c_str()), TAVWATCH_OK);
  const CodTables& cod = lib_.Cod();
  // Rows add up over the directories, unlike the list-line table below.
  ASSERT_EQ(cod.rows.size(), 2u);
  EXPECT_EQ(cod.rows[1].Address, 0x10040u);
  EXPECT_EQ(cod.address_count, 0x10041u);
  EXPECT_NE(lib_.Context().spellings.Find("first"), 0);
  EXPECT_EQ(lib_.Context().spellings.Find("second"), 0);
  // The list-line table is the last directory's.
  EXPECT_EQ(cod.list_lines, (std::vector<uint32_t>{0x10040}));
}

TEST_F(CodLoading, ScopeTablesMacrosAndFunctionRecords) {
  CodFile f;
  const uint16_t d = f.NewBlock();
  std::string pairs;
  // Three (function, line) pairs, low byte first: (0, 1), (18, 4) and (0, 9). Symbol 18 is fn, the
  // second record below.
  for (uint16_t v : {uint16_t{0}, uint16_t{1}, uint16_t{18}, uint16_t{4}, uint16_t{0}, uint16_t{9}}) {
    pairs.push_back(static_cast<char>(v));
    pairs.push_back(static_cast<char>(v >> 8));
  }
  // Functions are numbered by their name number (the NameId the file stores, 0x7777 here).
  f.Messages(d, {{1, Identification()},
                 {0x0100, "main.c"},
                 {0x0200, pairs},
                 {0x0300, Records({{"", kind::kVariable, 8, 0x20, 8}, {"", kind::kFunction, 11, 2, 0, 0, 0, 18},
                                   {"", kind::kVariable, 8, 0x21, 8, 18}})},
                 {0x0400, "TWICE (a) a+a"},
                 {0x0501, FunctionRecord(0x7777, 0, 0x10, 0x20)}});
  f.LongSymbols(d, {"g", "fn", "loc"});
  f.Lines(d, {{0, 0xFF, 0, 0}, {0, 0x80, 5, 0x10}, {0, 0x80, 12, 0x30}});
  ASSERT_EQ(lib_.LoadCod(2, f.Write(dir_).c_str()), TAVWATCH_OK);
  uint8_t ram[64] = {};
  ram[0x20] = 3;
  ram[0x21] = 8;
  lib_.SetRamImage(ram, sizeof ram);
  char out[64];
  lib_.Evaluate(0, 6, "loc + TWICE(g)", out, sizeof out, 0);
  EXPECT_EQ(std::string(out), "14");
  lib_.Evaluate(0, 10, "loc", out, sizeof out, 0);
  EXPECT_EQ(std::string(out), "ERROR #12 : Undefined identifier");
  uint32_t address = 0;
  EXPECT_EQ(lib_.GetFunctionAddress("fn", &address), TAVWATCH_OK);
  EXPECT_EQ(address, 0x10u);
  address = 99;
  // Names are compared with case. A name that is not found still returns OK and leaves the
  // caller's address as it was.
  EXPECT_EQ(lib_.GetFunctionAddress("FN", &address), TAVWATCH_OK);
  EXPECT_EQ(address, 99u);
  uint32_t end = 0;
  char name[TAVWATCH_NAME_SIZE], expression[TAVWATCH_RETURN_EXPRESSION_SIZE];
  EXPECT_EQ(lib_.FindFunction(0x18, &end, name, expression), TAVWATCH_OK);
  EXPECT_EQ(std::string(name), "fn");
  EXPECT_EQ(end, 0x20u);
  EXPECT_EQ(std::string(expression), "*((signed int16 *)_return_)");
  EXPECT_EQ(lib_.FindFunction(0x40, &end, name, expression), TAVWATCH_OK);
  EXPECT_EQ(std::string(name), "@cinit");
  EXPECT_EQ(end, 0u);
  EXPECT_EQ(std::string(expression), "");
}

TEST_F(CodLoading, QueriesBeforeAndAfterAFailedLoad) {
  char out[64] = "untouched";
  uint16_t file = 0, line = 1, list_line = 0;
  uint32_t address = 0;
  uint8_t has_code = 0;
  EXPECT_EQ(lib_.GetFileName(0, out), TAVWATCH_NOTHING_LOADED);
  EXPECT_EQ(std::string(out), "untouched");
  EXPECT_EQ(lib_.FindLine(1, &file, &line, &list_line, &address, &has_code), TAVWATCH_NOTHING_LOADED);
  EXPECT_EQ(lib_.Evaluate(0, 0, "1", out, sizeof out, 0), TAVWATCH_NOTHING_LOADED);
  EXPECT_EQ(LoadIdentification(Identification(), 2), TAVWATCH_OK);
  // With a file loaded but no line rows the answer is "not found", which callers can tell from
  // "nothing loaded".
  EXPECT_EQ(lib_.FindLine(1, &file, &line, &list_line, &address, &has_code), TAVWATCH_NOT_FOUND);
  // A mode outside 1 to 3 gives the "nothing loaded" result even though a file is loaded.
  EXPECT_EQ(lib_.FindLine(4, &file, &line, &list_line, &address, &has_code), TAVWATCH_NOTHING_LOADED);
  // A COFF load that fails also discards the COD file loaded before it.
  EXPECT_EQ(lib_.LoadCoff((dir_ + "/missing.cof").c_str()), 0x200);
  EXPECT_EQ(lib_.FindLine(1, &file, &line, &list_line, &address, &has_code), TAVWATCH_NOTHING_LOADED);
  EXPECT_EQ(lib_.GetFileName(0, out), TAVWATCH_NOTHING_LOADED);
}

// ---------------------------------------------------------------------------------------------
// The tables on their own

class CodQueries : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::LoadSymbols(ctx_, {
        /*17*/ {"outer", kind::kFunction, 11, 0, 0, 0, 0, 17},
        /*18*/ {"a", kind::kParameter, 8, 0x20, 8, 17, 17},
        /*19*/ {"b", kind::kParameter, 8, 0x21, 8, 17, 17},
        /*20*/ {"inl", kind::kFunction, 8, 0, 0, 0, 0, 20},
        /*21*/ {"isr", kind::kFunction, 8, 0, 0, 0, 0, 21},
        /*22*/ {"loop1", kind::kFunction, 8, 0, 0, 0, 0, 22},
        /*23*/ {"loop2", kind::kFunction, 8, 0, 0, 0, 0, 23},
        // A compiler routine: the compiler names neither it as C does nor its parameter.
        /*24*/ {"@PUTCHAR_1_", kind::kFunction, 8, 0, 0, 0, 0, 24},
        /*25*/ {"??65535", kind::kParameter, 8, 0x22, 8, 24, 24},
    });
    // Function records refer to functions by FileNameId, not by symbol entry, so the table below
    // needs this translation.
    auto id = [this](uint16_t n) { return ctx_.symbols.Get(n)->FileNameId; };
    tables_.functions = {
        {0, 0x8000 | 17, 0x100, 0x10F, id(20), 0},  // inl, inlined into outer
        {0, 0, 0x0F0, 0x1FF, id(17), 0},             // outer
        {0, 0x2000, 0x300, 0x33F, id(21), 0},        // isr
        {0, 0xC000 | 23, 0x400, 0x40F, id(22), 0},   // loop1 <-> loop2: parents of each other
        {0, 0xC000 | 22, 0x410, 0x41F, id(23), 0},
        {0, 0x8000, 0x500, 0x4FF, id(20), 0},        // an inlined copy that ends before it starts
        {0, 0, 0x380, 0x38F, id(24), 0},             // @PUTCHAR_1_
    };
    // Parents are numbered like the functions.
    for (auto& f : tables_.functions)
      if ((f.Info & 0xC000) && (f.Info & 0xFFF)) f.Info = static_cast<uint16_t>((f.Info & 0xF000) | (id(f.Info & 0xFFF) & 0xFFF));
    // Turns RawId and the low 12 bits of Info into symbol entries, so it must follow the
    // renumbering above. IndexLines comes last because it reads the rows and list lines set in
    // between.
    tables_.ResolveFunctions(ctx_.symbols);
    tables_.SortFunctions();
    tables_.source_count = 1;
    tables_.list_lines = {kNoCode, kNoCode, 0xF0, kNoCode, 0xF4, 0x100, kNoCode};
    tables_.rows = {{0, 20, 0xF4}, {0, 10, 0xF0}, {1, 3, 0x100}};
    tables_.address_count = 0x420;
    tables_.IndexLines();
    ram_[0x20] = 4;
    ram_[0x21] = 9;
    ram_[0x22] = 'A';
    ctx_.memory.SetImage(ram_, sizeof ram_);
  }

  // Takes the query by value and returns the changed copy. The braces in the tests fill file,
  // line, list line and address in that order.
  LineQuery Find(int mode, LineQuery q, int expected_result = TAVWATCH_OK) {
    EXPECT_EQ(tables_.FindLine(mode, q), expected_result);
    return q;
  }

  std::string Stack(uint32_t address) {
    char out[256];
    ctx_.sink.SetOutput(out, sizeof out, true, 0);
    tables_.WriteStackFrame(address, ctx_, evaluator_);
    return out;
  }

  WatchContext ctx_;
  // Built from ctx_, so it has to be declared after it.
  Evaluator evaluator_{ctx_};
  CodTables tables_;
  uint8_t ram_[64] = {};
};

TEST_F(CodQueries, FunctionTableSortedAndSearched) {
  std::vector<uint32_t> starts;
  for (const auto& f : tables_.functions) starts.push_back(f.StartAddress);
  // The range 0x500 to 0x4FF ends before it starts; sorting first moves it to 0xFFFF, so it comes
  // last and catches no ordinary address.
  EXPECT_EQ(starts, (std::vector<uint32_t>{0xF0, 0x100, 0x300, 0x380, 0x400, 0x410, 0xFFFF}));
  const auto name_at = [this](uint32_t address) {
    uint32_t end = 0;
    std::string name, expression;
    tables_.FindFunctionAt(address, ctx_.symbols, end, name, expression);
    return name + " " + std::to_string(end) + " " + expression;
  };
  // 0x104 lies in both outer and inl; inl starts later and wins as the inner range. Its end,
  // 0x10F, is 271.
  EXPECT_EQ(name_at(0x104), "inl 271 *((int8 *)_return_)");
  EXPECT_EQ(name_at(0x110), "outer 511 *((signed int16 *)_return_)");
  // Range ends are inclusive: outer still holds 0x1FF, and 0x200 is the first address outside it.
  EXPECT_EQ(name_at(0x200), "@cinit 0 ");
}

TEST_F(CodQueries, StackFrames) {
  EXPECT_EQ(Stack(0x1F0), "outer(4,9)\r\n");
  // inl is marked as inlined, so its parent's frame follows on a line of its own.
  EXPECT_EQ(Stack(0x104), "inl()\r\nouter(4,9)\r\n");
  EXPECT_EQ(Stack(0x310), "isr() Interrupt\r\n");
  EXPECT_EQ(Stack(0x250), "Code outside all functions\r\n");
  // A routine's parameter without a name shows its value all the same.
  EXPECT_EQ(Stack(0x384), "@PUTCHAR_1_(65)\r\n");
  // Parents that name each other end after a bounded number of frames.
  const std::string looped = Stack(0x404);
  // Frames are written at depths 0 to 32, which is 33 frames of nine characters and more than
  // Stack's buffer holds, so only the beginning is compared.
  EXPECT_EQ(looped.rfind("loop1()\r\nloop2()\r\nloop1()", 0), 0u) << looped;
  EXPECT_LT(looped.size(), 256u);
}

TEST_F(CodQueries, SourceLineToAddress) {
  LineQuery q = Find(1, {0, 10});
  EXPECT_EQ(q.address, 0xF0u);
  EXPECT_TRUE(q.has_code);
  EXPECT_EQ(q.list_line, 3);
  q = Find(1, {0, 15});
  EXPECT_EQ(q.address, 0xF4u);
  EXPECT_FALSE(q.has_code);
  EXPECT_EQ(q.list_line, 5);
  // Past the last line of file 0 the search fails; it does not run on into the rows of file 1.
  q = Find(1, {0, 21}, TAVWATCH_NOT_FOUND);
  EXPECT_EQ(q.address, 0u);
  q = Find(1, {1, 3});
  EXPECT_EQ(q.address, 0x100u);
  Find(1, {2, 3}, TAVWATCH_NOT_FOUND);
}

TEST_F(CodQueries, ListLineToAddress) {
  // The nines are filler that the query must overwrite.
  LineQuery q = Find(2, {9, 9, 3});
  EXPECT_EQ(q.address, 0xF0u);
  EXPECT_TRUE(q.has_code);
  EXPECT_EQ(q.line, 10);
  q = Find(2, {9, 9, 4});
  EXPECT_EQ(q.address, 0xF4u);
  EXPECT_FALSE(q.has_code);
  EXPECT_EQ(q.line, 20);
  q = Find(2, {9, 9, 1});
  EXPECT_EQ(q.address, 0xF0u);
  q = Find(2, {9, 9, 6});
  EXPECT_EQ(q.file, 1);
  EXPECT_EQ(q.line, 3);
  // The last list line has no code and none follows; list line 0 does not exist.
  q = Find(2, {9, 9, 7}, TAVWATCH_NOT_FOUND);
  EXPECT_EQ(q.file, 0);
  Find(2, {9, 9, 0}, TAVWATCH_NOT_FOUND);
  Find(2, {9, 9, 8}, TAVWATCH_NOT_FOUND);
}

TEST_F(CodQueries, AddressToLines) {
  LineQuery q = Find(3, {9, 9, 9, 0xF2});
  EXPECT_EQ(q.line, 10);
  EXPECT_TRUE(q.has_code);
  EXPECT_EQ(q.list_line, 3);
  q = Find(3, {9, 9, 9, 0x108});
  EXPECT_EQ(q.file, 1);
  EXPECT_EQ(q.line, 3);
  EXPECT_EQ(q.list_line, 6);
  q = Find(3, {9, 9, 9, 0x10});
  EXPECT_EQ(q.file, 0);
  EXPECT_EQ(q.line, 1);
  EXPECT_FALSE(q.has_code);
  // 0x420 equals address_count and is the first address refused.
  q = Find(3, {9, 9, 9, 0x420}, TAVWATCH_NOT_FOUND);
  EXPECT_EQ(q.line, 0);
  EXPECT_EQ(tables_.FindLine(4, q), TAVWATCH_NOTHING_LOADED);
}

TEST(TAddrMap, AddFindAndAssign) {
  TAddrMap map;
  map.Add(0x20, 1);
  map.Add(0x10, 2);
  map.Add(0x20, 3);
  // Adding 0x20 again replaced its value instead of making a third entry.
  EXPECT_EQ(map.Count(), 2);
  int index = 0;
  EXPECT_TRUE(map.Find(0x20, index));
  uint32_t address = 0;
  int32_t value = 0;
  map.Get(index, address, value);
  EXPECT_EQ(value, 3);
  EXPECT_FALSE(map.Find(0x08, index));
  // When the key is missing, the index is that of the nearest lower key, or -1 if there is none:
  // 0x18 falls after 0x10, at index 0.
  EXPECT_EQ(index, -1);
  EXPECT_FALSE(map.Find(0x18, index));
  EXPECT_EQ(index, 0);
  // Assign replaces the whole content, accepts unsorted pairs and keeps the last value of a
  // repeated key, so 5 maps to 3 and two keys remain.
  map.Assign({{5, 1}, {3, 2}, {5, 3}});
  EXPECT_TRUE(map.Find(5, index));
  map.Get(index, address, value);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(map.Count(), 2);
}

}  // namespace
}  // namespace jx::watch
