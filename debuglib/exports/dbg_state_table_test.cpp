// What the library keeps about the part beside the part, after every operation that may change
// the part's memory, through the library's frame against the simulated unit: the software
// breakpoints and the program words they saved, a hardware breakpoint, the break mode, the queued
// program and data EEPROM changes, the image's configuration and the flag that says where its
// address counts (and so the blank check of the image a read left), the calibration word, the
// verification results, the connection's object of the part and the modes. One table: a row for
// each piece of state, a column for each operation, every cell run on a PIC16F877A and a
// PIC18F452 (the calibration word on a PIC12F509), each column from a state that holds every row.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/testsupport/jx_gpsim.h"
#include "common/testsupport/jx_tools.h"
#include "debuglib/exports/part_library_fixture_test.h"

namespace jx::dbg {
namespace {

using test::PartLibrary;

// The operations of the columns.
enum class Op {
  kDownloadOk,         // a download of program B
  kDownloadRefused,    // a download of a file that does not exist
  kDownloadCancelled,  // a download of B cancelled by its first progress call
  kEraseProgram,       // DBG_ERASE_CHIP(0)
  kEraseEeprom,        // DBG_ERASE_CHIP(1)
  kRomWritePlain,      // DBG_WRITE_ROM over the breakpoint's word, through programming
  kRomWriteDebug,      // the same through the debug executive
  kEepromWrite,        // DBG_WRITE_EEPROM through programming
  kReconnect,          // DBG_DISCONNECT, DBG_ESTABLISH_COMMUNICATION
  kReset,              // DBG_RESET
  kBreakModeChange,    // DBG_SET_BREAK_MODE to the other mode
  kUploadCancelled,    // DBG_UPLOAD_FROM_TARGET cancelled by its progress
  kChecksumCancelled,  // DBG_CALC_CHECKSUM cancelled by its progress
  kVerifyCancelled,    // DBG_VERIFY_HEX_FILE of B cancelled by its progress
  kBlankCancelled,     // DBG_VERIFY_BLANK(3) cancelled by its progress (the data EEPROM's)
};

// What the program word at the breakpoint's address holds after the operation.
enum class Word { kBreak, kA, kB, kErased, kWritten };

// A column and what it leaves in each row.
struct Column {
  const char* name;
  Op op;
  // A software breakpoint: 'k' kept (its break instruction stands, a clear puts A's word back),
  // 'g' gone with the word it saved, 'h' turned into a hardware one (its word put back).
  char software;
  // A hardware breakpoint: 'k' kept, 'g' gone, 's' turned into a software one.
  char hardware;
  Word word_after_software;  // the word at the breakpoint's address, software row
  Word word_after_hardware;  // the same, hardware row
  bool queue_kept;           // the queued changes are still queued
  bool same_object;          // the connection keeps its object of the part
};

const Column kColumns[] = {
    {"download_ok", Op::kDownloadOk, 'g', 'k', Word::kB, Word::kB, false, true},
    {"download_refused", Op::kDownloadRefused, 'k', 'k', Word::kBreak, Word::kA, false, true},
    {"download_cancelled", Op::kDownloadCancelled, 'g', 'k', Word::kErased, Word::kErased, false, true},
    {"erase_program", Op::kEraseProgram, 'g', 'k', Word::kErased, Word::kErased, true, true},
    {"erase_eeprom", Op::kEraseEeprom, 'k', 'k', Word::kBreak, Word::kA, true, true},
    {"rom_write", Op::kRomWritePlain, 'g', 'k', Word::kWritten, Word::kWritten, true, true},
    {"rom_write_debug", Op::kRomWriteDebug, 'g', 'k', Word::kWritten, Word::kWritten, true, true},
    {"eeprom_write", Op::kEepromWrite, 'k', 'k', Word::kBreak, Word::kA, true, true},
    {"reconnect", Op::kReconnect, 'g', 'g', Word::kA, Word::kA, false, false},
    {"reset", Op::kReset, 'k', 'k', Word::kBreak, Word::kA, true, true},
    {"break_mode", Op::kBreakModeChange, 'h', 's', Word::kA, Word::kBreak, true, true},
    {"upload_cancelled", Op::kUploadCancelled, 'k', 'k', Word::kBreak, Word::kA, true, true},
    {"checksum_cancelled", Op::kChecksumCancelled, 'k', 'k', Word::kBreak, Word::kA, true, true},
    {"verify_cancelled", Op::kVerifyCancelled, 'k', 'k', Word::kBreak, Word::kA, true, true},
    {"blank_cancelled", Op::kBlankCancelled, 'k', 'k', Word::kBreak, Word::kA, true, true},
};

struct Chip {
  const char* name;
  const char* processor;  // gpasm's
  bool word_addressed;    // program addresses count words (two bytes each)
  int config_device;      // the configuration's device address
  int config_file;        // and its file address
  int config_bytes;       // and its size
  std::string a, b;       // the two programs
};

// Programs A and B: each word of A's code differs from B's at the same address. The
// configuration lets the debugger run the part.
Chip Pic16() {
  return {"PIC16F877A", "p16f877a", true, 0x2007, 0x400E, 2,
          "    processor 16f877a\n    __config 0x3772\n    org 0\n    fill 0x1111, 0x40\n    end\n",
          "    processor 16f877a\n    __config 0x3772\n    org 0\n    fill 0x2222, 0x40\n    end\n"};
}
Chip Pic18() {
  return {"PIC18F452", "p18f452", false, 0x300000, 0x300000, 14,
          "    processor 18f452\n    #include <p18f452.inc>\n    CONFIG DEBUG = ON, LVP = OFF\n    org 0\n"
          "    fill 0x1111, 0x80\n    end\n",
          "    processor 18f452\n    #include <p18f452.inc>\n    CONFIG DEBUG = ON, LVP = OFF\n    org 0\n"
          "    fill 0x2222, 0x80\n    end\n"};
}

// One column run on PART from a state that holds every row; MODE the breakpoint's mode (0
// hardware, 1 software).
class Cell {
 public:
  Cell(const Chip& part, uint8_t mode) : part_(part), mode_(mode), f_(part.name) {}

