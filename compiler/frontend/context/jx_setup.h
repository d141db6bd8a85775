// Compile set-up: puts the whole front end into a known state before the first token of a
// compile is read (main source opened, scratch listing and error file created, predefined and
// command-line macros defined, every per-compile table reset), and CloseSources at the end.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "compiler/frontend/context/jx_context.h"

namespace jx::fe {

struct SetupRequest {
  std::string base;       // source path without its extension
  std::string extension;  // of the source, as written
  std::string defines;    // TAB-separated NAME=value items
  std::string extra_device_text;  // " ICD=1" or empty
  uint16_t error_style = 0;
  // The extensions of the outputs this compile writes beside its source (lower case, without
  // the dot): the temporary files killed compiles left of those, and only of those, go first.
  std::vector<std::string> output_extensions;
};

// Sets the program directory, the command-line include folders and the device database path.
// INSTALL_DIR is cut back to its last separator first.
void LocateDeviceDatabase(CompileContext& ctx, const std::string& install_dir,
                          const std::string& include_dirs, const std::string& second_include_dirs);

// Returns 169, 13 (main source not opened) or 114 (scratch listing not created).
uint8_t CompileSetup(CompileContext& ctx, const SetupRequest& request);

// Closes the scratch listing and every file still open.
void CloseSources(CompileContext& ctx);

void GetProgramDirectory(const CompileContext& ctx, std::string& s);
void GetTempFileName(const CompileContext& ctx, std::string& s);
bool IsZeroRamRequested(const CompileContext& ctx);

// The items of a Defines text: (name, value) for each item that has an '='.
std::vector<std::pair<std::string, std::string>> ParseDefinesText(const std::string& text);

// The include folders of a project file's "Directories" section ('' when none).
std::string ReadProjectIncludeDirs(const std::string& pjt_path);

}  // namespace jx::fe
