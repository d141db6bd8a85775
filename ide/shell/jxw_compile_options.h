// The compile options kept in the settings file's "fileformats" section: which debug, hex and
// list files the compiler writes, the error-file style, the extra files kept, and how long the
// compile status window stays up.
#pragma once

#include <cstdint>
#include <string>

#include "common/ini/jx_ini.h"

namespace jx::ide {

struct CompileOptions {
  int debug = 4;          // None, Standard .COD, ATD .MAP, Expanded .COD, COFF
  int error = 1;          // Original, Standard, Multi-Lines
  int object = 0;         // 8 Bit HEX, 16 Bit HEX, Binary
  int list = 0;           // TAV, Microchip, Old Microchip, Symbolic
  bool scratch = false;
  bool statistics = true;
  bool call_tree = true;
  bool all_errors = false;
  bool all_warnings = false;
  int stay_up_clean = 3;  // "No Errors:" index: No, 1, 2, 3, 4, 5, 10, 15 seconds, Hold Up
  int stay_up_error = 0;  // "On Error:" index: No, As above

  uint16_t DebugFormat() const { return static_cast<uint8_t>(debug); }
  uint16_t ObjectFormat() const { return static_cast<uint8_t>(object); }
  uint16_t ListFormat() const { return static_cast<uint8_t>(list); }
  // Styles 0 and 1 as they are; "Multi-Lines" as 0x8000 for all errors plus 0x4000 for warnings.
  uint16_t ErrorFormat() const;
  uint16_t HoldFlags() const;
  // Option bits 0x01, 0x02 and 0x08 of the kept files.
  uint16_t KeepFileBits() const;
};

// Reads the section as the File Formats dialog does (defaults for a fresh settings file:
// COFF, Standard, 8 bit HEX, TAV list, call tree and statistics kept, 3 seconds after a
// clean compile).
CompileOptions LoadCompileOptions(const IniFile& ini);

// The File Formats dialog's store: the options as the settings file holds them, and whether
// "forcecoff" was on when they were read (then the first save turns it off, so a debug format
// chosen afterwards survives a restart).
class FileFormats {
 public:
  void Load(const IniFile& ini);
  // Writes every key but "stayup" (which is only read); false when the file could not be written.
  bool Save(IniFile& ini, std::string* error = nullptr);

  CompileOptions options;

  // A click on "Error File", "Show All errors" or "Show Warnings": with "Multi-Lines" both
  // boxes are enabled (and both checked when neither was); with another style both are cleared
  // and disabled. Returns whether the boxes are enabled.
  bool ErrorOptionChange();

 private:
  bool forced_coff_ = true;
};

}  // namespace jx::ide
