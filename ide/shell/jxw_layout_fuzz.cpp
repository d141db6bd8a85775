// Feeds arbitrary bytes as a settings file to the readers of the IDE's shortcuts, toolbars and
// dock layout, and as text to the dock-state decoder.
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "common/ini/jx_ini.h"
#include "common/paths/jx_paths.h"
#include "ide/shell/jxw_dock_layout.h"
#include "ide/shell/jxw_toolbars.h"

namespace {

// Key texts of one or two parts of letters and digits, as a toolkit's parser would take them.
std::optional<std::string> Parse(std::string_view text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  for (char c : text)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+') return std::nullopt;
  return std::string(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace jx::ide;
  static const std::string path = [] {
    char folder[] = "/tmp/jxw-layout-fuzz-XXXXXX";
    return std::string(mkdtemp(folder)) + "/jxw.ini";
  }();
  static const ToolbarModel built = [] {
    ToolbarModel m;
    m.Build(ActionTable::Get(), [](const ActionInfo& a) { return a.HasImage(); });
    return m;
  }();
  std::string text(reinterpret_cast<const char*>(data), size);
  HexToDockStream(text);
  if (!jx::WriteFileAtomic(path, text)) return 0;
  jx::IniFile ini(path);
  CommandSettings s = LoadCommandSettings(ini, ActionTable::Get(), Parse);
  // No key reaches two commands, whatever the file says.
  for (size_t i = 0; i < s.keys.size(); ++i)
    for (const std::string& k : s.keys[i])
      if (KeyHolder(s, k, static_cast<int>(i)) >= 0) __builtin_trap();
  ToolbarModel model = built;
  model.LoadVisibility(ini);
  for (const char* name : kToolbarNames) ReadToolbarPlace(ini, name);
  for (const char* section : {"OutputForm", "fjxwdebug", "RAM"}) LoadFormDockRecord(ini, section);
  for (const char* name : {"Left", "Bottom", "Right"}) LoadPanelRecord(ini, "Dock Sites", name);
  return 0;
}
