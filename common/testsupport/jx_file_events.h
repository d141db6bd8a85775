// Watches a folder for the writes made to its files, for tests of how a file is saved: how often
// each file was replaced (a file renamed onto its name) and how often one was written in place.
#pragma once

#include <string>

namespace jx::test {

class FileEvents {
 public:
  explicit FileEvents(const std::string& folder);
  ~FileEvents();
  FileEvents(const FileEvents&) = delete;
  FileEvents& operator=(const FileEvents&) = delete;

  bool Watching() const { return fd_ >= 0; }
  // Since the last Take: the times NAME was replaced, and the times it was written in place.
  struct Counts {
    int replaced = 0;
    int written_in_place = 0;
    bool operator==(const Counts&) const = default;
  };
  Counts Take(const std::string& name);

 private:
  int fd_ = -1;
};

}  // namespace jx::test
