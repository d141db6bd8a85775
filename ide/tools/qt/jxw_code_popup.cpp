/*
 * Builds a modal window on the stack around a read-only text box and returns once the user closes
 * it; the layout and memo are freed with the dialog.
 */
#include "ide/tools/qt/jxw_code_popup.h"

#include <QDialog>
#include <QFont>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace jx::jxw {

void ShowCodePopup(const std::string& text, QWidget* parent) {
  QDialog popup(parent);
  popup.setObjectName("fjxwpopup");
  popup.setWindowTitle("Code");
  popup.resize(528, 361);
  auto* layout = new QVBoxLayout(&popup);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* memo = new QPlainTextEdit(&popup);
  memo->setReadOnly(true);
  memo->setStyleSheet("background: aqua;");
  QFont font = memo->font();
  font.setBold(true);
  font.setPixelSize(13);
  memo->setFont(font);
  std::string shown;
  for (char c : text)
    if (c != '\r') shown += c;
  // Each byte becomes one character, and the explicit length keeps a zero byte from ending the
  // text early.
  memo->setPlainText(QString::fromLatin1(shown.data(), static_cast<qsizetype>(shown.size())));
  layout->addWidget(memo);
  popup.exec();
}

}  // namespace jx::jxw
