// A stand-in compiler library for the driver's tests. Its "source" is a script:
//   progress <kind> <code> <text...>   sends a progress report
//   error <line> <col> <text...>       records the first error (file = the source)
//   processor <id>                     the processor id to hand back
//   reenter                            calls COMPILE from inside the progress callback path
// The .err file gets one line per error, or "No Errors".
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "common/compdriver/jx_compile_api.h"

namespace {
uint16_t lines_read = 0;
}

extern "C" JX_COMPILE_EXPORT void GET_VERSION32(char* buffer) { std::strcpy(buffer, "9.876"); }

extern "C" JX_COMPILE_EXPORT uint16_t GET_LINES(void) { return lines_read; }

extern "C" JX_COMPILE_EXPORT void COMPILE(const char* source_file, const char* install_dir, const char* include_dirs,
                                          const char* second_include_dirs, const char* defines, uint16_t debug_format,
                                          uint16_t hex_format, uint16_t list_format, uint16_t error_style,
                                          uint16_t opt_level, uint16_t option_bits, const char* hex_ext,
                                          const char* list_ext, char* error_text, char* error_file,
                                          uint16_t* error_line, uint16_t* error_start_column,
                                          uint16_t* error_end_column, uint16_t* processor_id,
                                          TCompileProgressCallback progress, uint16_t* status) {
  std::string source = source_file;
  std::string base = source.substr(0, source.rfind('.'));
  std::ifstream in(source);
  std::ofstream err(base + ".err", std::ios::binary);
  // Echo what the host passed, so a test can check the arguments.
  std::ofstream args(base + ".args", std::ios::binary);
  args << source_file << "|" << install_dir << "|" << include_dirs << "|" << second_include_dirs << "|" << defines
       << "|" << debug_format << "|" << hex_format << "|" << list_format << "|" << error_style << "|" << opt_level
       << "|" << option_bits << "|" << hex_ext << "|" << list_ext << "|" << *error_end_column << "\n";
  *status = JX_STATUS_NO_ERROR;
  *processor_id = 0;
  error_text[0] = 0;
  error_file[0] = 0;
  bool failed = false;
  if (!in) {
    err << "*** Error 18 \"" << source << "\" Line 0(0,0): File can not be opened\r\n";
    std::snprintf(error_text, JX_COMPILE_TEXT_CAPACITY, "File can not be opened");
    std::snprintf(error_file, JX_COMPILE_TEXT_CAPACITY, "%s", source.c_str());
    *status = 13;
    return;
  }
  std::string line;
  while (std::getline(in, line)) {
    ++lines_read;
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "progress") {
      int kind = 0, code = 0;
      words >> kind >> code;
      std::string text;
      std::getline(words, text);
      if (!text.empty() && text[0] == ' ') text.erase(0, 1);
      progress(static_cast<uint8_t>(kind), text == "null" ? nullptr : text.c_str(), code);
    } else if (verb == "error" && !failed) {
      int l = 0, c = 0;
      words >> l >> c;
      std::string text;
      std::getline(words, text);
      if (!text.empty() && text[0] == ' ') text.erase(0, 1);
      err << "*** Error \"" << source << "\" Line " << l << "(" << c << "," << c + 1 << "): " << text << "\r\n";
      std::snprintf(error_text, JX_COMPILE_TEXT_CAPACITY, "%s", text.c_str());
      std::snprintf(error_file, JX_COMPILE_TEXT_CAPACITY, "%s", source.c_str());
      *error_line = static_cast<uint16_t>(l);
      *error_start_column = static_cast<uint16_t>(c);
      *error_end_column = static_cast<uint16_t>(c + 1);
      *status = 35;
      failed = true;
    } else if (verb == "processor") {
      int id = 0;
      words >> std::hex >> id;
      *processor_id = static_cast<uint16_t>(id);
    }
  }
  if (!failed) {
    err << "No Errors\r\n";
    std::snprintf(error_text, JX_COMPILE_TEXT_CAPACITY, "No errors.");
  }
}
