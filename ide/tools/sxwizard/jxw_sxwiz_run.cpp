#include "ide/tools/sxwizard/jxw_sxwiz_run.h"

#include <filesystem>
#include <optional>

#include "common/paths/jx_paths.h"
#include "ide/shell/jxw_message_box.h"
#include "ide/shell/jxw_new_file_checks.h"
#include "ide/tools/sxwizard/jxw_sxwiz_gen.h"

namespace jx::jxw {

namespace fs = std::filesystem;

bool WriteSxProjectFiles(const SxWizard& wizard, const std::string& c_file, const std::string& h_file,
                         std::string* error) {
  std::string why;
  if (!WriteFileAtomic(c_file, SxCFileText(wizard, fs::path(h_file).filename().string()), &why)) {
    if (error) *error = "Can not write " + c_file + ": " + why;
    return false;
  }
  if (!WriteFileAtomic(h_file, SxHFileText(wizard), &why)) {
    if (error) *error = "Can not write " + h_file + ": " + why + " (only " + c_file + " was written)";
    return false;
  }
  return true;
}

void RunSxWizard(ide::UiService& ui, SxWizard& wizard, const std::function<bool()>& show_form,
                 const std::string& folder, std::string& ac_file, std::string& ah_file) {
  wizard.UpdateGeneralPage();
  auto chosen = ui.SaveFile({"New Project Main File Name", "C Source Files|*.c|All files|*.*", 1, folder, ""});
  if (!chosen || chosen->empty()) return;
  // The name as the user gave it: a '\' is a character of it unless it reads as a folder.
  std::string name = NameAsGiven(*chosen);
  // Only the file's own name decides whether it has an extension: a folder may hold dots.
  if (fs::path(name).filename().string().find('.') == std::string::npos) name += ".c";
  // A name the generated #include line can not hold is refused before the form is filled in.
  if (const std::string fault = ide::IncludeNameFault(fs::path(SxHeaderFileName(name)).filename().string());
      !fault.empty()) {
    ide::ShowError(ui, "No project was written: " + fault);
    return;
  }
  wizard.main_name = name;

  ac_file.clear();
  ah_file.clear();
  if (!show_form()) return;
  const std::string c_file = wizard.main_name;
  const std::string h_file = SxHeaderFileName(c_file);
  if (h_file == c_file) {
    ide::ShowError(ui, c_file + " would be overwritten by its own header; choose a name without the .h extension");
    return;
  }
  // One question before each file is replaced (the save dialog asks none): a link is followed
  // when a file is written, so the question names the file it leads to.
  for (const std::string& file : {c_file, h_file})
    if (!ide::ReplaceAgreed(ui, file)) return;
  std::string error;
  if (!WriteSxProjectFiles(wizard, c_file, h_file, &error)) {
    ide::ShowError(ui, error);
    return;
  }
  ac_file = c_file;
  ah_file = h_file;
}

}  // namespace jx::jxw
