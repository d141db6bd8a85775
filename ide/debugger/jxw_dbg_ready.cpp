/*
 * Decides from the compiler's symbol file whether a debug session may start, and offers a
 * recompile when it may not. The file is scanned for the settings block, the ICD provisions and
 * the debug files listed; up to two questions follow, one on the debug file and one on the
 * provisions. Each Yes only marks a recompile, so two of them still cost one compile, and a No
 * ends the check at once.
 */
#include "ide/debugger/jxw_dbg_ready.h"

#include <cerrno>
#include <string>

#include "common/hex/jx_hex_file.h"
#include "common/paths/jx_paths.h"
#include "common/paths/jx_reading_file.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::ide {

bool CheckDebugReady(const std::string& project_base, UiService& ui, const DebugReadyHooks& hooks) {
  const std::string symbol_file = project_base + ".sym";
  std::string why;
  ReadingFile in;
  std::string text;
  if (!in.Open(symbol_file, bounds::kCompilerReport, &why) || !in.ReadAll(text, &why)) {
    // ENOENT also covers a link that points to nothing; other failures are shown with their
    // reason.
    ShowError(ui, in.Error() == ENOENT ? std::string("Project must be compiled first.")
                                       : "The symbol file " + symbol_file + " cannot be read: " + why);
    return false;
  }
  bool settings = false, provisions = false, ecod = false, coff = false;
  for (const std::string& line : SplitLines(text)) {
    // rfind with position 0 matches only at the start of the line, so the leading spaces in the
    // patterns below count.
    if (line.rfind("Compiler Settings:", 0) == 0) settings = true;
    if (line.rfind("    ICD Provisions: Yes", 0) == 0) provisions = true;
    if (line.rfind("    Debug/eCOD:", 0) == 0) ecod = true;
    if (line.rfind("    Debug/COFF:", 0) == 0) coff = true;
  }
  // Without a settings block there is nothing to judge by, so the project passes without a
  // question.
  if (!settings) return true;
  constexpr int kExpandedCod = 3, kCoff = 4;
  const int wanted = hooks.debug_file_format ? hooks.debug_file_format() : kCoff;
  bool recompile = false;
  // A choice of 2 asks this even when a COFF file is listed, since neither 3 nor 4 was chosen.
  if (!(ecod || coff) || (wanted != kExpandedCod && wanted != kCoff)) {
    if (JxwMessageBox(ui,
                      "The debugger only supports the Expanded COD format or COFF. To automatically set the COFF "
                      "format and recompile click YES, otherwise you have to select it from Options/File Formats.",
                      "Jxw", kMbYes | kMbNo) != kMrYes)
      return false;
    if (hooks.set_coff) hooks.set_coff();
    recompile = true;
  } else if (wanted == kCoff ? !coff : !ecod) {
    // The last compile wrote the other debug file (a compile on the command line, say): the one
    // the debugger loads is missing or stale.
    const std::string written = coff ? "COFF" : "Expanded COD";
    // Exactly one of the two files is listed here, and it is not the wanted one: with 4 chosen and
    // only eCOD listed, COFF is the one to build. The user's format choice is left unchanged.
    const std::string read = wanted == kCoff ? "COFF" : "Expanded COD";
    if (JxwMessageBox(ui,
                      "The project was compiled with the " + written + " debug file, but the debugger reads the " +
                          read + " file set in Options/File Formats. To recompile with the " + read +
                          " format click YES, otherwise you have to select the " + written +
                          " format in Options/File Formats.",
                      "Jxw", kMbYes | kMbNo) != kMrYes)
      return false;
    recompile = true;
  }
  if (!provisions) {
    if (JxwMessageBox(ui,
                      "Your code does not have ICD mode enable. To recompile with this mode click YES, otherwise you "
                      "have to add \"#device icd=true\" to your code.",
                      "Jxw", kMbYes | kMbNo) != kMrYes)
      return false;
    recompile = true;
  }
  if (!recompile) return true;
  // Every recompile asked for here is for the debugger: one for the debug file keeps the
  // provisions the last one had only because they were asked for then.
  if (hooks.force_debugger_build) hooks.force_debugger_build(true);
  // The compile's result is the answer; the symbol file is not read again, and a missing compile
  // hook counts as failure.
  const bool ok = hooks.compile && hooks.compile();
  // Switched off after a failed compile too, so that later ordinary compiles are not forced.
  if (hooks.force_debugger_build) hooks.force_debugger_build(false);
  return ok;
}

bool CompiledHexIsWordForm(const std::string& project_base) {
  return !hex::WordFormHexListedIn(project_base + ".sym").empty();
}

}  // namespace jx::ide
