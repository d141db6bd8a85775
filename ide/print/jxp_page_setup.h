// The "Page Setup" dialog over the page options, and "Go to Page Number".
#pragma once

#include <utility>

#include <QDialog>

#include "ide/print/jxp_page_setup_fields.h"
#include "ide/print/jxp_print_context.h"

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QLabel;

namespace jx::ide {

class PageSetupDialog final : public QDialog {
 public:
  // Fills the fields from OPTIONS, then restores the stored position and values.
  PageSetupDialog(PrintContext& context, const TextOptions& options, QWidget* parent = nullptr);

  // The options as OK left them (unchanged after Cancel).
  const TextOptions& Options() const { return options_; }
  PageSetupFields Fields() const;
  void SetFields(const PageSetupFields& fields);
  // "Set &Default": asks first.
  void SetDefault();
  void accept() override;

  QLineEdit* Edit(const char* name) const;
  QPushButton* PrinterSetupButton() const { return printer_setup_; }

 private:
  QLineEdit* AddEdit(const char* name);
  QButtonGroup* AddRadios(QWidget* box, std::initializer_list<std::pair<const char*, int>> buttons,
                          std::initializer_list<const char*> names);
  void ShowOrientation();

  PrintContext& context_;
  TextOptions options_;
  QButtonGroup* orientation_;
  QButtonGroup* header_align_;
  QButtonGroup* footer_align_;
  QButtonGroup* page_place_;
  QButtonGroup* page_align_;
  QCheckBox* header_line_;
  QCheckBox* footer_line_;
  QLabel* page_picture_;
  QPushButton* printer_setup_;
};

class GoPageDialog final : public QDialog {
 public:
  GoPageDialog(int page_count, int current, QWidget* parent = nullptr);
  QSpinBox* PageNum() const { return page_; }

 private:
  QSpinBox* page_;
};

}  // namespace jx::ide
