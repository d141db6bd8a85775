// How the programs' dialogs stand with the window manager: a fixed dialog whose title bar has no
// button to minimise or maximise it (or no button at all), and modal dialogs kept with the
// program's main window and without the buttons that would hide them away from it.
#pragma once

class QDialog;
class QWidget;

namespace jx {

// The buttons a fixed dialog's title bar keeps.
enum class TitleButtons {
  // None the program asks for; a window manager that gives every window a close button (openbox)
  // keeps that one.
  kNone,
  kClose,
  // None under any window manager: the window manager draws no frame and the dialog draws its own
  // title bar with the caption (dragging it moves the dialog) and a thin border.
  kCaptionOnly,
  // As kCaptionOnly, with a minimise and a close button in the dialog's own title bar: a window
  // manager that draws the buttons itself (openbox) puts a maximise button beside every
  // minimise button, whatever the window asks for.
  kMinimiseAndClose,
};

// Makes DIALOG a fixed dialog: a title bar with its caption and no button to minimise or
// maximise it, under any window manager. Call it in the dialog's constructor, before the dialog
// is shown (it sets the window flags; a later change of them undoes it). The caller keeps the
// size fixed (a layout with QLayout::SetFixedSize). Some window managers (openbox) draw the
// title bar's buttons from the window's type alone and give every dialog both: the dialog is
// also typed as a tool window, which they show without them; the dialog type follows it for
// those that do not know it. With kCaptionOnly the dialog's contents margins hold its own title
// bar and border: a layout set on it later stays inside them.
void MakeFixedDialog(QDialog& dialog, TitleButtons buttons = TitleButtons::kNone);

// WINDOW keeps the buttons its window flags ask for also when it shows modally (a window whose
// description gives it a minimise button).
void KeepTitleButtons(QWidget& window);

// From now on, a modal dialog or box of the program that shows without a window of its own to
// stand over (no parent) is made transient for MAIN (while MAIN is hidden: for the window the
// user is in), so the window manager keeps it in front of that window and minimises and
// restores it with it: it cannot be lost behind or away from it. And every modal window of the
// program shows as KeepModalDialogsFixed says. Once per main window; the watch ends with MAIN.
void KeepModalDialogsWith(QWidget& main);

// From now on, every modal window of the program (dialogs, message boxes, file dialogs), and
// every dialog shown over another window of the program (one with a parent, modal or not), shows
// without a button to minimise or maximise it (a minimised modal window leaves the program's
// other windows blocked with nothing to click; a window manager that keeps a dialog with the
// window it stands over minimises that window with it), unless KeepTitleButtons was given it:
// its title bar keeps the close button at most. For a program without a main window (a batch run's
// questions); KeepModalDialogsWith includes it. Once per program.
void KeepModalDialogsFixed();

}  // namespace jx
