/*
 * Each call notes the request before looking for an answer, so a question nobody queued for still
 * shows up. Ask and ShowComments draw on the same box_answers, so a test queues them in the order
 * the boxes appear; the file and folder dialogs have a queue each but share one record.
 */
#include "ide/shell/jxw_scripted_ui.h"

namespace jx::ide {

BoxAnswer ScriptedUi::DefaultAnswer(BoxStyle style) { return UnattendedAnswer(style); }

BoxAnswer ScriptedUi::Ask(const MessageRequest& request) {
  asked.push_back(request);
  if (box_answers.empty()) return DefaultAnswer(request.style);
  BoxAnswer a = box_answers.front();
  box_answers.pop_front();
  return a;
}

std::optional<FileDialogAnswer> ScriptedUi::OpenFile(const FileDialogRequest& request) {
  file_dialogs.push_back(request);
  // A queued nullopt also cancels, but uses up its entry.
  if (open_answers.empty()) return std::nullopt;
  auto a = open_answers.front();
  open_answers.pop_front();
  return a;
}

std::optional<std::string> ScriptedUi::SaveFile(const FileDialogRequest& request) {
  file_dialogs.push_back(request);
  if (save_answers.empty()) return std::nullopt;
  auto a = save_answers.front();
  save_answers.pop_front();
  return a;
}

std::optional<std::string> ScriptedUi::ChooseFolder(const std::string& title, const std::string& folder) {
  file_dialogs.push_back({title, "", 1, folder, ""});
  if (folder_answers.empty()) return std::nullopt;
  auto a = folder_answers.front();
  folder_answers.pop_front();
  return a;
}

BoxAnswer ScriptedUi::ShowComments(std::vector<std::string>& lines) {
  // The caller's lines are replaced whatever the answer will be.
  lines = comments;
  if (box_answers.empty()) return BoxAnswer::kOk;
  BoxAnswer a = box_answers.front();
  box_answers.pop_front();
  return a;
}

}  // namespace jx::ide
