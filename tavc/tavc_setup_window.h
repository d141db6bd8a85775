// The installation step's window on a display: the status lines in a list and an "OK" button
// that closes it; the step's messages, questions and open dialog are shown over it.
#pragma once

#include <QDialog>
#include <QStringList>

#include "tavc/tavc_setup.h"

class QListWidget;
class QPushButton;

namespace jx::tavc {

class SetupWindow final : public QDialog, public SetupUi {
 public:
  explicit SetupWindow(QWidget* parent = nullptr);

  void Show() override;
  void AppendLine(const std::string& line) override;
  void Inform(const std::string& text) override;
  void ShowError(const std::string& text) override;
  bool Confirm(const std::string& text) override;
  std::optional<std::string> LocateFile(const std::string& title, const std::string& filter) override;
  void WaitForOk() override;

  // Closes the window and any box over it as the user would; a wait still to come ends at once.
  void RequestEnd();

  // For tests: the status lines shown and the button that closes the window.
  QStringList Lines() const;
  QPushButton* OkButton() const { return ok_; }

  // "Description|patterns|..." as a Qt name filter list.
  static QString QtFilter(const std::string& filter);

 private:
  QListWidget* list_;
  QPushButton* ok_;
  bool ending_ = false;
};

// Shows the installation step's window until "OK" (or a request to end the program) closes it.
// Returns the step's result.
SetupResult RunSetupInWindow(const SetupPlaces& places, int& argc, char** argv);

}  // namespace jx::tavc
