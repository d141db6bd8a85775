/*
 * Creates the programmer's windows and ties them to the program and the user interface through
 * callbacks. The interface's show_ hooks run the modal windows, and the controller's request_close
 * ends the application. The program and the interface are held by reference and must outlive this
 * object.
 */
#include "vilmo/qt/vl_forms.h"

#include <QApplication>

namespace jx::vilmo {

VilmoForms::VilmoForms(VilmoProgram& program, QtVilmoUi& ui) : program_(program), ui_(ui) {
  VilmoContext& ctx = program.Context();
  picture_ = std::make_unique<PictureConfig>(ctx.state, ctx.messages);
  MainController& controller = program.Main();
  // The main window comes before the others because it is their parent, directly or through the
  // Advanced window, and the owner handed to the interface.
  main_ = std::make_unique<MainWindow>(controller, [this] { ui_.ConfigurePicture(); });
  ui.SetOwner(main_.get());
  ui.SetProgressCancel([&controller] { controller.CancelProgress(); });
  ui.SetPictureConfig(picture_.get());
  ui.SetSplitNotice(&program.SplitNotice());
  controller.request_close = [this] {
    // busy is cleared before close(), since MainWindow::closeEvent asks CanClose() and ignores the
    // close if that refuses.
    program_.Main().busy = false;
    main_->close();
    QApplication::quit();
  };
  advanced_ = std::make_unique<AdvancedWindow>(program.Advanced(), main_.get());
  production_ = std::make_unique<ProductionTestWindow>(program.Production(), main_.get());
  write_one_ = std::make_unique<WriteOneWindow>(program.WriteOne(), advanced_.get());
  fuses_ = std::make_unique<ConfigurationFusesWindow>(advanced_.get());
  ui.show_advanced = [this] { advanced_->exec(); };
  ui.show_production_test = [this] { production_->exec(); };
  ui.show_write_one = [this] { write_one_->exec(); };
  ui.show_configuration_fuses = [this](const std::string& raw, const std::string& fuses) {
    fuses_->SetConfiguration(raw, fuses);
    fuses_->exec();
  };
  // The troubleshooter talks to the library active when it opens (the serial build).
  ui.show_troubleshooter = [this] {
    VilmoContext& c = program_.Context();
    Troubleshooter troubleshooter(c.Api(), c.Ui());
    TroubleshooterWindow window(troubleshooter);
    window.exec();
  };
}

// These callbacks capture this object or the main window, while the interface and the controller
// live on; they are emptied before the windows go, so none can reach a destroyed one.
VilmoForms::~VilmoForms() {
  ui_.show_advanced = nullptr;
  ui_.show_production_test = nullptr;
  ui_.show_write_one = nullptr;
  ui_.show_configuration_fuses = nullptr;
  ui_.show_troubleshooter = nullptr;
  program_.Main().changed = nullptr;
  program_.Main().request_close = nullptr;
}

}  // namespace jx::vilmo
