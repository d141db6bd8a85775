// The help front end shared by the IDE's commands: which help pages to open for contents,
// index, a topic and a compiler message. The pages are HTML files in a folder named after the
// help file inside the settings folder ("<dorn>/tavc/"); the desktop's handler shows them.
#pragma once

#include <string>

#include "ide/shell/jxw_ui_service.h"

namespace jx::ide {

// Opens pages and URLs with the desktop's handlers.
class HelpOpener {
 public:
  virtual ~HelpOpener() = default;
  // A local file, with an optional "#fragment".
  virtual bool OpenPage(const std::string& file, const std::string& fragment) = 0;
  // A URL such as "mailto:...".
  virtual bool OpenUrl(const std::string& url) = 0;
};

class HelpService {
 public:
  // COMPILER_DIR: the settings folder (ends with '/').
  HelpService(std::string compiler_dir, UiService& ui, HelpOpener& opener);

  // Chooses the help file NAME ("tavc", "sqt"); the last call decides.
  void InitHelp(const std::string& name);
  const std::string& HelpFolder() const { return folder_; }

  void ShowHelpContents();
  void ShowHelpIndex();
  void ShowHelpTopic(const std::string& topic);
  // A compiler message's help: n = CONTEXT mod 1000, warnings from 200 on.
  void ShowMessageHelp(int context);

  // The page and fragment of a message help context.
  static std::pair<std::string, std::string> MessagePage(int context);

 private:
  void Open(const std::string& page, const std::string& fragment);

  std::string compiler_dir_;
  UiService& ui_;
  HelpOpener& opener_;
  std::string folder_;
};

}  // namespace jx::ide
