// The help front end shared by the IDE's commands: which help pages to open for contents,
// index, a topic and a compiler message. The pages are HTML files in a folder named after the
// help file inside the settings folder ("<dorn>/tavc/"); the desktop's handler shows them.
// Each topic is one page named after it ("Editor.html", "output_high.html", "_device.html"),
// each compiler message one page named after its number ("Error_Messages/E12.html",
// "Warnings/W203.html").
#pragma once

#include <optional>
#include <string>
#include <utility>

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

inline constexpr const char* kContentsPage = "contents.html";
inline constexpr const char* kIndexPage = "index.html";
inline constexpr const char* kPageExtension = ".html";

class HelpService {
 public:
  // COMPILER_DIR: the settings folder (ends with '/').
  HelpService(std::string compiler_dir, UiService& ui, HelpOpener& opener);

  // Chooses the help file NAME ("tavc", "sqt"); the last call decides.
  void InitHelp(const std::string& name);
  const std::string& HelpFolder() const { return folder_; }

  void ShowHelpContents();
  void ShowHelpIndex();
  // The topic's page; the index when the topic has no page.
  void ShowHelpTopic(const std::string& topic);
  // A compiler message's help: n = CONTEXT mod 1000, warnings from 200 on; the list of the
  // messages of its kind when the number has no page.
  void ShowMessageHelp(int context);

  // The page of a message help context, and the list page of its kind.
  static std::pair<std::string, std::string> MessagePage(int context);
  // The file of PAGE (a name relative to the help folder, found in any letter case).
  std::optional<std::string> FindPage(const std::string& page) const;

 private:
  void Open(const std::string& page, const std::string& fragment);

  std::string compiler_dir_;
  UiService& ui_;
  HelpOpener& opener_;
  std::string folder_;
};

}  // namespace jx::ide
