#include "ide/shell/jxw_help.h"

#include <utility>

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

void HelpService::ShowHelpContents() { Open(kContentsPage, ""); }

void HelpService::ShowHelpIndex() { Open(kIndexPage, ""); }

void HelpService::ShowHelpTopic(const std::string& topic) {
  // A word without a page of its own (keyword help on any identifier) leads to the index.
  std::string page = topic + kPageExtension;
  Open(!topic.empty() && FindPage(page) ? page : kIndexPage, "");
}

std::pair<std::string, std::string> HelpService::MessagePage(int context) {
  int n = context % 1000;
  if (n >= 200) return {"Warnings/W" + std::to_string(n) + kPageExtension, "Warnings/Warnings" + std::string(kPageExtension)};
  return {"Error_Messages/E" + std::to_string(n) + kPageExtension, "Error_Messages/Errors" + std::string(kPageExtension)};
}

void HelpService::ShowMessageHelp(int context) {
  auto [page, list] = MessagePage(context);
  // A number without a page of its own shows the list of all messages of its kind.
  Open(FindPage(page) ? page : list, "");
}

std::optional<std::string> HelpService::FindPage(const std::string& page) const {
  // The pages are the suite's own files: found in any letter case, as a help topic names them.
  std::string folder = folder_;
  std::string name = page;
  size_t slash = page.rfind('/');
  if (slash != std::string::npos) {
    auto sub = FindCaseInsensitive(folder_, page.substr(0, slash));
    if (!sub) return std::nullopt;
    folder = WithTrailingSlash(sub->string());
    name = page.substr(slash + 1);
  }
  auto found = FindCaseInsensitive(folder, name);
  if (!found || IsFolder(*found)) return std::nullopt;
  return found->string();
}

void HelpService::Open(const std::string& page, const std::string& fragment) {
  if (!IsFolder(folder_)) {
    ShowError(ui_, "The help pages are not installed: " + folder_ + " does not exist.", "Help");
    return;
  }
  std::optional<std::string> file = FindPage(page);
  if (!file) {
    ShowError(ui_, "The help page " + folder_ + page + " is not installed.", "Help");
    return;
  }
  if (!opener_.OpenPage(*file, fragment))
    ShowError(ui_, "Can not show the help page " + *file + ": the desktop has no program set up to open web pages.",
              "Help");
}

}  // namespace jx::ide
