// jxwwiz: writes a wizard project from a choices file, for scripts and tests.
//   jxwwiz [--overwrite] [--includes <list>] <choices file> <name or name.c>
#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "common/dirs/jx_dirs.h"
#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"
#include "common/paths/jx_temporaries.h"
#include "ide/shell/jxw_new_file_checks.h"
#include "ide/tools/wizard/jxw_wizard_project.h"

int main(int argc, char** argv) {
  jx::InstallTemporaryFileCleanup();  // an interrupted save leaves no temporary file
  bool overwrite = false;
  std::string includes, choices_file, target;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--overwrite") overwrite = true;
    else if (arg == "--includes" && i + 1 < argc) includes = argv[++i];
    else if (choices_file.empty()) choices_file = arg;
    else if (target.empty()) target = arg;
    else {
      std::fprintf(stderr, "jxwwiz: unexpected argument %s\n", arg.c_str());
      return 2;
    }
  }
  if (choices_file.empty() || target.empty()) {
    std::fprintf(stderr, "usage: jxwwiz [--overwrite] [--includes <list>] <choices file> <name or name.c>\n");
    return 2;
  }
  // A regular file only: a FIFO is not waited on.
  std::string why;
  const std::optional<std::string> text = jx::ReadNamedFile(choices_file, jx::bounds::kSettings, &why);
  if (!text) {
    std::fprintf(stderr, "jxwwiz: cannot open %s: %s\n", choices_file.c_str(), why.c_str());
    return 1;
  }
  jx::InstallDirs& dirs = jx::InstallDirs::ForProcess();
  int problems = 0;
  jx::jxw::WizardModel model({dirs.GetUtilsDir(), dirs.GetCompilerDir(), dirs.GetDllDir()}, [&](const std::string& message) {
    std::fprintf(stderr, "jxwwiz: %s\n", message.c_str());
    ++problems;
  });
  model.Create();
  model.StartRun();
  std::string error;
  std::map<std::string, int> pin_lines;
  if (!jx::jxw::ApplyChoices(model, *text, &error, &pin_lines)) {
    // "file:N: why" for a bad line, "file: why" for the file as a whole.
    const bool at_line = error.rfind("line ", 0) == 0;
    std::fprintf(stderr, "%s:%s%s\n", choices_file.c_str(), at_line ? "" : " ",
                 at_line ? error.substr(5).c_str() : error.c_str());
    return 1;
  }
  if (!model.HasDevice()) {
    std::fprintf(stderr, "jxwwiz: the device database has no such part\n");
    return 1;
  }
  // The pin claims are made when the I/O Pins page is shown.
  if (model.CurrentPage() != jx::jxw::kPageIoPins) model.ShowPage(jx::jxw::kPageIoPins);
  // A label the project as written would break on is reported at the line that gave it.
  if (const std::optional<jx::jxw::PinLabelFault> fault = model.CheckPinLabels()) {
    const auto line = pin_lines.find(fault->pin);
    if (line == pin_lines.end())
      std::fprintf(stderr, "%s: %s\n", choices_file.c_str(), fault->Text().c_str());
    else
      std::fprintf(stderr, "%s:%d: %s\n", choices_file.c_str(), line->second, fault->Text().c_str());
    return 1;
  }
  jx::jxw::WizardWriteRequest request;
  // The name as the user gave it: a '\' is a character of it unless it reads as a folder.
  request.c_file = jx::jxw::SourceFileOf(jx::NameAsGiven(target));
  request.includes = includes;
  request.template_dir = dirs.GetCompilerDir();
  // --overwrite replaces every file the project has, its project file too.
  request.replace_project = overwrite;
  request.keep_project_link = true;
  request.inputs = {choices_file};
  request.confirm_overwrite = [&](const std::string& file, const std::string&) {
    if (overwrite) return true;
    // The question names what would be written: for a link, the file it leads to.
    if (const std::optional<std::string> link = jx::ide::LinkStatement(file))
      std::fprintf(stderr, "jxwwiz: %s (--overwrite writes it)\n", link->c_str());
    else
      std::fprintf(stderr, "jxwwiz: %s exists (--overwrite replaces it)\n", file.c_str());
    return false;
  };
  auto out = jx::jxw::WriteWizardProject(model, request, &error);
  if (!out) {
    std::fprintf(stderr, "jxwwiz: %s\n", error.c_str());
    return 1;
  }
  if (!out->warning.empty()) std::fprintf(stderr, "jxwwiz: %s\n", out->warning.c_str());
  if (!out->kept_project.empty()) {
    if (const std::optional<std::string> link = jx::ide::LinkStatement(out->kept_project))
      std::fprintf(stderr, "jxwwiz: %s  It was kept (--overwrite writes it)\n", link->c_str());
    else
      std::fprintf(stderr, "jxwwiz: %s exists and was kept (--overwrite replaces it)\n", out->kept_project.c_str());
  }
  std::printf("%s\n%s\n", out->c_file.c_str(), out->h_file.c_str());
  if (!out->project_file.empty()) std::printf("%s\n", out->project_file.c_str());
  return problems ? 3 : 0;
}
