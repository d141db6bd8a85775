// The Advanced window's operations against the simulated unit through the staged USB library:
// one word written and read back, the configuration words a program's fuses put into the part
// shown high byte first with their fuse names, and the erase/verify options and erase modes
// changing what the unit holds. Expected bytes come from the compiled HEX file through srecord.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "common/testsupport/jx_tools.h"
#include "vilmo/core/vl_frames.h"
#include "vilmo/core/vl_small_forms.h"
#include "vilmo/tests/vl_in_process.h"

namespace jx::vilmo::test {
namespace {

constexpr const char* kSettings =
    "[ICD-K-DEBUGGER]\nICD-KIND=1\n[ICD-VLINK]\nPORT=ICD-V40\nCPU_FUSE_WARNING=False\nLOW_VOLTAGE_WARNING=False\n";

// Bytes FIRST .. LAST (exclusive) of the Intel HEX file HEX, as srecord reads them (0xFF where
// the file has none).
std::vector<uint8_t> HexBytes(const std::string& dir, const std::string& hex, unsigned first, unsigned last) {
  const std::string out = dir + "/range.bin";
  const jx::test::ToolRun run =
      jx::test::RunTool({"srec_cat", hex, "-intel", "-crop", std::to_string(first), std::to_string(last), "-fill", "0xFF",
                         std::to_string(first), std::to_string(last), "-offset", "-" + std::to_string(first), "-o", out,
                         "-binary"},
                        dir + "/srec.log");
  EXPECT_TRUE(run.ok) << run.output;
  const std::string bytes = jx::test::ReadText(out);
  EXPECT_EQ(bytes.size(), last - first) << hex;
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The configuration window's raw line for BYTES (low byte of each word first).
std::string RawLineOf(const std::vector<uint8_t>& bytes) {
  std::string text;
  char b[4];
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(b, sizeof b, "%02X", bytes[i]);
    text += (i ? "\t" : "") + std::string(b);
  }
  return LayOutConfiguration(text, "").raw_line;
}

class AdvancedOnUnit : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!jx::dbg::sim::UnitProcess::PseudoTerminalsAvailable() || !jx::test::ToolOnPath("srec_cat"))
      JX_MISSING_TOOL() << "pseudo-terminals or srecord missing";
    dir_ = jx::test::MakeTempDir("vilmo_advanced");
  }
  std::string Compile(const std::string& name, const std::string& source, const std::string& core) {
    std::string why;
    const std::string hex = CompileProgram(dir_, name, source, why, core);
    EXPECT_FALSE(hex.empty()) << why;
    return hex;
  }
  // Connects to a unit holding PART and runs WORK with the program's Advanced window shown.
  void OnUnit(const std::string& part, const std::function<void(InProcessProgrammer&, AdvancedController&)>& work) {
    SimulatedUnit unit({"--part", part, "--database", StagedDatabase()});
    ASSERT_FALSE(unit.unit.Path().empty());
    UseUnit(unit);
    InProcessProgrammer vilmo(dir_);
    std::ofstream(dir_ + "/jxw.ini") << kSettings;
    bool ran = false;
    EXPECT_EQ(vilmo.Interactive([&](VilmoProgram& program) {
      ran = true;
      AdvancedController& a = program.Advanced();
      a.Show();
      EXPECT_EQ(a.result_text, part + " detected.");
      work(vilmo, a);
      a.Hide();
    }),
              kExitOk);
    EXPECT_TRUE(ran) << ::testing::PrintToString(vilmo.ui.Texts());
  }
  // The unit's memories read into a HEX file.
  std::string ReadUnit(InProcessProgrammer& vilmo, const std::string& name) {
    const std::string back = dir_ + "/" + name;
    std::string err;
    EXPECT_TRUE(vilmo.libraries.Api().Upload(back, nullptr, err)) << err;
    return back;
  }
  void Download(InProcessProgrammer& vilmo, AdvancedController& a, const std::string& hex) {
    vilmo.ui.files = {hex};
    a.FromHexCoffFile();
    EXPECT_EQ(a.result_text, hex + " was written to the target device") << ::testing::PrintToString(vilmo.ui.Texts());
  }
  std::string dir_;
};

