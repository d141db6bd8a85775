// The Global Defines: up to nine identifier and value pairs that every compile in the IDE gets
// as predefined macros while "Enabled" is checked. The rows are kept in the settings file's
// "defines" section ("D1".."D9", "V1".."V9"); "Enabled" is not kept (it is off at every start).
// Define files (".def") hold them as "#define IDENTIFIER VALUE" lines.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/ini/jx_ini.h"

namespace jx::ide {

inline constexpr int kDefineRows = 9;

struct DefineRow {
  std::string identifier;
  std::string value;
};

// An identifier as the compiler takes it: blanks removed, "space" when nothing is left, and a
// '_' in front when it does not start with a letter or '_'.
std::string MakeDefineIdentifier(std::string_view text);

class GlobalDefines {
 public:
  std::array<DefineRow, kDefineRows> rows;
  bool enabled = false;

  // The stored rows, up to the first empty identifier key.
  void Load(const IniFile& ini);
  // Stores the rows with an identifier, numbered from 1 without gaps, and one empty pair after
  // them when fewer than nine were written.
  bool Save(IniFile& ini, std::string* error = nullptr) const;
  void Clear();

  // The text of a define file: one line per row with an identifier.
  std::string DefineFileText() const;
  // Fills the rows from a define file's lines that start with "#define " (the rows after the
  // last one filled are emptied). Returns the number of such lines that did not fit.
  int ParseDefineFile(std::string_view text);

  // The defines handed to a compile: "IDENTIFIER=VALUE" and a TAB for every row with an
  // identifier; empty while not enabled. TABs and line ends inside a row become blanks, so one
  // row never reads as two.
  std::string CompileText() const;
};

}  // namespace jx::ide
