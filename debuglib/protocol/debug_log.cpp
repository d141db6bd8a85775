#include "debuglib/protocol/debug_log.h"

#include <cerrno>
#include <cstring>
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
  FinishLog();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    throw std::runtime_error("Cannot create the log file " + path + ": " + std::strerror(errno));
  }
  file_ = file;
  path_ = path;
  write_error_.clear();
  start_ms_ = clock_.NowMs();
  Write("******TAVICD.DLL communication log file******\r\n");
  Write("Log created: " + date_time_text_() + "\r\n\r\n\r\n");
  if (!write_error_.empty()) {
    const std::string error = write_error_;
    write_error_.clear();
    throw std::runtime_error(error);
  }
}

void TDebugLog::FinishLog() {
  if (file_) {
    Write("\r\n\r\nLog finished: " + date_time_text_() + "\r\n");
    Write("***************End of log********************\r\n");
  }
  if (file_ && std::fclose(file_) != 0 && write_error_.empty()) {
    write_error_ = "Cannot write the log file " + path_ + ": " + std::strerror(errno);
  }
  file_ = nullptr;
  if (!write_error_.empty()) {
    const std::string error = write_error_;
    write_error_.clear();
    throw std::runtime_error(error);
  }
}

std::string TDebugLog::TimeStamp() const {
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
  if (!file_) return;
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() || std::fflush(file_) != 0) {
    // A full disk must not end a programming run half way: the log switches off and the
    // failure is reported when the log is finished.
    write_error_ = "Cannot write the log file " + path_ + ": " + std::strerror(errno);
    std::fclose(file_);
    file_ = nullptr;
  }
}

void TDebugLog::LogError(const std::string& text) {
  if (!file_ || text.empty()) return;
  Write(TimeStamp() + text + "\r\n");
}

void TDebugLog::LogHost(const Bytes& bytes) {
  if (!file_ || bytes.empty()) return;
  Write(TimeStamp() + "Device: PC\t" + DecodeHostBytes(bytes));
}

void TDebugLog::LogUnit(const Bytes& bytes) {
  if (!file_ || bytes.empty()) return;
  Write(TimeStamp() + "Device: ICD\t" + DecodeUnitBytes(bytes));
}

}  // namespace jx::dbg
