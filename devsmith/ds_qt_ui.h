// Devsmith's UI service with a display: message boxes, the name prompt and the file dialog as
// Qt dialogs over the window that is active.
#pragma once

#include <QWidget>

#include "common/ui_qt/jx_terminate.h"
#include "devsmith/ds_ui.h"

namespace jx::devsmith {

class QtDevsmithUi final : public DevsmithUi {
 public:
  BoxAnswer Ask(const MessageRequest& request) override;
  std::optional<std::string> AskText(const std::string& caption, const std::string& prompt,
                                     const std::string& text) override;
  std::optional<FileDialogAnswer> OpenFile(const FileDialogRequest& request) override;
  // The program's answer to a request to end: once requested, no box or dialog waits.
  jx::EndRequest& End() { return end_; }

 private:
  static QWidget* Owner();
  jx::EndRequest end_;
};

}  // namespace jx::devsmith
