/*
 * Each box goes through UiService::Ask as a MessageRequest holding copies of the text and caption,
 * a button style and an icon. JxwMessageBox converts both ways, from button bits to a style and
 * from the answer to a result number, while the error, warning and confirm helpers fix the style
 * and icon themselves. ReplaceAgreed puts its question through Confirm, and only when there is
 * something to ask.
 */
#include "ide/shell/jxw_message_box.h"

#include <cstring>
#include <optional>
#include <string>

#include "common/paths/jx_replace_question.h"

namespace jx::ide {

BoxStyle BoxStyleForButtons(uint8_t b) {
  // OK with Cancel is tested before OK alone, so bits 1 and 2 together (3) give both buttons. Bits
  // that match no rule, such as kMbYes alone (8), end at the plain OK box.
  if ((b & kMbOk) && (b & kMbCancel)) return BoxStyle::kOkCancel;
  if (b & kMbOk) return BoxStyle::kOk;
  if ((b & kMbYes) && (b & kMbNo) && (b & kMbCancel)) return BoxStyle::kYesNoCancel;
  if ((b & kMbYes) && (b & kMbNo)) return BoxStyle::kYesNo;
  return BoxStyle::kOk;
}

uint8_t ResultForAnswer(BoxAnswer answer) {
  switch (answer) {
    case BoxAnswer::kOk: return kMrOk;
    case BoxAnswer::kCancel: return kMrCancel;
    case BoxAnswer::kNo: return kMrNo;
    case BoxAnswer::kYes: return kMrYes;
    case BoxAnswer::kRetry:
    case BoxAnswer::kOther: break;
  }
  return kMrOther;
}

uint8_t JxwMessageBox(UiService& ui, std::string_view text, std::string_view caption, uint8_t buttons) {
  MessageRequest r{std::string(text), std::string(caption), BoxStyleForButtons(buttons), BoxIcon::kNone};
  return ResultForAnswer(ui.Ask(r));
}

void ShowError(UiService& ui, std::string_view text, std::string_view caption) {
  ui.Ask({std::string(text), std::string(caption), BoxStyle::kOk, BoxIcon::kError});
}

void ShowSaveError(UiService& ui, std::string_view caption, std::string_view what, std::string_view place,
                   std::string_view cause) {
  ShowError(ui, std::string(what) + " could not be saved in " + std::string(place) + ": " + std::string(cause), caption);
}

void ShowWarning(UiService& ui, std::string_view text, std::string_view caption) {
  ui.Ask({std::string(text), std::string(caption), BoxStyle::kOk, BoxIcon::kWarning});
}

bool Confirm(UiService& ui, std::string_view text, std::string_view caption) {
  return ui.Ask({std::string(text), std::string(caption), BoxStyle::kYesNo, BoxIcon::kQuestion}) == BoxAnswer::kYes;
}

bool ReplaceAgreed(UiService& ui, const std::string& file, std::string_view caption, std::string_view plain) {
  std::optional<std::string> question = ReplaceQuestion(file);
  // PLAIN changes only the wording, never whether to ask: without a question it stays unused, and
  // a link keeps the text that names its target.
  if (question && !plain.empty() && !LinkStatement(file)) question = std::string(plain);
  return !question || Confirm(ui, *question, caption);
}

std::string SysErrorText(int code) {
  // strerror_r's GNU form returns the text; an unknown number gives "Unknown error N", which
  // means the system has no text for it.
  char buffer[256] = {};
  // The GNU form may return a constant string and leave the buffer untouched, so the text is taken
  // from the returned pointer.
  const char* text = strerror_r(code, buffer, sizeof buffer);
  std::string s = text ? text : "";
  if (s.starts_with("Unknown error")) return {};
  return s;
}

}  // namespace jx::ide
