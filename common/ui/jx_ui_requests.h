// What a program asks its user: message boxes and file dialogs as plain requests and answers.
// Each program's UI service takes these; a program with a display answers with real dialogs
// (common/ui_qt), tests and batch runs answer without one, so nothing ever waits for a click.
#pragma once

#include <string>

namespace jx {

// The buttons a box offers.
enum class BoxStyle { kOk, kOkCancel, kYesNo, kYesNoCancel, kRetryCancel };
// The icon a box shows.
enum class BoxIcon { kNone, kInformation, kWarning, kError, kQuestion };
// The button that closed a box; kOther when it was closed another way.
enum class BoxAnswer { kOk, kCancel, kNo, kYes, kRetry, kOther };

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
  // Whether the save dialog itself asks before an existing file is chosen. Off: the caller asks
  // the one question before a replace once the name is complete (jx_replace_question.h), which
  // names the file a link leads to; the dialog's own question would not.
  bool confirm_replace = false;
};

struct FileDialogAnswer {
  std::string file;
  int filter_index = 1;   // the filter chosen, 1-based
};

// The answer of a box nobody is there to click: No for Yes/No questions, Cancel for boxes that
// offer it, else OK.
BoxAnswer UnattendedAnswer(BoxStyle style);

}  // namespace jx
