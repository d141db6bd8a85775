// The tools whose files the main window writes and shows: the COD dump behind the COD view,
// the scrambled copy of a source (File > Encrypt) and the source formatter (Edit > Format
// File). The shell asks for them through this interface; the program hands it the suite's
// tools, which stand on the floor above the shell.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace jx::ide {

struct CodDumpOutcome {
  bool written = false;  // the dump was made (also when PROBLEM names damage in the file)
  std::string problem;   // empty when the file read cleanly; else "<file>: <what is wrong>"
};

class SourceTools {
 public:
  virtual ~SourceTools() = default;
  // The COD view: the text file the dump of COD_FILE goes to.
  virtual std::string CodDumpTextName(const std::string& cod_file) const = 0;
  // Writes the dump of COD_FILE into TEXT_FILE, with the list file of the same base beside it.
  virtual CodDumpOutcome DumpCod(const std::string& cod_file, const std::string& text_file) = 0;
  // File > Encrypt: the scrambled copy's file for a page showing FILE, and the scrambled bytes
  // of a page's LINES.
  virtual std::string EncryptedFileName(const std::string& file) const = 0;
  virtual std::string Encrypt(const std::vector<std::string>& lines) = 0;
};

// The source formatter with the Format Source Code window's options: a page's lines in, the
// formatted lines out. It throws std::length_error for a text too large to format.
using SourceFormat = std::function<std::vector<std::string>(const std::vector<std::string>& lines)>;

}  // namespace jx::ide
