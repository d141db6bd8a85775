#include "vilmo/qt/vl_forms.h"

#include <QApplication>

namespace jx::vilmo {

VilmoForms::VilmoForms(VilmoProgram& program, QtVilmoUi& ui) : program_(program), ui_(ui) {
  VilmoContext& ctx = program.Context();
  picture_ = std::make_unique<PictureConfig>(ctx.state, ctx.messages);
  MainController& controller = program.Main();
  main_ = std::make_unique<MainWindow>(controller, [this] { ui_.ConfigurePicture(); });
  ui.SetOwner(main_.get());
  ui.SetProgressCancel([&controller] { controller.CancelProgress(); });
  ui.SetPictureConfig(picture_.get());
  ui.SetSplitNotice(&program.SplitNotice());
  controller.request_close = [this] {
    program_.Main().busy = false;
    main_->close();
    QApplication::quit();
  };
}

VilmoForms::~VilmoForms() {
  program_.Main().changed = nullptr;
  program_.Main().request_close = nullptr;
}

}  // namespace jx::vilmo
