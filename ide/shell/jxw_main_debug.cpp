// The compile settings the debugger's readiness check changes.
#include "common/ini/jx_ini.h"
#include "ide/shell/jxw_main_controller.h"

namespace jx::ide {

void MainController::SetDebugFormat(int format) {
  formats_.options.debug = format;
  IniFile ini(services_.dirs.GetIniFileName());
  ini.WriteInteger("fileformats", "debug", format);
}

}  // namespace jx::ide
