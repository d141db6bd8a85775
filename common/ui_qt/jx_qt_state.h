// Qt's own state file, kept under the suite's rules. Qt's file dialogs keep their history, side
// bar and view in "QtProject.conf" of the user's settings folder through QSettings, which opens,
// locks and replaces the file by itself: another user's link there would be written through,
// and a FIFO there would hang the program at its first file dialog. So the programs point Qt's
// per-user settings at a folder the suite checks first: <the user's state folder>/qt/, the
// user's own, mode 0700, reached by no link of another user and through no folder another user
// may change, with nothing but the user's own regular files at the state file's names (its lock
// file, "QtProject.conf.lock", too). Nobody else can put anything there, and Qt replaces the
// file through a temporary file renamed over it. Where that folder cannot be used, Qt's state
// goes nowhere for the run: the dialogs work as ever, without the history of earlier runs.
//
// CMake target: jx_ui_qt.
#pragma once

#include <string>

namespace jx {

// Qt's per-user state folder for a state folder of the suite's STATE_DIR (UserStateDir(),
// jx_dirs.h, ends with '/'): STATE_DIR + "qt". Made (mode 0700) when missing, then checked as
// above. Returns the folder Qt's per-user settings were pointed at, and sets WHY (when given)
// to the reason the suite's folder could not be used (then Qt keeps no state: its per-user
// settings point at a name where no file can be made); WHY is empty when it is used. Call it
// before the first file dialog (best: just after the QApplication is made).
std::string KeepQtStatePrivate(const std::string& state_dir, std::string* why = nullptr);

// The same for the user's state folder, telling on standard error (as PROGRAM: ...) why Qt
// keeps no state when its folder cannot be used.
void KeepQtStatePrivate(const char* program);

}  // namespace jx
