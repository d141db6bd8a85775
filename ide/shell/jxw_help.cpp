#include "ide/shell/jxw_help.h"

#include "common/paths/jx_paths.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::ide {

HelpService::HelpService(std::string compiler_dir, UiService& ui, HelpOpener& opener)
    : compiler_dir_(std::move(compiler_dir)), ui_(ui), opener_(opener) {
  InitHelp("tavc");
}

void HelpService::InitHelp(const std::string& name) {
  auto found = FindCaseInsensitive(compiler_dir_, name);
  folder_ = found && IsFolder(*found) ? WithTrailingSlash(found->string()) : compiler_dir_ + name + "/";
}

void HelpService::ShowHelpContents() { Open("index.htm", ""); }

// The pages have no separate index: the contents page leads to every topic.
void HelpService::ShowHelpIndex() { Open("index.htm", ""); }

void HelpService::ShowHelpTopic(const std::string& topic) { Open(topic + ".htm", ""); }

std::pair<std::string, std::string> HelpService::MessagePage(int context) {
  int n = context % 1000;
  if (n >= 200) return {"Warnings/Warnings.htm", "W" + std::to_string(n)};
  return {"Error_Messages/Errors.htm", "E" + std::to_string(n)};
}

void HelpService::ShowMessageHelp(int context) {
  auto [page, fragment] = MessagePage(context);
  Open(page, fragment);
}

void HelpService::Open(const std::string& page, const std::string& fragment) {
  std::string file = folder_ + page;
  if (!IsFolder(folder_)) {
    ShowError(ui_, "The help pages are not installed: " + folder_ + " does not exist.", "Help");
    return;
  }
  if (!opener_.OpenPage(file, fragment)) ShowError(ui_, "Can not show the help page " + file, "Help");
}

}  // namespace jx::ide
