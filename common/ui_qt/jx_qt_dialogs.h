// The Qt answers to the shared message-box and file-dialog requests.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <string>

#include "common/ui/jx_ui_requests.h"

namespace jx {

class EndRequest;

// The window a box or dialog opened now belongs to: the dialog the user is in (a modal one, or
// a window that stays on top of the others), so that the box stands in front of it and takes the
// keys; OWNER when there is none.
QWidget* DialogOwner(QWidget* owner);

// Shows a message box over the dialog the user is in (DialogOwner) and returns the button that
// closed it. Texts are Latin-1 bytes; a CR in the text starts a new line. Once END (when given)
// is requested, no box shows: the answer is the one nobody clicks.
BoxAnswer QtAsk(QWidget* owner, const MessageRequest& request, const EndRequest* end = nullptr);
// The file dialogs, over the same window; nothing when the user cancelled, or once END is
// requested.
std::optional<FileDialogAnswer> QtOpenFile(QWidget* owner, const FileDialogRequest& request,
                                           const EndRequest* end = nullptr);
std::optional<std::string> QtSaveFile(QWidget* owner, const FileDialogRequest& request,
                                      const EndRequest* end = nullptr);

// "Source Code|*.c;*.h|All files|*.*" as Qt writes it: "Source Code (*.c *.h);;All files (*.*)".
QString QtFilter(const std::string& filter);

}  // namespace jx