TEST_F(AdvancedOnUnit, OneWordAndTheConfigurationOfA14BitPart) {
  const std::string hex = Compile("fuses14", R"(#include <16F877A.h>
#fuses HS,NOWDT,NOPROTECT,NOLVP,PUT
int counter;
void main() {
   while (1)
      counter++;
}
)", "+FM");
  ASSERT_FALSE(hex.empty());
  OnUnit("PIC16F877A", [&](InProcessProgrammer& vilmo, AdvancedController& a) {
    Download(vilmo, a, hex);
    // The configuration word at 0x2007 (byte 0x400E) of the file is the one the window shows.
    a.Configuration();
    ASSERT_FALSE(vilmo.ui.forms.empty());
    const std::string shown = vilmo.ui.forms.back();
    ASSERT_EQ(shown.rfind("fuses ", 0), 0u) << shown;
    const size_t bar = shown.find('|');
    const ConfigurationView view = LayOutConfiguration(shown.substr(6, bar - 6), shown.substr(bar + 1));
    EXPECT_EQ(view.raw_line, RawLineOf(HexBytes(dir_, hex, 0x400E, 0x4010))) << shown;
    for (const char* fuse : {"HS\n", "NOWDT\n", "NOLVP\n", "PUT\n"})
      EXPECT_NE(view.fuse_lines.find(fuse), std::string::npos) << fuse << " in " << view.fuse_lines;
    EXPECT_EQ(a.result_text, "Configuration fuses read");

    // One word written into an unused part of program memory, read back by the window and by an
    // upload of the whole part.
    WriteOneWord write(a);
    write.address_text = "1f00";
    write.value_text = "2ABC";
    write.Write();
    EXPECT_EQ(vilmo.state.StatusMessage, "2ABC was written to address 1F00") << ::testing::PrintToString(vilmo.ui.Texts());
    const std::string back = ReadUnit(vilmo, "word.hex");
    EXPECT_EQ(HexBytes(dir_, back, 0x3E00, 0x3E02), (std::vector<uint8_t>{0xBC, 0x2A}));
    // In programming-only mode an erased word is written without a question.
    a.ProgramModeClicked(0);
    EXPECT_EQ(vilmo.state.ProgramMode, 0);
    vilmo.ui.messages.clear();
    write.address_text = "1F01";
    write.value_text = "1234";
    write.Write();
    EXPECT_EQ(vilmo.state.StatusMessage, "1234 was written to address 1F01") << ::testing::PrintToString(vilmo.ui.Texts());
    EXPECT_TRUE(vilmo.ui.messages.empty()) << ::testing::PrintToString(vilmo.ui.Texts());
  });
}

// Cancel in the progress window while a phase of the library runs: the click waits in the window's
// queue of events, which the progress callback lets run at each step, so the next step stops the
// phase (it ran to the end after every click: To Hexfile saved the file, a download's verification
// went on, as did the checksum). The click comes at a fifth of the phase named.
TEST_F(AdvancedOnUnit, CancelStopsThePhaseThatRuns) {
  const std::string hex = Compile("long", "#include <18F452.h>\nconst unsigned int8 table[12000] = {" +
                                              [] {
                                                std::string values;
                                                for (int i = 0; i < 12000; ++i) values += (i ? "," : "") + std::to_string(i % 251);
                                                return values;
                                              }() +
                                              "};\nint c;\nlong i;\nvoid main() {\n   for (i = 0; i < 12000; i++)\n      c += "
                                              "table[i];\n   while (1)\n      ;\n}\n",
                                  "+FH");
  ASSERT_FALSE(hex.empty());
  const std::string saved = dir_ + "/saved.hex";
  OnUnit("PIC18F452", [&](InProcessProgrammer& vilmo, AdvancedController& a) {
    MainController& main = a.Main();
    const struct {
      const char* phase;  // the progress caption's start
      std::function<bool()> run;  // true when the operation says it was done
    } cases[] = {
        {"Read Data: ",
         [&] {
           vilmo.ui.files = {saved};
           a.ToHexfile();
           return std::filesystem::exists(saved);
         }},
        {"Verify Data: ", [&] { return main.DownloadFile(hex); }},
        {"Write Data: ", [&] { return main.DownloadFile(hex); }},
        {"", [&] {
           vilmo.ui.messages.clear();
           a.Checksum();
           return vilmo.state.StatusMessage.rfind("Checksum = ", 0) == 0;
         }},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(*c.phase ? c.phase : "Checksum");
      bool clicked = false;
      int last = -1;
      vilmo.ui.progress.clear();
      vilmo.state.SetStatusMessage("");
      vilmo.ui.on_progress = [&](const ProgressView& view) {
        if (!view.percent_shown || view.caption.rfind(c.phase, 0) != 0) return;
        last = view.percent;
        if (clicked || view.percent < 20) return;
        clicked = true;
        vilmo.ui.PostToWindowThread([&main] { main.CancelProgress(); });
      };
      EXPECT_FALSE(c.run()) << ::testing::PrintToString(vilmo.ui.Texts());
      vilmo.ui.on_progress = nullptr;
      EXPECT_TRUE(clicked);
      EXPECT_LT(last, 100);
      EXPECT_FALSE(main.progress.visible);
    }
    EXPECT_FALSE(std::filesystem::exists(saved));
  });
}

