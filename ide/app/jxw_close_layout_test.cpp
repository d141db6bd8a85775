// The layout the user sees is the one kept when the IDE closes while debugging: the close first
// stops the debugger, which hides the debugger's form and windows, and only then ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>
#include <string>

#include "common/ini/jx_ini.h"
#include "ide/app/jxw_dbg_road_fixture.h"
#include "ide/app/jxw_main_window.h"
#include "ide/docking/jxw_docking_lib.h"

namespace jx::ide {
namespace {

constexpr const char* kLoop =
    "#device PIC18F452\n"
    "#fuses HS,NOWDT,NOLVP,DEBUG\n"
    "unsigned int8 counter;\n"
    "void main() {\n"
    "   while (1) counter++;\n"
    "}\n";

class CloseWhileDebuggingTest : public DebugRoadFixture {
 protected:
  CloseWhileDebuggingTest() : DebugRoadFixture("closedebug", 120, QSize(1100, 760)) {}
};

TEST_F(CloseWhileDebuggingTest, KeepsTheLayoutAsItStoodBeforeTheDebuggerStopped) {
  ASSERT_NO_FATAL_FAILURE(StartSession(kLoop));
  DockingLib& lib = window_->Docking();
  // The Output pane under the Debug form in the right panel.
  lib.ShowDockableForm(form_);
  lib.Undock(window_->Output(), window_.get());
  lib.DockIntoPanel(window_->Output(), DockPanel::kRight, DockSide::kBottom, form_, true);
  QApplication::processEvents();
  ASSERT_EQ(lib.PanelOf(window_->Output()), DockPanel::kRight);
  ASSERT_TRUE(window_->OutputPaneShown());
  ASSERT_TRUE(lib.IsFormShowing(form_));

  window_->close();
  ASSERT_TRUE(WaitFor([&] { return !window_->isVisible(); }));
  IniFile ini(root_ + "config/jxw.ini");
  EXPECT_EQ(ini.ReadString("OutputForm", "Dock Host", ""), "TPanel");
  EXPECT_EQ(ini.ReadInteger("OutputForm", "Dock Host Tag", -1), 2);
  EXPECT_TRUE(ini.ReadBool("OutputForm", "Visible", false));
  EXPECT_TRUE(ini.ReadBool("fjxwdebug", "Visible", false));
  EXPECT_GT(ini.ReadInteger("Dock Sites", "Right Width", 0), 0);

  // The next start shows them where they stood.
  window_.reset();
  window_ = std::make_unique<MainWindow>(WindowServices{*dirs_, *trace_, ui_, opener_});
  window_->ShowFirst({});
  QApplication::processEvents();
  EXPECT_EQ(window_->Docking().PanelOf(window_->Output()), DockPanel::kRight);
  EXPECT_TRUE(window_->OutputPaneShown());
  EXPECT_TRUE(window_->Docking().IsFormShowing(window_->Debugger()));
}

}  // namespace
}  // namespace jx::ide
