/*
 * Carries the program's messages and results as text on two streams, with nobody there to reply:
 * messages and verification reports go to err_, status texts, progress captions and fuses to out_.
 * Questions get their reply at once from UnattendedAnswer, warnings get Stop, and the reply is
 * printed so the output shows which way the run went.
 */
#include "vilmo/core/vl_console_ui.h"

#include <algorithm>

#include "common/verification/jx_verification_view.h"

namespace jx::vilmo {

namespace {

// Texts from the library break lines with CR LF, LF CR or CR alone: each becomes one LF.
std::string OneLine(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      out += c;
      continue;
    }
    out += '\n';
    // A differing second character belongs to the same break: "a\r\nb" gives "a\nb", while
    // "a\n\nb" keeps its blank line.
    if (i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != c) ++i;
  }
  // A report that ends with its line end needs no second one.
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace

BoxAnswer ConsoleUi::Ask(const MessageRequest& request) {
  const BoxAnswer answer = UnattendedAnswer(request.style);
  std::fprintf(err_, "%s: %s\n", request.caption.c_str(), OneLine(request.text).c_str());
  if (request.style != BoxStyle::kOk)
    std::fprintf(err_, "  (answered %s)\n", answer == BoxAnswer::kNo ? "No" : answer == BoxAnswer::kCancel ? "Cancel" : "OK");
  std::fflush(err_);
  return answer;
}

void ConsoleUi::ShowStatusText(const std::string& caption, const std::string& text) {
  std::fprintf(out_, "%s\n", OneLine(text).c_str());
  std::fflush(out_);
}

void ConsoleUi::ProgressChanged(const ProgressView& view) {
  // Repeated calls with an unchanged caption print nothing. A hidden view leaves last_caption_
  // alone, so showing the same caption again stays silent too.
  if (!view.visible || view.caption == last_caption_) return;
  last_caption_ = view.caption;
  if (!view.caption.empty()) std::fprintf(out_, "%s\n", view.caption.c_str());
  std::fflush(out_);
}

void ConsoleUi::ShowVerification(const std::string& text) {
  std::fprintf(err_, "Verification Results\n%s", VerificationAsText(LayOutVerification(text)).c_str());
  std::fflush(err_);
}

// The unnamed flag stays as the caller set it; false stands for Stop.
bool ConsoleUi::WarningDialog(const std::string& caption, const std::string& text, bool&) {
  std::fprintf(err_, "%s: %s\n  (answered Stop)\n", caption.c_str(), OneLine(text).c_str());
  std::fflush(err_);
  return false;
}

void ConsoleUi::ShowConfigurationFuses(const std::string& raw, const std::string& fuses) {
  std::fprintf(out_, "Configuration Fuses\n%s\n%s\n", raw.c_str(), fuses.c_str());
}

}  // namespace jx::vilmo
