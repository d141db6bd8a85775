// The communication log: every byte of the packet protocol that the library exchanges with
// the unit, decoded into lines, with the link level's error lines in between.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/clock/jx_clock.h"
#include "common/paths/jx_live_file.h"
#include "debuglib/api/jx_dbg_log_names.h"
#include "debuglib/protocol/icd_bytes.h"

namespace jx::dbg {

class TDebugLog {
 public:
  // CLOCK gives the entries' time stamps; DATE_TIME_TEXT the date and time of the header and
  // footer lines (by default the local date and time).
  explicit TDebugLog(jx::Clock& clock, std::function<std::string()> date_time_text = {});
  ~TDebugLog();
  TDebugLog(const TDebugLog&) = delete;
  TDebugLog& operator=(const TDebugLog&) = delete;

  // Finishes an open log, then rewrites PATH with the header. Throws std::runtime_error when
  // the file cannot be created. The log is written as the link goes (jx_live_file.h): what
  // stands at PATH is taken as a save takes it (another user's link and a FIFO nobody reads
  // are refused at once).
  void StartLog(const std::string& path);
  // Writes the footer and closes the file when active; inactive afterwards in any case.
  // Throws std::runtime_error when writing failed at any point of this log (the entries are
  // not lost to the operation that was running: a failed write only switches the log off).
  void FinishLog();
  bool Active() const { return file_.IsOpen(); }

  void LogError(const std::string& text);
  void LogHost(const Bytes& bytes);
  void LogUnit(const Bytes& bytes);

  // The local date and time, "YYYY-MM-DD HH:MM:SS".
  static std::string LocalDateTimeText();

 private:
  std::string TimeStamp() const;
  void Write(const std::string& text);

  jx::Clock& clock_;
  std::function<std::string()> date_time_text_;
  jx::LiveFile file_;
  int64_t start_ms_ = 0;
};

}  // namespace jx::dbg
