// "View Data Sheet" (View > Data Sheet): the part, its data sheet's folder and the other PDFs
// found there. The logic is the DataSheetFinder's; this binds it.
#pragma once

#include <QDialog>
#include <functional>
#include <string>

#include "ide/shell/jxw_ui_service.h"
#include "ide/tools/datasheet/jxw_pdf.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace jx::jxw {

class DataSheetDialog final : public QDialog {
 public:
  DataSheetDialog(DataSheetFinder& finder, ide::UiService& ui, QWidget* parent);

  QComboBox* Target() const { return target_; }
  QComboBox* OtherList() const { return otherlist_; }
  QLineEdit* Path() const { return path_; }
  QLabel* Note() const { return note_; }
  // The View buttons: the dialog ends with kViewDeviceSheet or kViewOtherPdf.
  void View(int result);

 private:
  void ShowList();

  DataSheetFinder& finder_;
  ide::UiService& ui_;
  QComboBox* target_;
  QComboBox* otherlist_;
  QLineEdit* path_;
  QLabel* note_;
};

// `ShowDataSheet` with the dialog: the file chosen is opened with OPEN_FILE (the desktop's
// handler, given a file URL).
void ShowDataSheetDialog(ide::UiService& ui, const DataSheetPlaces& places, const std::string& project_file,
                         const std::function<bool(const std::string&)>& open_file, QWidget* parent);

}  // namespace jx::jxw
