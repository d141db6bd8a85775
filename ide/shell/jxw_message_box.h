// The IDE's message box wrapper: buttons chosen by bits, the pressed button as a small number,
// and the system's text of an error code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ide/shell/jxw_ui_service.h"

namespace jx::ide {

// Button bits of JxwMessageBox.
inline constexpr uint8_t kMbOk = 1;
inline constexpr uint8_t kMbCancel = 2;
inline constexpr uint8_t kMbNo = 4;
inline constexpr uint8_t kMbYes = 8;

// Results of JxwMessageBox.
inline constexpr uint8_t kMrOk = 0;
inline constexpr uint8_t kMrCancel = 1;
inline constexpr uint8_t kMrNo = 2;
inline constexpr uint8_t kMrYes = 3;
inline constexpr uint8_t kMrOther = 4;

// The box for a set of button bits; the first rule that matches wins.
BoxStyle BoxStyleForButtons(uint8_t buttons);
uint8_t ResultForAnswer(BoxAnswer answer);

// Shows TEXT with caption CAPTION and the buttons of BUTTONS (no icon); returns the result.
uint8_t JxwMessageBox(UiService& ui, std::string_view text, std::string_view caption, uint8_t buttons);

// An error box with one OK button.
void ShowError(UiService& ui, std::string_view text, std::string_view caption = "TAV C");
// The error box of a save that failed, titled CAPTION for what was saved: "WHAT could not be
// saved in PLACE: CAUSE" (PLACE names the file, CAUSE gives the system's reason).
void ShowSaveError(UiService& ui, std::string_view caption, std::string_view what, std::string_view place,
                   std::string_view cause);
// A warning box with one OK button.
void ShowWarning(UiService& ui, std::string_view text, std::string_view caption = "TAV C");
// A Yes/No confirmation; true for Yes.
bool Confirm(UiService& ui, std::string_view text, std::string_view caption = "Confirm");
// The one question before FILE is written over (jx::ReplaceQuestion: for a link it names the
// file the link leads to); true when nothing stands at FILE or the user answers Yes. A save
// dialog before it asks nothing itself (FileDialogRequest::confirm_replace false). PLAIN, when
// given, is the question for a file that is no link (a command's own words).
bool ReplaceAgreed(UiService& ui, const std::string& file, std::string_view caption = "Confirm",
                   std::string_view plain = {});

// The system's message text for an error number; empty when it has none.
std::string SysErrorText(int code);

}  // namespace jx::ide
