/*
 * Finds the first occurrence of a text in each line of files and folder trees. Search sends a root
 * to SearchDirectory or SearchFile; file contents, read from disk or taken from an override, end
 * in SearchBytes, which passes hits to the sink. SearchSession is itself such a sink: it runs a
 * FileSearcher on its own thread and queues events under a mutex until Take collects them.
 */
#include "ide/search/jxs_file_search.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <string>
#include <utility>

#include "common/paths/jx_reading_file.h"
#include "ide/shell/jxw_notebook.h"

namespace jx::ide {

namespace fs = std::filesystem;

namespace {

size_t LineEndFrom(std::string_view bytes, size_t from) {
  size_t end = bytes.find_first_of("\r\n", from);
  return end == std::string_view::npos ? bytes.size() : end;
}

}  // namespace

// Text, sink and overrides are held by reference or pointer, so they must outlive the searcher. An
// empty override map becomes null, which spares SearchFile a CanonicalName call per file.
FileSearcher::FileSearcher(const SearchText& text, FileSearchSink& sink, std::stop_token stop,
                           const TextOverrides* overrides)
    : text_(text),
      sink_(sink),
      stop_(std::move(stop)),
      overrides_(overrides && !overrides->empty() ? overrides : nullptr),
      line_end_in_text_(text.HoldsLineEnd()) {}

// Latches the stop request into the statistics, so a stop seen once holds for the rest of this
// searcher's life.
bool FileSearcher::Stopped() {
  if (stop_.stop_requested()) stats_.stopped = true;
  return stats_.stopped;
}

void FileSearcher::Search(const SearchRoot& root) {
  if (root.directory) SearchDirectory(root.path, root.recursive);
  else SearchFile(root.path);
}

bool FileSearcher::ReadFile(const std::string& file, std::string& buffer) {
  // As every file a user names: a named pipe put in place of a file cannot hold the search, and
  // a file past a searched file's bound is passed over.
  std::string why;
  try {
    ReadingFile in;
    if (!in.Open(file, bounds::kSearched, &why) || !in.ReadAll(buffer, &why)) {
      sink_.OnUnreadable(file, why);
      return false;
    }
  } catch (const std::bad_alloc&) {
    // Gives the partly filled buffer's memory back before reporting; the search then goes on with
    // the next file.
    buffer.clear();
    buffer.shrink_to_fit();
    sink_.OnUnreadable(file, "there is not enough memory to read it");
    return false;
  }
  return true;
}

void FileSearcher::SearchFile(const std::string& file) {
  if (Stopped()) return;
  if (overrides_) {
    auto it = overrides_->find(CanonicalName(file));
    if (it != overrides_->end()) {
      SearchBytes(it->second, file);
      return;
    }
  }
  if (!ReadFile(file, buffer_)) {
    ++stats_.unreadable;
    return;
  }
  SearchBytes(buffer_, file);
}

void FileSearcher::SearchDirectory(const std::string& folder, bool recursive) {
  if (Stopped()) return;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    ++stats_.unreadable;
    sink_.OnUnreadable(folder, ec.message());
    return;
  }
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec || Stopped()) break;
    const fs::path& path = it->path();
    // symlink_status looks at the entry itself, so a link to a folder is not taken for a directory
    // and a link cycle cannot cause endless recursion.
    fs::file_status own = it->symlink_status(ec);
    if (ec) {
      ++stats_.unreadable;
      sink_.OnUnreadable(path.string(), ec.message());
      ec.clear();
      continue;
    }
    if (fs::is_regular_file(own)) {
      SearchFile(path.string());
    } else if (fs::is_directory(own)) {
      if (recursive) SearchDirectory(path.string(), true);
    } else if (fs::is_symlink(own)) {
      // A link is searched when it leads to a file; links to folders are not followed.
      fs::file_status target = fs::status(path, ec);
      if (ec) {
        ++stats_.unreadable;
        sink_.OnUnreadable(path.string(), ec.message());
        ec.clear();
      } else if (fs::is_regular_file(target)) {
        SearchFile(path.string());
      }
    }
  }
  // A failed increment turns the iterator into the end iterator, so that error shows up only here,
  // after the loop. Hits from earlier entries stand.
  if (ec) {
    ++stats_.unreadable;
    sink_.OnUnreadable(folder, ec.message());
  }
}

