// The compile settings the debugger's readiness check changes.
#include <string>

#include "common/ini/jx_ini.h"
#include "ide/shell/jxw_main_controller.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::ide {

void MainController::SetDebugFileFormat(int format) {
  formats_.options.debug = format;
  const std::string file = services_.dirs.GetIniFileName();
  IniFile ini(file);
  // The stored format holds from now on: "forcecoff" would bring COFF back at the next start.
  // Both keys go into the file in one write of it.
  ini.BeginUpdate();
  ini.WriteBool("fileformats", "forcecoff", false);
  ini.WriteInteger("fileformats", "debug", format);
  std::string error;
  if (!ini.EndUpdate(&error)) ShowSaveError(services_.ui, "File Formats", "The file formats", "the settings file " + file, error);
}

}  // namespace jx::ide
