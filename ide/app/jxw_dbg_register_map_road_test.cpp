// The registers a part lacks, as the IDE's debug windows meet them, offscreen against the
// simulated unit running a program compiled in the IDE, on both cores: the RAM window leaves
// such a register out (no value, no edit) while the registers beside it show and take bytes; a
// watch or the value under the mouse of a variable placed there is an error, not the 0 the unit
// answers; and Eval's kept side effect on it writes nothing and says so (the write was reported
// done and the byte was gone); a snapshot's RAM section shows the whole range as the RAM window
// does.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/testsupport/jx_golden.h"
#include "ide/app/jxw_dbg_road_fixture.h"
#include "ide/debugger/qt/jxw_dbg_eval_window.h"
#include "ide/debugger/qt/jxw_dbg_ram_window.h"
#include "ide/debugger/qt/jxw_dbg_snapshot_dialog.h"

namespace jx::ide {
namespace {

struct HoleCase {
  const char* name;
  const char* part;
  const char* compiler;
  const char* header;
  int debug_format;
  int hole;    // a register address the part lacks
  int beside;  // one it has, near it (the timer 2 period register, which keeps any byte)
  int ram_start, ram_end;  // a snapshot's RAM range that holds both
};

std::string HexOf(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(value));
  return text;
}

std::string HoleProgram(const HoleCase& c) {
  return std::string("#include <") + c.header + ".h>\n" +
         "#device ICD=TRUE\n#fuses HS,NOWDT,NOLVP,DEBUG\n#use delay(clock=20000000)\n"
         "#byte hole = " + HexOf(c.hole) + "\n#byte beside = " + HexOf(c.beside) + "\n"
         "unsigned int8 n;\nvoid main() {\n   while (1)\n      n++;\n}\n";
}

class RegisterMapTest : public DebugRoadFixture, public ::testing::WithParamInterface<HoleCase> {
 protected:
  RegisterMapTest() : DebugRoadFixture("ideregmap", 300, QSize(1200, 800)) {}
};

TEST_P(RegisterMapTest, TheWindowsLeaveOutARegisterThePartLacks) {
  const HoleCase& c = GetParam();
  part_ = c.part;
  compiler_ = c.compiler;
  debug_format_ = c.debug_format;
  ASSERT_NO_FATAL_FAILURE(StartSession(HoleProgram(c), {"--clock", "20000000"}));
  DebugSession& s = form_->Session();
  auto* ram = ShowDebugWindow<RamWindow>("TDebugFormRAM");
  ASSERT_NE(ram, nullptr);
  EXPECT_FALSE(ram->Ram().Implemented(c.hole));
  EXPECT_TRUE(ram->Ram().Implemented(c.beside));
  EXPECT_FALSE(ram->Model()->flags(ram->IndexOf(c.hole)) & Qt::ItemIsEditable);
  EXPECT_TRUE(ram->Model()->flags(ram->IndexOf(c.beside)) & Qt::ItemIsEditable);
  EXPECT_FALSE(ram->Model()->setData(ram->IndexOf(c.hole), "77", Qt::EditRole));
  ram->Table()->scrollTo(ram->IndexOf(c.hole));
  QApplication::processEvents();
  EXPECT_TRUE(form_->grab().save(QString::fromStdString(shots_ + "jxw_debug_ram_hole_" + c.name + ".png")));

  // A value under the mouse and a watch read the register beside the hole, not the hole.
  std::string value;
  EXPECT_TRUE(s.EvaluateForHint("beside", value));
  EXPECT_FALSE(s.EvaluateForHint("hole", value)) << value;

  // Eval with its side effects kept: nothing is written to the hole, and the result says why.
  EvalWindow* eval = form_->Eval();
  eval->ExpressionEdit()->setText("hole = 5");
  eval->SideEffects()->setChecked(true);
  eval->EvalButton()->click();
  EXPECT_EQ(eval->Model().WrittenBytes(), 0);
  EXPECT_TRUE(eval->Result()->toPlainText().contains("Error reading RAM")) << eval->Result()->toPlainText().toStdString();
  // The register beside it takes what Eval writes.
  eval->ExpressionEdit()->setText("beside = 90");
  eval->EvalButton()->click();
  EXPECT_EQ(eval->Model().WrittenBytes(), 1);
  ASSERT_TRUE(s.EvaluateForHint("beside", value));
  EXPECT_EQ(value, "90");
  EXPECT_EQ(s.State(), dsReady);

  // A snapshot's "RAM -" section runs over the whole range, as the RAM window shows it: the
  // register the part lacks is a blank cell, every other byte the window's value, 16 a line (it
  // ended at the first register the part lacks).
  SnapshotSettings settings;
  settings.status = settings.watches = settings.rompc = false;
  settings.ram = true;
  settings.ramstart = c.ram_start;
  settings.ramend = c.ram_end;
  settings.where = kSnapOverwrite;
  settings.filename = root_ + "ram.txt";
  form_->Snapshots()->Model().settings = settings;
  form_->run_snapshot_dialog = [](SnapshotDialog& dialog) {
    dialog.NowButton()->click();
    return dialog.result() == QDialog::Accepted;
  };
  form_->Action("ActionDbgSnapshot")->trigger();
  const std::string text = test::ReadText(root_ + "ram.txt");
  const RamModel& table = ram->Ram();
  std::string expected = "\n\n   Ram Data:\n";
  for (int a = c.ram_start; a <= c.ram_end; ++a) {
    char cell[16];
    if ((a - c.ram_start) % 16 == 0) {
      std::snprintf(cell, sizeof cell, "   RAM  %03X: ", static_cast<unsigned>(a));
      expected += cell;
    }
    if (table.Implemented(a)) std::snprintf(cell, sizeof cell, "%02X ", table.Value(a));
    else std::snprintf(cell, sizeof cell, "   ");
    expected += cell;
    if ((a - c.ram_start) % 16 == 15) expected += "\n";
  }
  expected += "\n";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(table.Value(c.beside), 90);
}

INSTANTIATE_TEST_SUITE_P(
    Cores, RegisterMapTest,
    ::testing::Values(HoleCase{"pic16", "PIC16F877A", "Microchip 14 bit", "16F877A", 3, 0x95, 0x92, 0x00, 0xFF},
                      HoleCase{"pic18", "PIC18F452", "Microchip PIC18", "18F452", 4, 0xF97, 0xFCB, 0xF80, 0xFFF}),
    [](const ::testing::TestParamInfo<HoleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace jx::ide