  std::string error;

  bool Call(const TExportRule& rule, const TOperation& op) { return f_.Call(rule, error, op); }

  void Prepare() {
    std::filesystem::create_directories(f_.dir + "/a");
    std::filesystem::create_directories(f_.dir + "/b");
    a_ = jx::test::AssembleWithGpasm(part_.processor, part_.a, f_.dir + "/a", &error);
    ASSERT_FALSE(a_.empty()) << error;
    b_ = jx::test::AssembleWithGpasm(part_.processor, part_.b, f_.dir + "/b", &error);
    ASSERT_FALSE(b_.empty()) << error;
    ASSERT_TRUE(f_.Establish(error)) << error;
    ASSERT_TRUE(Download(a_, 1, nullptr)) << error;
    ASSERT_TRUE(Call(rules::kReset, [&](std::string& e) { return f_.library->ResetTarget(e); })) << error;
    ASSERT_TRUE(Call(rules::kSetBreakMode, [&](std::string& e) { return f_.library->SetBreakMode(mode_, e); }))
        << error;
    ASSERT_TRUE(Call(rules::kSetBreak, [&](std::string& e) { return f_.library->SetBreak(X(), e); })) << error;
    // Queued changes of program memory (past A's code) and of data EEPROM.
    const uint8_t change[2] = {0x12, 0x34};
    ASSERT_TRUE(Call(rules::kModifyRom, [&](std::string& e) { return f_.library->ModifyRom(Far(), 2, change, e); }))
        << error;
    ASSERT_TRUE(Call(rules::kModifyEeprom, [&](std::string& e) { return f_.library->ModifyEeprom(4, 2, change, e); }))
        << error;
    // A verification that finds B's words where the part holds A's (and the DEBUG fuse it leaves
    // off in the configuration it compares): its findings wait in the results. (Its report once,
    // to know them.)
    for (int twice = 0; twice < 2; ++twice) {
      ASSERT_TRUE(Call(rules::kVerifyHexFile, [&](std::string& e) { return f_.library->VerifyHexFile(b_, nullptr, e); }))
          << error;
      if (twice == 0) waiting_ = Results();
      ASSERT_NE(waiting_, "");
    }
    object_ = f_.Pics().CurrentTarget();
    ASSERT_NE(object_, nullptr);
  }

