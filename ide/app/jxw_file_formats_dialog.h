// The "File Formats" dialog: the compile options on the "Compiler" page (which debug, hex and
// list files the compiler writes, the error-file style, the extra files kept and how long the
// compile window stays up) and the file associations on the "System" page. It is made when the
// IDE starts and lives as long as the IDE; the compile command reads the options it keeps.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "ide/shell/jxw_associations.h"
#include "ide/shell/jxw_compile_options.h"
#include "ide/shell/jxw_ui_service.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QListWidget;
class QTabWidget;

namespace jx::ide {

class FileFormatsDialog final : public QDialog {
 public:
  // STORE: the options every compile reads; SETTINGS_FILE: where they are kept.
  FileFormatsDialog(FileFormats& store, std::function<std::string()> settings_file, XdgPlaces places, UiService& ui, QWidget* parent);

  // The controls show the store's options.
  void ShowOptions();
  // The options the controls hold.
  CompileOptions ControlOptions() const;

  // "OK": the options are stored, the association changes applied, the dialog closes.
  void Ok();
  // "Cancel" (and any other close): the stored options come back into the controls and the
  // store.
  void reject() override;

  QTabWidget* Pages() const { return pages_; }
  QButtonGroup* DebugFormat() const { return debug_; }
  QButtonGroup* ErrorFormat() const { return error_; }
  QButtonGroup* ObjectFormat() const { return object_; }
  QButtonGroup* ListFormat() const { return list_; }
  QCheckBox* AllErrors() const { return errors_all_; }
  QCheckBox* Warnings() const { return warnings_all_; }
  QComboBox* NoErrors() const { return no_errors_; }
  QComboBox* OnError() const { return on_error_; }
  QListWidget* FileTypes() const { return file_types_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  // The System page: one checked item per file type associated with the IDE.
  void FillFileTypes();
  void ErrorOptionChange();

  FileFormats& store_;
  std::function<std::string()> settings_file_;  // the settings file now (the user may switch it)
  XdgPlaces places_;
  UiService& ui_;
  QTabWidget* pages_;
  QButtonGroup *debug_, *error_, *object_, *list_;
  QCheckBox *errors_all_, *warnings_all_, *keep_tre_, *keep_sta_, *keep_scratch_;
  QComboBox *no_errors_, *on_error_;
  QListWidget* file_types_;
  std::vector<bool> shown_checked_;
};

}  // namespace jx::ide
