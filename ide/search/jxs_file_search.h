// Find in files: the first occurrence of a text in each line of a list of files or of every
// file of a folder tree. It runs on a thread of its own beside the interface, hands over hits
// as it finds them, and stops when asked. A file or folder that cannot be read is reported and
// skipped; only regular files are read, and links to folders are not followed, so a link loop
// or a named pipe cannot hold the search.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ide/search/jxs_text_search.h"

namespace jx::ide {

// Where a search looks: one file, or every file of a folder (and its subfolders when asked).
struct SearchRoot {
  std::string path;
  bool directory = false;
  bool recursive = false;
};

// What a hit keeps of a longer line: this many bytes of it, from a little before the
// occurrence, with "..." where the line was cut (a hit in a file of one long line must not cost
// the line each time).
inline constexpr size_t kLongestHitText = 512;
inline constexpr size_t kHitTextLead = 128;

// A line holding the text: 1-based line number and column of the first occurrence.
struct FileHit {
  std::string file;
  int line = 0;
  int column = 0;
  std::string text;  // the line as read, without its line end (cut to kLongestHitText bytes)
};

class FileSearchSink {
 public:
  virtual ~FileSearchSink() = default;
  virtual void OnHit(FileHit hit) = 0;
  // PATH could not be read (REASON says why); the search went on without it.
  virtual void OnUnreadable(const std::string& path, const std::string& reason) = 0;
};

struct FileSearchStats {
  int64_t files = 0;  // files read
  int64_t bytes = 0;
  int64_t hits = 0;
  int64_t unreadable = 0;
  bool stopped = false;
};

// Texts to search in place of files (open editor pages with edits not yet saved), by the
// canonical name of their file.
using TextOverrides = std::map<std::string, std::string>;

// One search over files on the calling thread.
class FileSearcher {
 public:
  FileSearcher(const SearchText& text, FileSearchSink& sink, std::stop_token stop = {},
               const TextOverrides* overrides = nullptr);

  void Search(const SearchRoot& root);
  void SearchFile(const std::string& file);
  void SearchDirectory(const std::string& folder, bool recursive);
  // The hits of BYTES, reported for FILE.
  void SearchBytes(std::string_view bytes, const std::string& file);

  const FileSearchStats& Stats() const { return stats_; }

 private:
  bool Stopped();
  bool ReadFile(const std::string& file, std::string& buffer);

  const SearchText& text_;
  FileSearchSink& sink_;
  std::stop_token stop_;
  const TextOverrides* overrides_;
  FileSearchStats stats_;
  std::string buffer_;
  bool line_end_in_text_ = false;
};

// What a running search has found since it was last asked.
struct SearchEvent {
  enum Kind { kHit, kUnreadable } kind = kHit;
  FileHit hit;         // kHit
  std::string reason;  // kUnreadable: hit.file names the path
};

// A search on its own thread. Hits pile up until the interface takes them.
class SearchSession final : public FileSearchSink {
 public:
  SearchSession(std::string text, bool match_case, std::vector<SearchRoot> roots, TextOverrides overrides);
  ~SearchSession() override;
  SearchSession(const SearchSession&) = delete;
  SearchSession& operator=(const SearchSession&) = delete;

  void Start();
  // Asks the search to stop; it ends at the next file or soon within a large one.
  void Stop();
  // Waits for the search to end.
  void Wait();
  bool Done() const { return done_.load(); }
  // The events since the last call, in the order they were found.
  std::vector<SearchEvent> Take();
  // Valid once Done().
  FileSearchStats Stats() const;

  void OnHit(FileHit hit) override;
  void OnUnreadable(const std::string& path, const std::string& reason) override;

 private:
  void Run(std::stop_token stop);

  SearchText text_;
  std::vector<SearchRoot> roots_;
  TextOverrides overrides_;
  mutable std::mutex mutex_;
  std::vector<SearchEvent> pending_;
  FileSearchStats stats_;
  std::atomic<bool> done_{false};
  std::jthread thread_;
};

}  // namespace jx::ide
