// The "Compare Files" dialog's logic without a toolkit: the two file names, the file type with
// its Ignore options, and the Compare button.
#pragma once

#include <functional>
#include <string>

namespace jx::jxw {

// Dialog results, as the main window reads them.
inline constexpr int kCompareRan = 6;        // yes: OutputName holds the result
inline constexpr int kCompareCancelled = 2;  // cancel: nothing to open

class CompareDialogModel {
 public:
  enum FileType { kSourceOrText = 0, kListing = 1 };

  // `file1Change` / `file2Change`: a name whose extension (the text after the first '.' of
  // its last path component) is "lst" or "LST" selects Listing, any other Source or Text.
  void SetFile1(const std::string& name);
  void SetFile2(const std::string& name);
  // `filetypeboxClick`: Source or Text hides the Ignore group and unticks ROM addresses, RAM
  // addresses and MOVLB opcode; Listing shows it and ticks those three. MOVLW keeps its state.
  void SetFileType(FileType type);

  // `BitBtn1Click`: when both files exist, compares them into "compare.$$$" in file 1's folder
  // and returns kCompareRan; otherwise "File not found" and kCompareCancelled. A compare that
  // stopped on an error (after its message) also returns kCompareCancelled.
  int Compare(const std::function<void(const std::string&)>& show_error);

  std::string file1, file2;
  FileType file_type = kSourceOrText;
  bool ignore_visible = false;
  bool rom = false, ram = false, movlb = false, movlw = false;
  bool ignore_case = true;
  std::string OutputName;
};

}  // namespace jx::jxw