TEST_F(AdvancedOnUnit, TheConfigurationOfAPic18Part) {
  const std::string hex = Compile("fuses18", R"(#include <18F452.h>
#fuses HS,NOWDT,NOPROTECT,NOLVP,PUT
int counter;
void main() {
   while (1)
      counter++;
}
)", "+FH");
  ASSERT_FALSE(hex.empty());
  OnUnit("PIC18F452", [&](InProcessProgrammer& vilmo, AdvancedController& a) {
    Download(vilmo, a, hex);
    a.Configuration();
    ASSERT_FALSE(vilmo.ui.forms.empty());
    const std::string shown = vilmo.ui.forms.back();
    const size_t bar = shown.find('|');
    ASSERT_NE(bar, std::string::npos) << shown;
    const ConfigurationView view = LayOutConfiguration(shown.substr(6, bar - 6), shown.substr(bar + 1));
    // The configuration words 0x300000 to 0x30000D of the file, each high byte first.
    EXPECT_EQ(view.raw_line, RawLineOf(HexBytes(dir_, hex, 0x300000, 0x30000E))) << shown;
    for (const char* fuse : {"HS\n", "NOWDT\n", "NOLVP\n", "PUT\n"})
      EXPECT_NE(view.fuse_lines.find(fuse), std::string::npos) << fuse << " in " << view.fuse_lines;
  });
}

TEST_F(AdvancedOnUnit, EraseAndVerifyOptionsAndEraseModesChangeWhatTheUnitHolds) {
  const std::string hex = Compile("program", R"(#include <16F877A.h>
int counter;
void main() {
   while (1)
      counter++;
}
)", "+FM");
  ASSERT_FALSE(hex.empty());
  // One word of its own at 0x1F00.
  const std::string word = dir_ + "/word.hex";
  std::ofstream(word) << ":023E000034127A\n:00000001FF\n";
  OnUnit("PIC16F877A", [&](InProcessProgrammer& vilmo, AdvancedController& a) {
    a.ShowFrame(FrameKind::kEraseVerify);
    auto& frame = *static_cast<EraseVerifyFrame*>(a.Frame());
    Download(vilmo, a, hex);
    frame.BlankCheck(2);
    EXPECT_EQ(a.result_text, "There were verification errors");
    EXPECT_EQ(vilmo.ui.verifications.size(), 1u);
    vilmo.ui.files = {hex};
    frame.VerifyAgainstFile();
    EXPECT_EQ(a.result_text, "Verification 100% complete");
    frame.Erase(0);
    EXPECT_EQ(a.result_text, "Program Memory Erased");
    frame.BlankCheck(2);
    EXPECT_EQ(a.result_text, "Verification 100% complete");
    vilmo.ui.files = {hex};
    frame.VerifyAgainstFile();
    EXPECT_EQ(a.result_text, "There were verification errors");

    // Without an erase the program stays beside the new word; a bulk erase clears it first.
    const std::vector<uint8_t> start = HexBytes(dir_, hex, 0, 4);
    ASSERT_NE(start, (std::vector<uint8_t>{0xFF, 0x3F, 0xFF, 0x3F}));
    Download(vilmo, a, hex);
    a.EraseModeClicked(2);
    EXPECT_EQ(a.result_text, "Erase mode is changed to no erase");
    Download(vilmo, a, word);
    std::string back = ReadUnit(vilmo, "kept.hex");
    EXPECT_EQ(HexBytes(dir_, back, 0, 4), start);
    EXPECT_EQ(HexBytes(dir_, back, 0x3E00, 0x3E02), (std::vector<uint8_t>{0x34, 0x12}));
    a.EraseModeClicked(0);
    EXPECT_EQ(a.result_text, "Erase mode is changed to bulk erase");
    Download(vilmo, a, word);
    back = ReadUnit(vilmo, "cleared.hex");
    EXPECT_EQ(HexBytes(dir_, back, 0, 4), (std::vector<uint8_t>{0xFF, 0x3F, 0xFF, 0x3F}));
    EXPECT_EQ(HexBytes(dir_, back, 0x3E00, 0x3E02), (std::vector<uint8_t>{0x34, 0x12}));
  });
}

}  // namespace
}  // namespace jx::vilmo::test
