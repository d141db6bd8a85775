/*
 * Keeps the define rows and turns them into settings keys, define-file lines and compile text. The
 * rows hold the text as it was entered; all three outputs skip rows without an identifier and
 * clean the others through MakeDefineIdentifier and OneLine as they write. Load and
 * ParseDefineFile replace every row, so earlier contents do not survive them.
 */
#include "ide/shell/jxw_global_defines.h"

#include <cctype>

#include "common/paths/jx_paths.h"

namespace jx::ide {

namespace {

std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\r' || c == '\n') c = ' ';
  return text;
}

}  // namespace

// "9 lives" becomes "_9lives". Only the first character is checked; other punctuation inside
// stays.
std::string MakeDefineIdentifier(std::string_view text) {
  std::string id;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') id.push_back(c);
  if (id.empty()) return "space";
  const unsigned char first = static_cast<unsigned char>(id[0]);
  if (!std::isalpha(first) && id[0] != '_') id.insert(id.begin(), '_');
  return id;
}

void GlobalDefines::Load(const IniFile& ini) {
  Clear();
  for (int i = 0; i < kDefineRows; ++i) {
    const std::string n = std::to_string(i + 1);
    std::string id = ini.ReadString("defines", "D" + n, "");
    // Stops at the first gap, so keys left over from a longer list are not read.
    if (id.empty()) break;
    rows[static_cast<size_t>(i)] = {id, ini.ReadString("defines", "V" + n, "")};
  }
}

bool GlobalDefines::Save(IniFile& ini, std::string* error) const {
  ini.BeginUpdate();
  int written = 0;
  for (const DefineRow& row : rows) {
    if (row.identifier.empty()) continue;
    const std::string n = std::to_string(++written);
    ini.WriteString("defines", "D" + n, MakeDefineIdentifier(row.identifier));
    ini.WriteString("defines", "V" + n, OneLine(row.value));
  }
  // The empty pair ends the list for Load: when three rows replace five, an empty D4 hides the old
  // D5. Nine rows need none, as Load stops there anyway.
  if (written < kDefineRows) {
    const std::string n = std::to_string(written + 1);
    ini.WriteString("defines", "D" + n, "");
    ini.WriteString("defines", "V" + n, "");
  }
  return ini.EndUpdate(error);
}

void GlobalDefines::Clear() {
  for (DefineRow& row : rows) row = {};
}

std::string GlobalDefines::DefineFileText() const {
  std::string text;
  for (const DefineRow& row : rows)
    if (!row.identifier.empty()) text += "#define " + MakeDefineIdentifier(row.identifier) + " " + OneLine(row.value) + "\n";
  return text;
}

int GlobalDefines::ParseDefineFile(std::string_view text) {
  size_t filled = 0;
  int dropped = 0;
  for (const std::string& line : SplitLines(text)) {
    if (line.rfind("#define ", 0) != 0) continue;
    // Lines past the ninth are counted, not stored, so the caller can tell how many were lost.
    if (filled == rows.size()) {
      ++dropped;
      continue;
    }
    const std::string rest = line.substr(8);
    const size_t blank = rest.find(' ');
    // Without a second blank the word is the value and the identifier stays empty.
    if (blank == std::string::npos) rows[filled++] = {"", rest};
    else rows[filled++] = {rest.substr(0, blank), rest.substr(blank + 1)};
  }
  for (size_t i = filled; i < rows.size(); ++i) rows[i] = {};
  return dropped;
}

// Rows A with value 1 and B without a value give "A=1", TAB, "B=", TAB.
std::string GlobalDefines::CompileText() const {
  if (!enabled) return {};
  std::string text;
  for (const DefineRow& row : rows)
    if (!row.identifier.empty()) text += MakeDefineIdentifier(row.identifier) + "=" + OneLine(row.value) + "\t";
  return text;
}

}  // namespace jx::ide
