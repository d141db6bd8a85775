// A file written as a run goes: a log whose lines must be there as they happen (on the disk, or
// with the program that reads a FIFO), not only once the run ends, so that a run that is killed
// or hangs leaves what it did so far.
//
// The start goes through the save routine (jx_replacing_file.h), with its rules for what stands
// at the name: a link of the user's own (or root's) is followed and stays a link, another user's
// link is refused naming it and its owner, a folder is refused, a FIFO nobody reads is an error
// at once and never a wait, and a device or a FIFO that a program reads is written in place. A
// regular file is replaced whole by the first text through a temporary file, so a start that
// fails keeps the old file. Then the file the routine put there (checked to be that very file)
// is held open and every later text is added at its end. A write into a FIFO whose reader has
// gone fails with "Broken pipe"; it never ends the program.
#pragma once

#include <string>
#include <string_view>

namespace jx {

class LiveFile {
 public:
  LiveFile() = default;
  ~LiveFile();
  LiveFile(const LiveFile&) = delete;
  LiveFile& operator=(const LiveFile&) = delete;

  // Starts PATH afresh with FIRST (which may be empty); an open file is closed first. False when
  // it cannot be started: REASON says why (the system's reason, or the routine's, which names the
  // file: "PATH is a symbolic link of another user (bob): it is not followed").
  bool Start(const std::string& path, std::string_view first, std::string* reason = nullptr);
  // Adds TEXT at the end. False when the file is not open or the write failed; after a failed
  // write the file is closed and Failure() says why.
  bool Append(std::string_view text);
  // Closes the file. False (REASON says why) when a write since the start or the close failed.
  bool Close(std::string* reason = nullptr);

  bool IsOpen() const { return fd_ >= 0; }
  // The name given to Start.
  const std::string& Path() const { return path_; }
  // Why the last write failed; empty while none did since the start.
  const std::string& Failure() const { return failure_; }

 private:
  bool Fail(const std::string& why, std::string* reason);

  std::string path_;
  std::string failure_;
  int fd_ = -1;
};

}  // namespace jx