  void Run(Op op) {
    // A progress callback that cancels at its first call.
    const TDbgProgressCallbackFn cancel = [](int, uint8_t, const std::string&) { return false; };
    const uint8_t written[2] = {0x00, 0x00};
    switch (op) {
      case Op::kDownloadOk: EXPECT_TRUE(Download(b_, 1, nullptr)) << error; break;
      case Op::kDownloadRefused: EXPECT_FALSE(Download(f_.dir + "/nosuch.hex", 1, nullptr)); break;
      case Op::kDownloadCancelled: EXPECT_FALSE(Download(b_, 1, cancel)); break;
      case Op::kEraseProgram:
        EXPECT_TRUE(Call(rules::kEraseChip, [&](std::string& e) { return f_.library->EraseChip(0, e); })) << error;
        break;
      case Op::kEraseEeprom:
        EXPECT_TRUE(Call(rules::kEraseChip, [&](std::string& e) { return f_.library->EraseChip(1, e); })) << error;
        break;
      case Op::kRomWritePlain:
      case Op::kRomWriteDebug: {
        const uint8_t debug = op == Op::kRomWriteDebug ? 1 : 0;
        EXPECT_TRUE(Call(rules::kWriteRom, [&](std::string& e) { return f_.library->WriteRom(debug, X(), 1, written, e); }))
            << error;
        break;
      }
      case Op::kEepromWrite:
        EXPECT_TRUE(Call(rules::kWriteEeprom, [&](std::string& e) { return f_.library->WriteEeprom(0, 0, 2, written, e); }))
            << error;
        break;
      case Op::kReconnect:
        EXPECT_TRUE(Call(rules::kDisconnect, [&](std::string& e) { return f_.library->Disconnect(e); })) << error;
        EXPECT_TRUE(f_.Establish(error)) << error;
        break;
      case Op::kReset:
        EXPECT_TRUE(Call(rules::kReset, [&](std::string& e) { return f_.library->ResetTarget(e); })) << error;
        break;
      case Op::kBreakModeChange:
        EXPECT_TRUE(Call(rules::kSetBreakMode, [&](std::string& e) { return f_.library->SetBreakMode(1 - mode_, e); }))
            << error;
        break;
      case Op::kUploadCancelled:
        EXPECT_FALSE(Call(rules::kUpload, [&](std::string& e) { return f_.library->Upload(f_.dir + "/up.hex", cancel, e); }));
        break;
      case Op::kChecksumCancelled: {
        uint16_t sum = 0;
        EXPECT_FALSE(Call(rules::kCalcChecksum, [&](std::string& e) { return f_.library->CalcChecksum(sum, cancel, e); }));
        break;
      }
      case Op::kVerifyCancelled:
        EXPECT_FALSE(Call(rules::kVerifyHexFile, [&](std::string& e) { return f_.library->VerifyHexFile(b_, cancel, e); }));
        break;
      case Op::kBlankCancelled:
        EXPECT_FALSE(Call(rules::kVerifyBlank, [&](std::string& e) { return f_.library->VerifyBlank(3, 1, cancel, e); }));
        break;
    }
  }

