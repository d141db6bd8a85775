// The UI service of the program with a display: message boxes, file dialogs and the shared
// Comments dialog as Qt dialogs.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "common/ui_qt/jx_terminate.h"
#include "ide/app/jxw_dialogs.h"
#include "ide/shell/jxw_ui_service.h"

namespace jx::ide {

class QtUiService final : public UiService {
 public:
  explicit QtUiService(QWidget* owner = nullptr) : owner_(owner) {}
  ~QtUiService() override;
  void SetOwner(QWidget* owner) { owner_ = owner; }
  // The program's answer to a request to end: once requested, no box or dialog waits.
  EndRequest& End() { return end_; }

  BoxAnswer Ask(const MessageRequest& request) override;
  std::optional<FileDialogAnswer> OpenFile(const FileDialogRequest& request) override;
  std::optional<std::string> SaveFile(const FileDialogRequest& request) override;
  BoxAnswer ShowComments(std::vector<std::string>& lines) override;
  std::optional<std::string> ChooseFolder(const std::string& title, const std::string& folder) override;

  // "Source Code|*.c;*.h|All files|*.*" as Qt writes it: "Source Code (*.c *.h);;All files (*.*)".
  static QString QtFilter(const std::string& filter);

 private:
  QWidget* owner_;
  QPointer<CommentsDialog> comments_;
  EndRequest end_;
};

}  // namespace jx::ide
