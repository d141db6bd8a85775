/*
 * Replays queued answers in place of dialogs. Each call first records its question, then takes the
 * front of its own queue, so answers must be queued in the order the questions will come.
 */
#include "devsmith/ds_scripted_ui.h"

namespace jx::devsmith {

BoxAnswer ScriptedDevsmithUi::Ask(const MessageRequest& request) {
  asked.push_back(request);
  if (box_answers.empty()) return UnattendedAnswer(request.style);
  BoxAnswer a = box_answers.front();
  box_answers.pop_front();
  return a;
}

std::optional<std::string> ScriptedDevsmithUi::AskText(const std::string& caption, const std::string& prompt,
                                                       const std::string&) {
  prompts.push_back(caption + ": " + prompt);
  // An empty queue and a queued nullopt both read as Cancel, but only the latter uses up an entry.
  if (text_answers.empty()) return std::nullopt;
  auto a = text_answers.front();
  text_answers.pop_front();
  return a;
}

std::optional<FileDialogAnswer> ScriptedDevsmithUi::OpenFile(const FileDialogRequest& request) {
  file_dialogs.push_back(request);
  if (file_answers.empty() || !file_answers.front()) {
    // A queued nullopt is a scripted Cancel; it is removed here so that the next dialog gets the
    // following answer.
    if (!file_answers.empty()) file_answers.pop_front();
    return std::nullopt;
  }
  FileDialogAnswer a;
  a.file = *file_answers.front();
  file_answers.pop_front();
  return a;
}

std::string ScriptedDevsmithUi::Messages() const {
  std::string out;
  for (const MessageRequest& r : asked) out += r.text + "\n";
  return out;
}

}  // namespace jx::devsmith
