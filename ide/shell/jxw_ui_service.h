// Everything the IDE asks of the user goes through this interface: message boxes, the file
// dialogs and the small shared dialogs. The program answers with real dialogs; tests and batch
// runs answer without a display, so nothing ever waits for a click.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/ui/jx_ui_requests.h"

namespace jx::ide {

// The requests and answers are the suite's shared ones.
using jx::BoxAnswer;
using jx::BoxIcon;
using jx::BoxStyle;
using jx::FileDialogAnswer;
using jx::FileDialogRequest;
using jx::MessageRequest;

class UiService {
 public:
  virtual ~UiService() = default;

  virtual BoxAnswer Ask(const MessageRequest& request) = 0;
  // Nothing when the user cancelled.
  virtual std::optional<FileDialogAnswer> OpenFile(const FileDialogRequest& request) = 0;
  virtual std::optional<std::string> SaveFile(const FileDialogRequest& request) = 0;
  // The shared Comments dialog: its text stays from one use to the next until cleared.
  // Returns the dialog's result (kOk or kCancel) and leaves the text's lines in LINES.
  virtual BoxAnswer ShowComments(std::vector<std::string>& lines) = 0;
  // A folder chooser starting in FOLDER; nothing when the user cancelled (or, for a service
  // without one, always).
  virtual std::optional<std::string> ChooseFolder(const std::string& title, const std::string& folder) {
    (void)title;
    (void)folder;
    return std::nullopt;
  }
};

}  // namespace jx::ide
