// Everything the IDE asks of the user goes through this interface: message boxes, the file
// dialogs and the small shared dialogs. The program answers with real dialogs; tests and batch
// runs answer without a display, so nothing ever waits for a click.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jx::ide {

// The buttons a box offers.
enum class BoxStyle { kOk, kOkCancel, kYesNo, kYesNoCancel };
// The icon a box shows.
enum class BoxIcon { kNone, kInformation, kWarning, kError, kQuestion };
// The button that closed a box; kOther when it was closed another way.
enum class BoxAnswer { kOk, kCancel, kNo, kYes, kOther };

struct MessageRequest {
  std::string text;
  std::string caption;
  BoxStyle style = BoxStyle::kOk;
  BoxIcon icon = BoxIcon::kNone;
};

struct FileDialogRequest {
  std::string title;
  std::string filter;     // "description|patterns|description|patterns..."
  int filter_index = 1;   // 1-based
  std::string folder;     // initial folder
  std::string file;       // proposed file name
};

struct FileDialogAnswer {
  std::string file;
  int filter_index = 1;   // the filter chosen, 1-based
};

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
};

}  // namespace jx::ide
