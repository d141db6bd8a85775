// How the programs' dialogs stand with the window manager: a fixed dialog whose title bar has no
// button to minimise or maximise it, and modal dialogs kept with the program's main window.
#pragma once

class QDialog;
class QWidget;

namespace jx {

// The buttons a fixed dialog's title bar keeps.
enum class TitleButtons { kNone, kClose };

// Makes DIALOG a fixed dialog: a title bar with its caption and no button to minimise or
// maximise it, under any window manager. Call it in the dialog's constructor, before the dialog
// is shown (it sets the window flags; a later change of them undoes it). The caller keeps the
// size fixed (a layout with QLayout::SetFixedSize). Some window managers (openbox) draw the
// title bar's buttons from the window's type alone and give every dialog both: the dialog is
// also typed as a tool window, which they show without them; the dialog type follows it for
// those that do not know it.
void MakeFixedDialog(QDialog& dialog, TitleButtons buttons = TitleButtons::kNone);

// From now on, a modal dialog or box of the program that shows without a window of its own to
// stand over (no parent) is made transient for MAIN (while MAIN is hidden: for the window the
// user is in), so the window manager keeps it in front of that window and minimises and
// restores it with it: it cannot be lost behind or away from it. Once per main window; the
// watch ends with MAIN.
void KeepModalDialogsWith(QWidget& main);

}  // namespace jx
