// The Eval window's logic: one expression evaluated on demand at the current source position,
// and the bytes the evaluation changed written back to the target when the user keeps the side
// effects.
#pragma once

#include <string>

#include "common/ini/jx_ini.h"

namespace jx::ide {

class DebugSession;

class EvalModel {
 public:
  std::string expression;     // the edit's text
  bool keep_side_effects = false;
  std::string result;         // the memo's text

  // Evaluates EXPRESSION (trimmed; nothing when empty). Errors go to the session's report.
  // True when the library answered.
  bool Evaluate(DebugSession& session);
  // The bytes written back by the last evaluation (tests read them).
  int WrittenBytes() const { return written_; }

  void LoadSettings(const IniFile& ini);
  bool SaveSettings(IniFile& ini) const;

 private:
  int written_ = 0;
};

}  // namespace jx::ide