  void Check(const Column& c) {
    TFPIC* object = f_.Pics().CurrentTarget();
    ASSERT_NE(object, nullptr);
    auto& target = dynamic_cast<TDebugCapable&>(*object);
    // The connection's object of the part.
    EXPECT_EQ(object == object_, c.same_object) << "the object of the part";
    // The break mode and the memory flags: the host's, whatever the column.
    const uint8_t mode_now = c.op == Op::kBreakModeChange ? 1 - mode_ : mode_;
    EXPECT_EQ(f_.Pics().BreakMode, mode_now) << "the break mode";
    EXPECT_EQ(target.BreakMode, mode_now) << "the object's break mode";
    EXPECT_EQ(f_.Pics().MemoryFlags, 7) << "the memory flags";
    // The breakpoint.
    const char row = mode_ == 1 ? c.software : c.hardware;
    const TBreakPoint* breakpoint = target.Breakpoints.Find(X());
    const char kind = breakpoint == nullptr                             ? 'g'
                      : breakpoint->Kind == TBreakPoint::kSoftware     ? 's'
                                                                       : 'h';
    const char expected_kind = row == 'k' ? (mode_ == 1 ? 's' : 'h') : row;
    EXPECT_EQ(kind, expected_kind) << "the breakpoint's row";
    const Word word = mode_ == 1 ? c.word_after_software : c.word_after_hardware;
    EXPECT_EQ(WordAt(X()), WordOf(word)) << "the word at the breakpoint's address";
    // A clear of the breakpoint: where it stands, the word it saved goes back and is A's; where it
    // went, the clear is refused and the part keeps its word.
    const bool cleared = Call(rules::kClearBreak, [&](std::string& e) { return f_.library->ClearBreak(X(), e); });
    EXPECT_EQ(cleared, kind != 'g') << error;
    EXPECT_EQ(WordAt(X()), kind == 's' ? WordOf(Word::kA) : WordOf(word)) << "the word after the clear";
    // The queued changes.
    EXPECT_EQ(!target.PendingROMChange.Data.empty(), c.queue_kept) << "the queued program change";
    EXPECT_EQ(!target.PendingEEPROMChange.Data.empty(), c.queue_kept) << "the queued data EEPROM change";
    // The configuration image stands where its flag says.
    const memdata config = target.GetConfigImage();
    if (!config.Data.empty()) {
      EXPECT_EQ(config.Address, target.ConfigAddressConverted ? part_.config_device : part_.config_file)
          << "the configuration image's address";
    }
    // The verification results: the findings that waited are still there, and a blank check of
    // the image as the column left it compares no configuration anywhere but where it was read.
    ASSERT_TRUE(Call(rules::kVerifyBlank, [&](std::string& e) { return f_.library->VerifyBlank(0, 1, nullptr, e); }))
        << error;
    const std::string results = Results();
    char waiting[16];
    std::snprintf(waiting, sizeof waiting, part_.word_addressed ? "\n%04X\t" : "\n%08X\t", Y());
    EXPECT_NE(("\n" + results).find(waiting), std::string::npos) << "the waiting findings\n" << waiting_;
    // Every configuration byte compared is one of the part's (the report names them by their file
    // address); one compared at an address converted once more was another word of the part.
    for (const int64_t address : ConfigAddresses(results)) {
      EXPECT_GE(address, part_.config_file) << "a configuration byte compared elsewhere\n" << ConfigSection(results);
      EXPECT_LT(address, part_.config_file + part_.config_bytes)
          << "a configuration byte compared elsewhere\n" << ConfigSection(results);
    }
  }

 private:
  bool Download(const std::string& file, uint8_t debug, const TDbgProgressCallbackFn& progress) {
    return Call(rules::kDownload, [&](std::string& e) { return f_.library->Download(file, debug, true, progress, e); });
  }

  // The breakpoint's address, a word of A's code; another word of it; a place past it.
  int32_t X() const { return part_.word_addressed ? 0x10 : 0x20; }
  int32_t Y() const { return part_.word_addressed ? 0x18 : 0x30; }
  int32_t Far() const { return part_.word_addressed ? 0x200 : 0x400; }

  // The two bytes of the part's program word at ADDRESS.
  std::string WordAt(int32_t address) const {
    const auto word = f_.target->ReadProgram(static_cast<uint32_t>(address), 2);
    char text[8];
    std::snprintf(text, sizeof text, "%02X %02X", word.at(0), word.at(1));
    return text;
  }
  std::string WordOf(Word word) const {
    const bool pic16 = part_.word_addressed;
    switch (word) {
      case Word::kBreak: return pic16 ? "61 00" : "E0 00";
      case Word::kA: return "11 11";
      case Word::kB: return "22 22";
      case Word::kErased: return pic16 ? "FF 3F" : "FF FF";
      case Word::kWritten: return "00 00";
    }
    return {};
  }

  std::string Results() {
    int32_t len = 0;
    std::string e;
    EXPECT_TRUE(f_.library->GetVerificationResults(nullptr, 0, len, e));
    std::string text(static_cast<size_t>(len), '\0');
    if (len > 0) {
      EXPECT_TRUE(f_.library->GetVerificationResults(text.data(), len, len, e));
      text.pop_back();
    }
    return text;
  }

  // The addresses of the configuration bytes a report lists.
  static std::vector<int64_t> ConfigAddresses(const std::string& report) {
    std::vector<int64_t> addresses;
    const std::string section = ConfigSection(report);
    for (size_t at = 0; at < section.size();) {
      size_t end = section.find('\n', at);
      if (end == std::string::npos) end = section.size();
      const std::string line = section.substr(at, end - at);
      const size_t tab = line.find('\t');
      if (tab == 8 && line.find_first_not_of("0123456789ABCDEF") == tab)
        addresses.push_back(std::stoll(line.substr(0, tab), nullptr, 16));
      at = end + 1;
    }
    return addresses;
  }

