// The file compare: two text files compared line by line into a merged difference listing
// (the compare result file). For two list files, options blank out what shifts between builds
// (program addresses and opcodes, branch and call targets, file-register addresses, bank-select
// and literal-load instructions) so that only real code changes remain.
//
// Each normalised line gets the 32-bit line hash; lines are then told apart by their exact
// normalised text (the hash only finds the bucket), so two different lines never count as
// equal because their hashes collide.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/paths/jx_reading_file.h"

namespace jx::jxw {

// The result file's name and its first line.
inline constexpr const char* kCompareOutputName = "compare.$$$";
inline constexpr const char* kNotListFiles = "Files are not list file";
inline constexpr const char* kNotCompatibleListFile = "Error! One of the file is not a compatible list file.";

// Larger input files are refused with a message, not compared.
inline constexpr uint64_t kLargestComparedFile = bounds::kCompared.bytes;

// List kinds.
enum ListKind : uint8_t {
  kNotAList = 0,
  kOwnList = 2,    // the suite's own list files
  kMpasmList = 3,  // MPASM list files
  kOtherPicList = 4,
};

// The line hash: h := 256, then h := h + i * 256 * code of character i (1-based), wrapping.
uint32_t LineHash(const std::string& text);

class CFileCompare {
 public:
  // Error boxes go to SHOW_ERROR (the caller's UI service).
  explicit CFileCompare(std::function<void(const std::string&)> show_error);

  void SetFiles(const std::string& AFile1, const std::string& AFile2);
  void SetOutputFile(const std::string& AName);
  void SetIgnoreRamAddresses(bool on) { IgnoreRamAddresses = on; }
  void SetIgnoreRomAddresses(bool on) { IgnoreRomAddresses = on; }
  void SetIgnoreMovlb(bool on) { IgnoreMovlb = on; }
  void SetIgnoreMovlw(bool on) { IgnoreMovlw = on; }
  void SetIgnoreCase(bool on) { IgnoreCase = on; }

  // Runs the compare and writes the output file. False when it stopped on an error (a file
  // that cannot be read, is binary or too large, an output that cannot be written, or files
  // too different to compare), after the error box; the output file is then not written. The
  // incompatible-list-file case writes its one-line output and returns true.
  bool Compare();

  // Steps of Compare, public for tests.
  bool ReadFile(const std::string& AName, std::vector<std::string>& ALines);
  bool DetectListKind();
  std::string NormaliseLine(const std::string& ALine) const;
  void HashLines(std::vector<std::string>& ALines, std::vector<int32_t>& AIds);
  ListKind Kind() const { return ListKindValue; }
  void SetListKind(ListKind kind) { ListKindValue = kind; }

  // Bound on the difference engine's work (tests lower it).
  uint64_t MaxSteps;

 private:
  void WriteLine(const std::string& AText);
  void WriteUnchanged(int32_t AFrom, int32_t ATo);
  bool CreateOutput();

  std::function<void(const std::string&)> show_error_;
  std::string Output;  // the output text while it is made; written whole at the end
  std::vector<std::string> Lines1, Lines2;
  std::vector<int32_t> Hashes1, Hashes2;  // exact line ids (see the header comment)
  std::string FileName1, FileName2, OutputName;
  bool IgnoreRamAddresses = false;
  bool IgnoreRomAddresses = false;
  bool IgnoreMovlb = false;
  bool IgnoreMovlw = false;
  bool IgnoreCase = false;
  ListKind ListKindValue = kNotAList;
  // Normalised text -> id, shared by both files so equal lines get equal ids.
  struct Interned;
  std::shared_ptr<Interned> interned_;
};

// `CompareListFiles`: one compare with these files and options. False as Compare.
bool CompareListFiles(const std::string& AFile1, const std::string& AFile2, const std::string& AOutFile,
                      bool AIgnoreRom, bool AIgnoreRam, bool AIgnoreMovlb, bool AIgnoreMovlw, bool AIgnoreCase,
                      const std::function<void(const std::string&)>& show_error, uint64_t max_steps = 0);

}  // namespace jx::jxw
