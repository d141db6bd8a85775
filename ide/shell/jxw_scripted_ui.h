// A UI service that answers without a display: each question takes the next queued answer
// (else a default), and every question is recorded, so a test can check what the user was
// asked and a run without a display never waits.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "ide/shell/jxw_ui_service.h"

namespace jx::ide {

class ScriptedUi : public UiService {
 public:
  BoxAnswer Ask(const MessageRequest& request) override;
  std::optional<FileDialogAnswer> OpenFile(const FileDialogRequest& request) override;
  std::optional<std::string> SaveFile(const FileDialogRequest& request) override;
  BoxAnswer ShowComments(std::vector<std::string>& lines) override;
  std::optional<std::string> ChooseFolder(const std::string& title, const std::string& folder) override;

  // Answers given in order; when none is queued a box answers DefaultAnswer (No for Yes/No
  // questions, Cancel for boxes that offer it, else OK) and a file dialog is cancelled.
  std::deque<BoxAnswer> box_answers;
  std::deque<std::optional<FileDialogAnswer>> open_answers;
  std::deque<std::optional<std::string>> save_answers;
  std::deque<std::optional<std::string>> folder_answers;

  std::vector<MessageRequest> asked;
  std::vector<FileDialogRequest> file_dialogs;
  std::vector<std::string> comments;  // the Comments dialog's text, kept between uses

  static BoxAnswer DefaultAnswer(BoxStyle style);
};

}  // namespace jx::ide
