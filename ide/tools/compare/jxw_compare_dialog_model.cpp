/*
 * Turns two file names and a set of Ignore flags into one call of the list-file compare. A
 * non-empty name picks the file type, and the type in turn resets the ROM, RAM and MOVLB flags, so
 * the name set last decides them. Compare uses whatever flags are current and leaves the result's
 * path in OutputName.
 */
#include "ide/tools/compare/jxw_compare_dialog_model.h"

#include <filesystem>

#include "ide/tools/compare/jxw_filecompare.h"

namespace jx::jxw {

namespace {

namespace fs = std::filesystem;

CompareDialogModel::FileType TypeForName(const std::string& name) {
  size_t slash = name.find_last_of("/\\");
  // Starting after the last separator keeps a folder's dot out: /w.d/prog.LST gives LST, while
  // prog.v1.lst gives v1.lst and so no listing.
  size_t dot = name.find('.', slash == std::string::npos ? 0 : slash + 1);
  std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  return extension == "lst" || extension == "LST" ? CompareDialogModel::kListing : CompareDialogModel::kSourceOrText;
}

bool IsFile(const std::string& name) {
  std::error_code ec;
  // With the error_code overload a failed lookup counts as false instead of throwing.
  return !name.empty() && fs::is_regular_file(name, ec);
}

}  // namespace

void CompareDialogModel::SetFile1(const std::string& name) {
  file1 = name;
  if (!name.empty()) SetFileType(TypeForName(name));
}

void CompareDialogModel::SetFile2(const std::string& name) {
  file2 = name;
  if (!name.empty()) SetFileType(TypeForName(name));
}

void CompareDialogModel::SetFileType(FileType type) {
  file_type = type;
  const bool listing = type == kListing;
  ignore_visible = listing;
  rom = ram = movlb = listing;
}

int CompareDialogModel::Compare(const std::function<void(const std::string&)>& show_error) {
  if (!IsFile(file1) || !IsFile(file2)) {
    show_error("File not found");
    return kCompareCancelled;
  }
  // A bare file name has no parent path, so the result then goes to the current directory.
  fs::path folder = fs::path(file1).parent_path();
  OutputName = (folder.empty() ? fs::path(kCompareOutputName) : folder / kCompareOutputName).string();
  bool ok = CompareListFiles(file1, file2, OutputName, rom, ram, movlb, movlw, ignore_case, show_error);
  return ok ? kCompareRan : kCompareCancelled;
}

}  // namespace jx::jxw
