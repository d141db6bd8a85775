// The programmer's Qt windows over the program's logic, created in their order.
#pragma once

#include <memory>

#include "vilmo/core/vl_picture_config.h"
#include "vilmo/core/vl_program.h"
#include "vilmo/core/vl_troubleshooter.h"
#include "vilmo/qt/vl_advanced_window.h"
#include "vilmo/qt/vl_main_window.h"
#include "vilmo/qt/vl_qt_ui.h"
#include "vilmo/qt/vl_test_windows.h"

namespace jx::vilmo {

// Owns the windows for as long as the program shows them. The member order matters: members are
// destroyed in reverse, so fuses_ and write_one_ go before their Qt parent advanced_, and that
// before main_. A parent destroyed first would delete children that a unique_ptr deletes again.
class VilmoForms {
 public:
  VilmoForms(VilmoProgram& program, QtVilmoUi& ui);
  ~VilmoForms();
  MainWindow& Main() { return *main_; }
  AdvancedWindow& Advanced() { return *advanced_; }

 private:
  VilmoProgram& program_;
  QtVilmoUi& ui_;
  std::unique_ptr<PictureConfig> picture_;
  std::unique_ptr<MainWindow> main_;
  std::unique_ptr<AdvancedWindow> advanced_;
  std::unique_ptr<ProductionTestWindow> production_;
  std::unique_ptr<WriteOneWindow> write_one_;
  std::unique_ptr<ConfigurationFusesWindow> fuses_;
};

}  // namespace jx::vilmo
