/*
 * Writes a time-stamped text log of the traffic with the unit. StartLog opens the file and sets
 * the zero point of the stamps, the Log methods decode and append entries, and FinishLog adds the
 * footer and closes. An open file is what makes the log active, so entries outside a start and
 * finish are dropped. A write failure between those two is held back until FinishLog throws it.
 */
#include "debuglib/protocol/debug_log.h"

#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <utility>

#include "debuglib/protocol/log_decoder.h"

namespace jx::dbg {

TDebugLog::TDebugLog(jx::Clock& clock, std::function<std::string()> date_time_text)
    : clock_(clock), date_time_text_(std::move(date_time_text)) {
  if (!date_time_text_) date_time_text_ = &TDebugLog::LocalDateTimeText;
}

TDebugLog::~TDebugLog() {
  try {
    // FinishLog can throw, and an exception leaving a destructor would end the program.
    FinishLog();
  } catch (...) {
    // Nobody is left to hear about a failed footer.
  }
}

std::string TDebugLog::LocalDateTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  char text[64];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

void TDebugLog::StartLog(const std::string& path) {
  // Comes first so that the footer of a log still open goes to its own file, before the new start
  // replaces it.
  FinishLog();
  start_ms_ = clock_.NowMs();
  std::string reason;
  if (!file_.Start(path, "******TAVICD.DLL communication log file******\r\nLog created: " + date_time_text_() +
                             "\r\n\r\n\r\n",
                   &reason))
    throw std::runtime_error("Cannot create the log file " + path + ": " + reason);
}

void TDebugLog::FinishLog() {
  // A log switched off by a failed write is no longer open and gets no footer, but Close still
  // runs below to fetch the failure.
  if (file_.IsOpen()) {
    Write("\r\n\r\nLog finished: " + date_time_text_() + "\r\n");
    Write("***************End of log********************\r\n");
  }
  std::string reason;
  if (!file_.Close(&reason)) throw std::runtime_error("Cannot write the log file " + file_.Path() + ": " + reason);
}

std::string TDebugLog::TimeStamp() const {
  // 62500 ms after the start gives 01:02:500. Hours are not shown, so 61 minutes reads as 01
  // again.
  const int64_t elapsed = clock_.NowMs() - start_ms_;
  const int64_t ms = elapsed % 1000;
  const int64_t seconds = (elapsed / 1000) % 60;
  const int64_t minutes = (elapsed / 60000) % 60;
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%03d:\t", static_cast<int>(minutes),
                static_cast<int>(seconds), static_cast<int>(ms));
  return text;
}

void TDebugLog::Write(const std::string& text) {
  // A full disk must not end a programming run half way: a failed write switches the log off and
  // the failure is reported when the log is finished.
  file_.Append(text);
}

void TDebugLog::LogError(const std::string& text) {
  if (!file_.IsOpen() || text.empty()) return;
  Write(TimeStamp() + text + "\r\n");
}

void TDebugLog::LogHost(const Bytes& bytes) {
  if (!file_.IsOpen() || bytes.empty()) return;
  // No line end is added here, unlike in LogError: the decoded text brings its own.
  Write(TimeStamp() + "Device: PC\t" + DecodeHostBytes(bytes));
}

void TDebugLog::LogUnit(const Bytes& bytes) {
  if (!file_.IsOpen() || bytes.empty()) return;
  Write(TimeStamp() + "Device: ICD\t" + DecodeUnitBytes(bytes));
}

}  // namespace jx::dbg
