// The Qt answers to the shared message-box and file-dialog requests.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <string>

#include "common/ui/jx_ui_requests.h"

namespace jx {

// Shows a message box over OWNER and returns the button that closed it. Texts are Latin-1
// bytes; a CR in the text starts a new line.
BoxAnswer QtAsk(QWidget* owner, const MessageRequest& request);
// The file dialogs; nothing when the user cancelled.
std::optional<FileDialogAnswer> QtOpenFile(QWidget* owner, const FileDialogRequest& request);
std::optional<std::string> QtSaveFile(QWidget* owner, const FileDialogRequest& request);

// "Source Code|*.c;*.h|All files|*.*" as Qt writes it: "Source Code (*.c *.h);;All files (*.*)".
QString QtFilter(const std::string& filter);

}  // namespace jx
