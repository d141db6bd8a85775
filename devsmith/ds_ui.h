// Everything Devsmith asks of its user goes through this interface: message boxes, the name
// prompt of Copy and the file dialog of the debugger-executive load. The program answers with
// Qt dialogs; tests answer without a display, so nothing ever waits for a click.
#pragma once

#include <optional>
#include <string>

#include "common/ui/jx_ui_requests.h"

namespace jx::devsmith {

class DevsmithUi {
 public:
  virtual ~DevsmithUi() = default;

  virtual BoxAnswer Ask(const MessageRequest& request) = 0;
  // A one-line text prompt (CAPTION, PROMPT, proposed TEXT); nothing when cancelled.
  virtual std::optional<std::string> AskText(const std::string& caption, const std::string& prompt,
                                             const std::string& text) = 0;
  // Nothing when cancelled.
  virtual std::optional<FileDialogAnswer> OpenFile(const FileDialogRequest& request) = 0;

  // A message with an OK button.
  void Show(const std::string& text, BoxIcon icon = BoxIcon::kNone) {
    Ask(MessageRequest{text, "Devsmith", BoxStyle::kOk, icon});
  }
  // A Yes/No question; true for Yes.
  bool Confirm(const std::string& text) {
    return Ask(MessageRequest{text, "Confirm", BoxStyle::kYesNo, BoxIcon::kQuestion}) == BoxAnswer::kYes;
  }
};

}  // namespace jx::devsmith
