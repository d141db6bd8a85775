// The compile settings the debugger's readiness check changes.
#include "common/ini/jx_ini.h"
#include "ide/shell/jxw_main_controller.h"
#include "ide/shell/jxw_message_box.h"

namespace jx::ide {

void MainController::SetDebugFileFormat(int format) {
  formats_.options.debug = format;
  IniFile ini(services_.dirs.GetIniFileName());
  std::string error;
  // The stored format holds from now on: "forcecoff" would bring COFF back at the next start.
  if (!ini.WriteBool("fileformats", "forcecoff", false, &error) ||
      !ini.WriteInteger("fileformats", "debug", format, &error))
    ShowError(services_.ui, "The file formats could not be saved: " + error);
}

}  // namespace jx::ide
