#include "ide/print/jxp_pdf_file.h"

#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "common/paths/jx_replace_question.h"

namespace jx::ide {

namespace {

constexpr const char* kTitle = "Print to PDF File";

// The folder of FILE (with its '/') and its name.
std::pair<std::string, std::string> Split(const std::string& file) {
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return {std::string(), file};
  return {file.substr(0, slash + 1), file.substr(slash + 1)};
}

}  // namespace

std::string PdfNameFor(const std::string& printed_file) {
  auto [folder, name] = Split(printed_file);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  if (name.empty()) name = "print";
  return folder + name + ".pdf";
}

std::optional<std::string> AskPdfFile(UiService& ui, const std::string& printed_file) {
  FileDialogRequest ask;
  ask.title = kTitle;
  ask.filter = "PDF files|*.pdf";
  std::tie(ask.folder, ask.file) = Split(PdfNameFor(printed_file));
  // The replace question is this routine's own.
  ask.confirm_replace = false;
  for (;;) {
    std::optional<std::string> file = ui.SaveFile(ask);
    if (!file || file->empty()) return std::nullopt;
    if (MayWritePdfFile(ui, *file)) return file;
    std::tie(ask.folder, ask.file) = Split(*file);
  }
}

bool MayWritePdfFile(UiService& ui, const std::string& file) {
  // The one question before a replace: a link (a dangling one too) is named with the file it
  // leads to, which is what the print would replace.
  const std::optional<std::string> question = ReplaceQuestion(file);
  return !question || ui.Ask({*question, kTitle, BoxStyle::kYesNo, BoxIcon::kQuestion}) == BoxAnswer::kYes;
}

}  // namespace jx::ide
