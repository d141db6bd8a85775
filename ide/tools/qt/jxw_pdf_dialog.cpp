/*
 * Shows a DataSheetFinder in a dialog: a part list, a list of other PDFs and the folder they come
 * from. The finder is held by reference and keeps the state; edits go into it at once, and
 * ShowList() copies its list, choice and note back to the widgets. A View button ends the dialog
 * with a code that tells which of the two choices is wanted, and ShowDataSheetDialog() hands that
 * code to ShowDataSheet() as the callback's result.
 */
#include "ide/tools/qt/jxw_pdf_dialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "common/ui_qt/jx_qt_text.h"

namespace jx::jxw {

DataSheetDialog::DataSheetDialog(DataSheetFinder& finder, ide::UiService& ui, QWidget* parent)
    : QDialog(parent), finder_(finder), ui_(ui) {
  setObjectName("fjxwpdf");
  setWindowTitle("View Data Sheet");
  auto* grid = new QGridLayout(this);
  target_ = new QComboBox(this);
  target_->setObjectName("target");
  target_->setMinimumContentsLength(14);
  for (const std::string& d : finder_.devices) target_->addItem(Latin1(d));
  target_->setCurrentIndex(finder_.device);
  auto* view = new QPushButton("View", this);
  view->setObjectName("BitBtn1");
  view->setDefault(true);
  otherlist_ = new QComboBox(this);
  otherlist_->setObjectName("otherlist");
  otherlist_->setMinimumContentsLength(24);
  auto* view_other = new QPushButton("View", this);
  view_other->setObjectName("BitBtn2");
  path_ = new QLineEdit(Latin1(finder_.path), this);
  path_->setObjectName("path");
  path_->setMinimumWidth(320);
  auto* browse = new QPushButton("Browse", this);
  browse->setObjectName("Button1");
  note_ = new QLabel(this);
  note_->setObjectName("note");
  grid->addWidget(new QLabel("Microchip Device:", this), 0, 0);
  grid->addWidget(target_, 0, 1);
  grid->addWidget(view, 0, 2);
  grid->addWidget(new QLabel("Other PDFs", this), 1, 0);
  grid->addWidget(otherlist_, 1, 1);
  grid->addWidget(view_other, 1, 2);
  grid->addWidget(new QLabel("Dir:", this), 2, 0);
  grid->addWidget(path_, 2, 1);
  grid->addWidget(browse, 2, 2);
  grid->addWidget(note_, 3, 0, 1, 3);
  // The first fill comes before the connections below, so it cannot write back into the finder.
  ShowList();

  connect(target_, &QComboBox::currentIndexChanged, this, [this](int i) { finder_.device = i; });
  connect(otherlist_, &QComboBox::currentIndexChanged, this, [this](int i) { finder_.other = i; });
  // `pathChange`: every edit refills the list.
  connect(path_, &QLineEdit::textEdited, this, [this](const QString& text) {
    // textEdited fires for typing but not for setText(), so the Browse handler below does not
    // refill the list a second time. The field is left as typed, even though the fill can add a
    // closing slash to the finder's own path.
    finder_.path = Latin1Bytes(text);
    finder_.FillOtherPdfList();
    ShowList();
  });
  connect(browse, &QPushButton::clicked, this, [this] {
    auto chosen = ui_.ChooseFolder("Select a Folder", finder_.path);
    if (!chosen) return;
    finder_.path = *chosen;
    finder_.FillOtherPdfList();
    path_->setText(Latin1(finder_.path));
    ShowList();
  });
  connect(view, &QPushButton::clicked, this, [this] { View(kViewDeviceSheet); });
  connect(view_other, &QPushButton::clicked, this, [this] { View(kViewOtherPdf); });
}

void DataSheetDialog::ShowList() {
  // clear() and addItem() would emit index changes that store -1 and then 0 in finder_.other
  // before setCurrentIndex() below has read it: a choice of 2 would fall back to 0.
  otherlist_->blockSignals(true);
  otherlist_->clear();
  for (const std::string& o : finder_.others) otherlist_->addItem(Latin1(o));
  otherlist_->setCurrentIndex(finder_.other);
  otherlist_->blockSignals(false);
  note_->setText(Latin1(finder_.note));
  note_->setVisible(!finder_.note.empty());
}

void DataSheetDialog::View(int result) {
  finder_.device = target_->currentIndex();
  finder_.other = otherlist_->currentIndex();
  done(result);
}

void ShowDataSheetDialog(ide::UiService& ui, const DataSheetPlaces& places, const std::string& project_file,
                         const std::function<bool(const std::string&)>& open_file, QWidget* parent) {
  ShowDataSheet(
      ui, places, project_file,
      [&](DataSheetFinder& finder) {
        DataSheetDialog dialog(finder, ui, parent);
        return dialog.exec();
      },
      open_file);
}

}  // namespace jx::jxw
