// The "Verification Results" window: program-memory, data-memory and configuration-fuse tabs
// laid out from the debugger library's verification text.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <string>

#include "common/verification/jx_verification_view.h"

namespace jx {

class VerificationDisplay : public QDialog {
  Q_OBJECT
 public:
  explicit VerificationDisplay(QWidget* parent = nullptr);
  // Fills the window from TEXT (nothing for an empty text); the caller shows it.
  void SetResults(const std::string& text);
  // Fills the window and shows it modally; nothing for an empty text.
  void ShowResults(const std::string& text);

  QTabWidget* Tabs() const { return tabs_; }
  QTableWidget* ProgramList() const { return program_; }
  QTableWidget* DataList() const { return data_; }
  QTableWidget* FuseList() const { return fuses_; }
  QLineEdit* ActualHex() const { return actual_; }
  QLineEdit* ExpectedHex() const { return expected_; }

 private:
  QTableWidget* MemoryList();
  void FillMemory(QTableWidget* list, const std::vector<VerificationRow>& rows);

  QTabWidget* tabs_;
  QTableWidget* program_;
  QTableWidget* data_;
  QTableWidget* fuses_;
  QLineEdit* actual_;
  QLineEdit* expected_;
  QWidget* pages_[3];
};

}  // namespace jx
