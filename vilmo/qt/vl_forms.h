// The programmer's Qt windows over the program's logic, created in their order.
#pragma once

#include <memory>

#include "vilmo/core/vl_picture_config.h"
#include "vilmo/core/vl_program.h"
#include "vilmo/qt/vl_main_window.h"
#include "vilmo/qt/vl_qt_ui.h"

namespace jx::vilmo {

class VilmoForms {
 public:
  VilmoForms(VilmoProgram& program, QtVilmoUi& ui);
  ~VilmoForms();
  MainWindow& Main() { return *main_; }

 private:
  VilmoProgram& program_;
  QtVilmoUi& ui_;
  std::unique_ptr<PictureConfig> picture_;
  std::unique_ptr<MainWindow> main_;
};

}  // namespace jx::vilmo
