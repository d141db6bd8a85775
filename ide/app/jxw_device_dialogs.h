// The device dialogs: the colour-coded device combo box, and "Fuse Review" and "Interrupt
// Review", which list the "#FUSE" and "#INT_" keywords valid for the chosen part with a
// description of each.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QStyledItemDelegate>
#include <string>

#include "ide/shell/jxw_device_info.h"
#include "ide/shell/jxw_ui_service.h"

class QPlainTextEdit;

namespace jx::ide {

// A combo box of part names, each drawn character by character in its group's colour with the
// part number's digits bold and black; the selected item on the highlight colour (cream).
class DeviceComboBox final : public QComboBox {
 public:
  explicit DeviceComboBox(QWidget* parent);
  void SetHighlightColour(const QColor& colour) { highlight_ = colour; }
  QColor HighlightColour() const { return highlight_; }
  // Draws NAME at RECT of PAINTER as the combo box draws its items.
  void DrawName(QPainter& painter, const QRect& rect, const QString& name, bool selected) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor highlight_;
};

enum class ReviewKind { kFuses, kInterrupts };

class DeviceReviewDialog final : public QDialog {
 public:
  // DB: the device database; DESCRIPTIONS: fuses.txt or ints.txt; FAMILIES: the parts listed;
  // PROCESSOR_ID: the part chosen at first.
  DeviceReviewDialog(ReviewKind kind, std::string db, std::string descriptions, uint8_t families,
                     uint16_t processor_id, UiService& ui, QWidget* parent);

  // The chosen part's keywords into the memo (the second part when none is chosen).
  void TargetChange();

  DeviceComboBox* Target() const { return target_; }
  QPlainTextEdit* Memo() const { return memo_; }

 private:
  ReviewKind kind_;
  std::string db_;
  std::string descriptions_file_;
  UiService& ui_;
  DeviceComboBox* target_;
  QPlainTextEdit* memo_;
  std::string name_table_;
};

}  // namespace jx::ide
