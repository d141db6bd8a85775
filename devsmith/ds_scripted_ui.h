// A Devsmith UI service that answers without a display: each question takes the next queued
// answer (else the unattended answer: No, Cancel or OK; prompts and file dialogs cancelled),
// and every question is recorded so a test can check what the user was asked.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "devsmith/ds_ui.h"

namespace jx::devsmith {

class ScriptedDevsmithUi : public DevsmithUi {
 public:
  BoxAnswer Ask(const MessageRequest& request) override;
  std::optional<std::string> AskText(const std::string& caption, const std::string& prompt,
                                     const std::string& text) override;
  std::optional<FileDialogAnswer> OpenFile(const FileDialogRequest& request) override;

  std::deque<BoxAnswer> box_answers;
  std::deque<std::optional<std::string>> text_answers;
  std::deque<std::optional<std::string>> file_answers;

  std::vector<MessageRequest> asked;
  std::vector<std::string> prompts;  // "caption: prompt"
  std::vector<FileDialogRequest> file_dialogs;

  // The texts of the boxes shown so far, one per line.
  std::string Messages() const;
};

}  // namespace jx::devsmith