void FileSearcher::SearchBytes(std::string_view bytes, const std::string& file) {
  ++stats_.files;
  stats_.bytes += static_cast<int64_t>(bytes.size());
  // A line never holds a line end, so such a text is in no line.
  if (text_.Empty() || line_end_in_text_) return;
  const size_t n = bytes.size();
  size_t pos = 0;
  size_t counted = 0;
  size_t line_start = 0;
  int line_no = 1;
  for (;;) {
    size_t match = text_.FindIn(bytes, pos);
    if (match == std::string_view::npos || Stopped()) return;
    for (size_t i = counted; i < match; ++i) {
      char c = bytes[i];
      if (c == '\n' || c == '\r') {
        if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ++i;
        ++line_no;
        line_start = i + 1;
      }
    }
    size_t end = LineEndFrom(bytes, match + text_.Size());
    FileHit hit;
    hit.file = file;
    hit.line = line_no;
    hit.column = static_cast<int>(match - line_start) + 1;
    size_t from = line_start, to = end;
    if (to - from > kLongestHitText) {
      // For a match 1000 bytes into a 2000-byte line, the kept part runs from byte 872 to 1384
      // with dots at both ends; the column stays 1001, counted in the whole line.
      from = match > line_start + kHitTextLead ? match - kHitTextLead : line_start;
      to = std::min(end, from + kLongestHitText);
    }
    hit.text = (from > line_start ? "..." : "") + std::string(bytes.substr(from, to - from)) + (to < end ? "..." : "");
    ++stats_.hits;
    sink_.OnHit(std::move(hit));
    // Only the first occurrence in a line counts: go on from the line's end.
    counted = match;
    pos = end;
    if (end >= n) return;
  }
}

// --- a search on its own thread ----------------------------------------------------------------

SearchSession::SearchSession(std::string text, bool match_case, std::vector<SearchRoot> roots, TextOverrides overrides)
    : text_(text, match_case), roots_(std::move(roots)), overrides_(std::move(overrides)) {}

// Run uses this object's members, so the thread has to end before they are destroyed.
SearchSession::~SearchSession() {
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

void SearchSession::Start() {
  thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

void SearchSession::Stop() {
  if (thread_.joinable()) thread_.request_stop();
}

void SearchSession::Wait() {
  if (thread_.joinable()) thread_.join();
}

void SearchSession::Run(std::stop_token stop) {
  FileSearcher searcher(text_, *this, stop, &overrides_);
  for (const SearchRoot& root : roots_) {
    if (stop.stop_requested()) break;
    searcher.Search(root);
  }
  {
    // The searcher is local to Run, so its statistics are copied out under the lock that Stats
    // takes.
    std::lock_guard lock(mutex_);
    stats_ = searcher.Stats();
    // Catches a request that came after the searcher's last own check.
    if (stop.stop_requested()) stats_.stopped = true;
  }
  // Set last, after the final event and the statistics. A reader should check Done before Take:
  // the other way round, events queued in between would be missed.
  done_.store(true);
}

// Swapping leaves the queue empty, so an event is handed out once, and holds the lock only briefly
// while the search thread may be adding more.
std::vector<SearchEvent> SearchSession::Take() {
  std::lock_guard lock(mutex_);
  std::vector<SearchEvent> out;
  out.swap(pending_);
  return out;
}

FileSearchStats SearchSession::Stats() const {
  std::lock_guard lock(mutex_);
  return stats_;
}

void SearchSession::OnHit(FileHit hit) {
  std::lock_guard lock(mutex_);
  pending_.push_back(SearchEvent{SearchEvent::kHit, std::move(hit), {}});
}

void SearchSession::OnUnreadable(const std::string& path, const std::string& reason) {
  std::lock_guard lock(mutex_);
  SearchEvent e;
  e.kind = SearchEvent::kUnreadable;
  e.hit.file = path;
  e.reason = reason;
  pending_.push_back(std::move(e));
}

}  // namespace jx::ide