  // The configuration section of a verification report: the lines after its second empty line.
  static std::string ConfigSection(const std::string& report) {
    std::string section;
    int empty = 0;
    for (size_t at = 0; at < report.size();) {
      size_t end = report.find("\r\n", at);
      if (end == std::string::npos) end = report.size();
      const std::string line = report.substr(at, end - at);
      if (line.empty()) {
        ++empty;
      } else if (empty >= 2) {
        section += line + "\n";
      }
      at = end + 2;
    }
    return section;
  }

  Chip part_;
  uint8_t mode_;
  PartLibrary f_;
  std::string a_, b_;
  std::string waiting_;
  TFPIC* object_ = nullptr;
};

struct TableCase {
  const char* name;
  bool pic18;
  uint8_t mode;
};

class StateTable : public ::testing::TestWithParam<TableCase> {};

TEST_P(StateTable, EveryOperationSettlesEveryRow) {
  if (!jx::test::ToolOnPath("gpasm")) JX_MISSING_TOOL() << "gputils missing";
  const TableCase& t = GetParam();
  const Chip part = t.pic18 ? Pic18() : Pic16();
  for (const Column& column : kColumns) {
    SCOPED_TRACE(column.name);
    Cell cell(part, t.mode);
    ASSERT_NO_FATAL_FAILURE(cell.Prepare());
    cell.Run(column.op);
    cell.Check(column);
  }
}

INSTANTIATE_TEST_SUITE_P(PartsAndModes, StateTable,
                         ::testing::Values(TableCase{"pic16_software", false, 1}, TableCase{"pic16_hardware", false, 0},
                                           TableCase{"pic18_software", true, 1}, TableCase{"pic18_hardware", true, 0}),
                         [](const ::testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

// The oscillator calibration word the factory put in the last program word of a PIC12F509 (and
// its copy at word 0x404): every operation that erases or writes program memory keeps it, a
// download cancelled after its erase as well.
TEST(StateTable, TheCalibrationWordOutlivesEveryEraseAndWrite) {
  if (!jx::test::ToolOnPath("gpasm")) JX_MISSING_TOOL() << "gputils missing";
  const char* program = "    processor 12f509\n    __config 0x0FEA\n    org 0\n    fill 0x0111, 0x40\n    end\n";
  for (int column = 0; column < 5; ++column) {
    SCOPED_TRACE(column);
    PartLibrary f("PIC12F509");
    std::string error;
    const std::string hex = jx::test::AssembleWithGpasm("p12f509", program, f.dir, &error);
    ASSERT_FALSE(hex.empty()) << error;
    ASSERT_TRUE(f.Establish(error));
    ASSERT_TRUE(f.Call(rules::kForceChip, error, [&](std::string& e) { return f.library->ForceChip("PIC12F509", e); }))
        << error;
    const auto factory = f.target->ReadProgram(0x3FF, 2);
    const auto backup = f.target->ReadProgram(0x404, 2);
    ASSERT_NE(factory, (sim::Bytes{0xFF, 0x0F}));
    const TDbgProgressCallbackFn cancel_after_erase = [](int, uint8_t, const std::string&) { return false; };
    const uint8_t word[2] = {0x00, 0x00};
    auto download = [&](const TDbgProgressCallbackFn& progress) {
      uint8_t debug = 0;
      return f.Call(rules::kDownload, error,
                    [&](std::string& e) { return f.library->Download(hex, debug, true, progress, e); });
    };
    switch (column) {
      case 0: EXPECT_TRUE(download(nullptr)) << error; break;
      case 1: EXPECT_FALSE(download(cancel_after_erase)); break;
      case 2: EXPECT_TRUE(f.Call(rules::kEraseChip, error, [&](std::string& e) { return f.library->EraseChip(0, e); })); break;
      case 3: EXPECT_TRUE(f.Call(rules::kEraseChip, error, [&](std::string& e) { return f.library->EraseChip(2, e); })); break;
      case 4:
        EXPECT_TRUE(f.Call(rules::kWriteRom, error, [&](std::string& e) { return f.library->WriteRom(0, 0x10, 1, word, e); }))
            << error;
        break;
    }
    EXPECT_EQ(f.target->ReadProgram(0x3FF, 2), factory) << "the calibration word";
    EXPECT_EQ(f.target->ReadProgram(0x404, 2), backup) << "its copy";
  }
}

}  // namespace
}  // namespace jx::dbg
