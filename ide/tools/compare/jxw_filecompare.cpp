/*
 * Merges two text files into one difference listing, built in memory and written in one go at the
 * end. Compare drives the steps: it reads and trims both files, finds the list kind if an address
 * option is on, has HashLines turn lines into ids, and replays the edit script of CIntArrayDiff
 * over the lines. NormaliseLine shapes just the text used for matching; the listing shows the
 * trimmed lines as read. Both files must be hashed against the same table, since ids from
 * different tables cannot be compared.
 */
#include "ide/tools/compare/jxw_filecompare.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <utility>

#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"
#include "ide/tools/compare/jxw_fastfc.h"

namespace jx::jxw {

namespace {

namespace fs = std::filesystem;

// The unsigned cast keeps bytes from 0x80 up out of the test; as negative chars they would be
// trimmed like blanks.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string TrimLine(const std::string& s) {
  size_t begin = 0, end = s.size();
  while (begin < end && IsBlankOrControl(s[begin])) ++begin;
  while (end > begin && IsBlankOrControl(s[end - 1])) --end;
  return s.substr(begin, end - begin);
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

bool IsOperandChar(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f') || c == ',' || c == '.'; }

// Character at 1-based column K, or 0 when K lies outside S.
char At(const std::string& s, size_t k) { return k >= 1 && k <= s.size() ? s[k - 1] : '\0'; }

void DeleteAt(std::string& s, size_t k) {
  if (k >= 1 && k <= s.size()) s.erase(k - 1, 1);
}

// Removes the run of operand characters starting at column K.
void DeleteOperandRun(std::string& s, size_t k) {
  if (k < 1 || k > s.size()) return;
  size_t end = k - 1;
  while (end < s.size() && IsOperandChar(s[end])) ++end;
  s.erase(k - 1, end - (k - 1));
}

void BlankColumns(std::string& s, size_t from, size_t to) {
  for (size_t k = from; k <= to && k <= s.size(); ++k) s[k - 1] = ' ';
}

size_t FirstWordLength(const std::string& s) {
  size_t blank = s.find(' ');
  return blank == std::string::npos ? s.size() : blank;
}

// S begins with hexadecimal digits followed by a blank or its end (an empty S counts too).
bool IsAddressLine(const std::string& s) {
  if (s.empty()) return true;
  size_t k = 0;
  while (k < s.size() && IsHexDigit(s[k])) ++k;
  return k > 0 && (k == s.size() || s[k] == ' ');
}

// Removes the file-register address of an instruction whose mnemonic starts at column P - 2.
void DropRegisterOperand(std::string& s, size_t p) {
  // RETFIE has an F where a file-register mnemonic may have one, but no register operand, so it is
  // left alone.
  if (s.find("RETFIE") != std::string::npos || s.size() <= p + 2) return;
  if (At(s, p) != 'F' && At(s, p + 1) != 'F' && At(s, p + 2) != 'F') return;
  // With P = 3, "MOVWF 0x20" has its x in column 8; removing it and the digits after it leaves
  // "MOVWF 0".
  char x = At(s, p + 5);
  if (x == 'X' || x == 'x') DeleteAt(s, p + 5);
  DeleteOperandRun(s, p + 5);
  // Two F's mean a second address: "MOVFF 0x20,0x21" is "MOVFF 0x21" after the first pass, because
  // the run takes the comma and the next 0 as well. This pass leaves "MOVFF 0".
  if (At(s, p + 1) == 'F' && At(s, p + 2) == 'F') {
    DeleteAt(s, p + 5);
    DeleteOperandRun(s, p + 5);
  }
}

}  // namespace

uint32_t LineHash(const std::string& text) {
  // The weight i + 1 makes the order of characters count: "AB" gives 256 + 256 * 65 + 2 * 256 * 66
  // = 50688. An empty line gives 256.
  uint32_t h = 256;
  for (size_t i = 0; i < text.size(); ++i)
    h += static_cast<uint32_t>(i + 1) * 256u * static_cast<uint8_t>(text[i]);
  return h;
}

struct CFileCompare::Interned {
  struct Hasher {
    size_t operator()(const std::string& s) const { return LineHash(s); }
  };
  std::unordered_map<std::string, int32_t, Hasher> ids;
};

CFileCompare::CFileCompare(std::function<void(const std::string&)> show_error)
    : MaxSteps(CIntArrayDiff::kDefaultMaxSteps), show_error_(std::move(show_error)) {}

void CFileCompare::SetFiles(const std::string& AFile1, const std::string& AFile2) {
  FileName1 = AFile1;
  FileName2 = AFile2;
}

void CFileCompare::SetOutputFile(const std::string& AName) { OutputName = AName; }

bool CFileCompare::ReadFile(const std::string& AName, std::vector<std::string>& ALines) {
  std::string why;
  ReadingFile file;
  std::string data;
  if (!file.Open(AName, bounds::kCompared, &why) || !file.ReadAll(data, &why)) {
    if (file.Error() == EFBIG)
      show_error_(AName + ": the file is too large to compare (at most " + std::to_string(kLargestComparedFile) +
                  " bytes)");
    else
      show_error_(AName + ": Error reading the file: " + why);
    return false;
  }
  const std::optional<std::string> bytes = std::move(data);
  // A zero byte is the sign of a binary file; the check comes before the split so that no lines
  // are made from such data.
  if (bytes->find('\0') != std::string::npos) {
    show_error_(AName + ": the file is a binary file, not text; it cannot be compared line by line");
    return false;
  }
  ALines = SplitLines(*bytes);
  for (std::string& line : ALines) line = TrimLine(line);
  return true;
}

bool CFileCompare::CreateOutput() {
  Output.clear();
  std::error_code ec;
  fs::path folder = fs::path(OutputName).parent_path();
  // Checks the target before the costly compare, and creates nothing on disk. A name without a
  // folder part passes the folder test.
  if (OutputName.empty() || fs::is_directory(OutputName, ec) || (!folder.empty() && !fs::is_directory(folder, ec))) {
    show_error_(OutputName + ": Error creating the file");
    return false;
  }
  return true;
}

void CFileCompare::WriteLine(const std::string& AText) {
  Output += AText;
  Output += "\r\n";
}

bool CFileCompare::DetectListKind() {
  ListKindValue = kNotAList;
  if (!Lines1.empty() && !Lines2.empty()) {
    const std::string& a = Lines1.front();
    const std::string& b = Lines2.front();
    auto both = [&](const char* word) {
      return a.find(word) != std::string::npos && b.find(word) != std::string::npos;
    };
    if (a.size() >= 5 && b.size() >= 5) {
      // The order decides when a first line holds several of the words: one with both MPASM and
      // PIC counts as MPASM. Both files must carry the same word.
      if (both("TAV")) ListKindValue = kOwnList;
      else if (both("MPASM")) ListKindValue = kMpasmList;
      else if (both("PIC")) ListKindValue = kOtherPicList;
    }
  }
  if (ListKindValue == kNotAList) WriteLine(kNotListFiles);
  return ListKindValue != kNotAList;
}

std::string CFileCompare::NormaliseLine(const std::string& ALine) const {
  std::string s = IgnoreCase ? ToUpperAscii(ALine) : ALine;
  auto strip = [&](size_t p) {
    // Column P becomes column 1, so the mnemonic now leads the line.
    s.erase(0, std::min(s.size(), p - 1));
    static constexpr const char* kBranches[] = {"GOTO", "CALL", "BC ", "BZ", "BN", "BOV", "RCALL", "BRA"};
    for (const char* branch : kBranches) {
      if (s.rfind(branch, 0) == 0) {
        // Jump targets move with the code, so just four characters stay: "GOTO 0x12" becomes
        // "GOTO". The blank in "BC " keeps BCF, which is no branch, out of this.
        s.resize(std::min<size_t>(s.size(), 4));
        return;
      }
    }
    if (IgnoreRamAddresses) DropRegisterOperand(s, 3);
  };
  // Cutting the line front also handles register operands, inside strip. The second branch
  // therefore serves the case where ROM addresses count, and it needs the columns left in place.
  if (IgnoreRomAddresses && s.size() >= 5) {
    // The mnemonic column follows from the width of the address: a first word of 5 characters
    // gives 5 + 3 = 8, which matches the 10 - 2 used below.
    if (ListKindValue == kOwnList && (At(s, 5) == ':' || At(s, 6) == ':')) strip(FirstWordLength(s) + 3);
    else if (ListKindValue == kMpasmList && IsAddressLine(s)) strip(FirstWordLength(s) + 23);
    else if (ListKindValue == kOtherPicList && IsAddressLine(s)) strip(21);
  } else if (IgnoreRamAddresses && s.size() > 16) {
    if (ListKindValue == kOwnList) {
      DropRegisterOperand(s, 10);
    } else if (ListKindValue == kMpasmList && IsAddressLine(s)) {
      // Blanked, not erased, so that the mnemonic stays in column 27 for the call with 29.
      BlankColumns(s, 6, 9);
      BlankColumns(s, 21, 25);
      DropRegisterOperand(s, 29);
    } else if (ListKindValue == kOtherPicList && IsAddressLine(s)) {
      BlankColumns(s, 1, 4);
      BlankColumns(s, 15, 18);
      DropRegisterOperand(s, 23);
    }
  }
  return s;
}

void CFileCompare::HashLines(std::vector<std::string>& ALines, std::vector<int32_t>& AIds) {
  if (!interned_) interned_ = std::make_shared<Interned>();
  AIds.clear();
  std::vector<std::string> kept;
  kept.reserve(ALines.size());
  for (std::string& line : ALines) {
    std::string t = NormaliseLine(line);
    // Skipped lines leave ALines too, so that line i and id i keep belonging together; they do not
    // appear in the listing.
    if ((IgnoreMovlb && t.find("MOVLB") != std::string::npos) || (IgnoreMovlw && t.find("MOVLW") != std::string::npos))
      continue;
    // A new text gets the table size before the insert as its id, a known one keeps its old id:
    // "A", "B", "A" give 0, 1, 0.
    auto [it, added] = interned_->ids.try_emplace(std::move(t), static_cast<int32_t>(interned_->ids.size()));
    AIds.push_back(it->second);
    kept.push_back(std::move(line));
  }
  ALines = std::move(kept);
}

// Both ends are 1-based and included; AFrom beyond ATo writes nothing. Where the files differ in
// ignored details, the text of file 1 is shown.
void CFileCompare::WriteUnchanged(int32_t AFrom, int32_t ATo) {
  for (int32_t i = AFrom; i <= ATo; ++i) WriteLine("  " + Lines1[static_cast<size_t>(i - 1)]);
}

bool CFileCompare::Compare() {
  if (!ReadFile(FileName1, Lines1) || !ReadFile(FileName2, Lines2) || !CreateOutput()) return false;
  auto write_output = [this] {
    std::string error;
    if (WriteFileAtomic(OutputName, Output, &error)) return true;
    show_error_(OutputName + ": Error creating the file (" + error + ")");
    return false;
  };
  if (IgnoreRamAddresses || IgnoreRomAddresses) {
    if (!DetectListKind()) {
      show_error_(kNotCompatibleListFile);
      return write_output();
    }
  }
  // Starts a fresh table, because ids made under other options or for other files would mix with
  // the new ones.
  interned_.reset();
  HashLines(Lines1, Hashes1);
  HashLines(Lines2, Hashes2);
  WriteLine("Comparing " + FileName1 + " and " + FileName2);
  try {
    CIntArrayDiff diff(Hashes1, Hashes2, MaxSteps);
    int32_t cursor = 0;
    for (const EditEntry& op : diff.GetEditScript().Items) {
      if (op.Kind == kEditDelete) {
        WriteUnchanged(cursor + 1, op.Index - 1);
        cursor = op.Index;
        WriteLine("D <! " + Lines1[static_cast<size_t>(op.Index - 1)]);
      } else {
        WriteUnchanged(cursor + 1, op.After);
        cursor = std::max(cursor, op.After);
        WriteLine("I !> " + Lines2[static_cast<size_t>(op.Index - 1)]);
      }
    }
    WriteUnchanged(cursor + 1, static_cast<int32_t>(Lines1.size()));
  } catch (const CompareTooLong& e) {
    // The listing so far exists only in Output, so stopping here leaves the output file untouched.
    show_error_(FileName1 + " and " + FileName2 + ": " + e.what());
    return false;
  }
  return write_output();
}

bool CompareListFiles(const std::string& AFile1, const std::string& AFile2, const std::string& AOutFile,
                      bool AIgnoreRom, bool AIgnoreRam, bool AIgnoreMovlb, bool AIgnoreMovlw, bool AIgnoreCase,
                      const std::function<void(const std::string&)>& show_error, uint64_t max_steps) {
  CFileCompare compare(show_error);
  compare.SetFiles(AFile1, AFile2);
  compare.SetOutputFile(AOutFile);
  compare.SetIgnoreRomAddresses(AIgnoreRom);
  compare.SetIgnoreRamAddresses(AIgnoreRam);
  compare.SetIgnoreMovlb(AIgnoreMovlb);
  compare.SetIgnoreMovlw(AIgnoreMovlw);
  compare.SetIgnoreCase(AIgnoreCase);
  // Zero keeps the default budget.
  if (max_steps) compare.MaxSteps = max_steps;
  return compare.Compare();
}

}  // namespace jx::jxw
