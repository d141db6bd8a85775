// "Production Test", "Write One Word", "Configuration Fuses" and "ICD Serial Tests" over their logic.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>

#include "vilmo/core/vl_small_forms.h"
#include "vilmo/core/vl_troubleshooter.h"

namespace jx::vilmo {

// Front end of a ProductionTest that the caller owns and must keep alive as long as the window.
class ProductionTestWindow : public QDialog {
  Q_OBJECT
 public:
  explicit ProductionTestWindow(ProductionTest& test, QWidget* parent = nullptr);
  // Call after anything changes the test object, as the window is not told of changes by itself.
  void Refresh();
  QSpinBox* Revision() const { return revision_; }
  QLabel* TypeName() const { return type_; }
  QPlainTextEdit* Results() const { return results_; }
  QPushButton* TestButton() const { return test_button_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  ProductionTest& test_;
  QSpinBox* revision_;
  QLabel* type_;
  QPlainTextEdit* results_;
  QPushButton* test_button_;
  // Borrowed pointers; the window owns the widgets as their Qt parent.
  std::vector<QWidget*> controls_;
};

// Takes its starting texts from the WriteOneWord once, at construction; later changes to them
// there do not reach the edits.
class WriteOneWindow : public QDialog {
  Q_OBJECT
 public:
  explicit WriteOneWindow(WriteOneWord& write, QWidget* parent = nullptr);
  QLineEdit* Address() const { return address_; }
  QLineEdit* Value() const { return value_; }
  QPushButton* WriteButton() const { return write_button_; }

 private:
  WriteOneWord& write_;
  QLineEdit* address_;
  QLineEdit* value_;
  QPushButton* write_button_;
};

class ConfigurationFusesWindow : public QDialog {
  Q_OBJECT
 public:
  explicit ConfigurationFusesWindow(QWidget* parent = nullptr);
  // Until the first call both boxes are empty.
  void SetConfiguration(const std::string& raw, const std::string& fuses);
  QPlainTextEdit* Raw() const { return raw_; }
  QPlainTextEdit* Fuses() const { return fuses_; }

 private:
  QPlainTextEdit* raw_;
  QPlainTextEdit* fuses_;
};

// Installs itself as the Troubleshooter's one change callback, so a Troubleshooter can serve a
// single window at a time: a second would take over the callback, and destroying either would
// clear it.
class TroubleshooterWindow : public QDialog {
  Q_OBJECT
 public:
  explicit TroubleshooterWindow(Troubleshooter& troubleshooter, QWidget* parent = nullptr);
  ~TroubleshooterWindow() override;
  void Refresh();
  QPlainTextEdit* Results() const { return results_; }
  // Finds a button by its exact caption, such as "Baud Rate"; returns null when none matches.
  QPushButton* Button(const std::string& caption) const;
  QSpinBox* Port() const { return port_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  Troubleshooter& troubleshooter_;
  QSpinBox* port_;
  QPlainTextEdit* results_;
  // Holds Save Results besides the three tests, so it is locked and unlocked along with them.
  std::vector<QPushButton*> buttons_;
};

}  // namespace jx::vilmo
