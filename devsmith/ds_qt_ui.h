// Devsmith's UI service with a display: message boxes, the name prompt and the file dialog as
// Qt dialogs over the window that is active.
#pragma once

#include <QWidget>

#include "devsmith/ds_ui.h"

namespace jx::devsmith {

class QtDevsmithUi final : public DevsmithUi {
 public:
  BoxAnswer Ask(const MessageRequest& request) override;
  std::optional<std::string> AskText(const std::string& caption, const std::string& prompt,
                                     const std::string& text) override;
  std::optional<FileDialogAnswer> OpenFile(const FileDialogRequest& request) override;

 private:
  static QWidget* Owner();
};

}  // namespace jx::devsmith
