#include "ide/debugger/jxw_dbg_eval.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "ide/debugger/jxw_dbg_ram.h"
#include "ide/debugger/jxw_dbg_session.h"
#include "ide/debugger/jxw_dbg_text.h"

namespace jx::ide {

namespace {

// The session's RAM reader, remembering each byte as the target held it when first read, so the
// bytes an assignment changed can be told apart afterwards.
struct TrackingReader {
  DebugSession* session;
  std::map<uint16_t, uint8_t> original;

  static bool Read(void* object, uint16_t address, uint16_t count, uint8_t** data) {
    auto* self = static_cast<TrackingReader*>(object);
    if (!DebugSession::ReadTargetMemory(self->session, address, count, data)) return false;
    for (uint16_t i = 0; i < std::max<uint16_t>(count, 1); ++i)
      self->original.emplace(static_cast<uint16_t>(address + i), (*data)[i]);
    return true;
  }
};

}  // namespace

bool EvalModel::Evaluate(DebugSession& session) {
  written_ = 0;
  const std::string expr = TrimBlanks(expression);
  if (expr.empty()) return false;
  TWatchProxy* watch = session.GetWatchProxy();
  if (!watch) return false;
  TrackingReader reader{&session, {}};
  std::vector<char> out(65536, '\0');
  const uint16_t r = watch->Evaluate2(static_cast<uint16_t>(session.CurrentFile()), static_cast<uint16_t>(session.CurrentLine()),
                                      expr.c_str(), out.data(), 65535, 0, &TrackingReader::Read, &reader);
  if (r != TAVWATCH_OK) {
    session.ReportError("Error evaluating the expression: " + expr);
    return false;
  }
  result.assign(out.data(), strnlen(out.data(), out.size()));
  std::vector<std::pair<uint16_t, uint8_t>> changed;
  for (const auto& [address, before] : reader.original) {
    uint8_t* now = nullptr;
    if (DebugSession::ReadTargetMemory(&session, address, 1, &now) && *now != before) changed.emplace_back(address, *now);
  }
  // What the evaluation read from the target shows in the RAM table too (what it wrote once the
  // target holds it).
  if (changed.empty() || keep_side_effects) session.Ram().EndWatchReads();
  if (changed.empty()) return true;
  if (!keep_side_effects) {
    // The copy holds what the expression wrote, the target does not: read it again next time.
    session.InvalidateCache();
    return true;
  }
  DbgLibrary* dbg = session.GetDbgProxy();
  for (const auto& [address, value] : changed) {
    std::string err;
    bool ok = false;
    try {
      ok = dbg && dbg->WriteRAM(address, 1, &value, err);
    } catch (const RequestUnloadError&) {
      return true;
    }
    if (!ok) {
      session.ReportError(err);
      session.InvalidateCache();
      break;
    }
    ++written_;
  }
  return true;
}

void EvalModel::LoadSettings(const IniFile& ini) {
  expression = ini.ReadString("debugexpr", "expr", "");
  keep_side_effects = ini.ReadBool("debugexpr", "sideeffects", false);
}

bool EvalModel::SaveSettings(IniFile& ini) const {
  ini.BeginUpdate();
  ini.WriteString("debugexpr", "expr", expression);
  ini.WriteBool("debugexpr", "sideeffects", keep_side_effects);
  return ini.EndUpdate();
}

}  // namespace jx::ide
