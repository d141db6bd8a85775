// The process's table of files that must not outlive an interrupted run: the temporary files a
// save writes before it renames them into place, and a compile's scratch and work files.
//
// A signal handler removes them with RemoveTemporaryFiles(), which is async-signal-safe. The
// table is one per process, even though the compiler and debugger libraries link their own copy
// of this unit: a program that hosts them exports its table under the name
// "jx_temporary_files" (every executable of the suite does, see common/paths/CMakeLists.txt)
// and a loaded library finds it there, so the host's handler also removes what the library
// was writing. A library whose host does not export a table keeps one of its own.
#pragma once

#include <string>

namespace jx {

// Enters PATH in the table; the returned slot is given back with ForgetTemporaryFile. -1 when
// the table is full or the name too long (the file is then only removed by its owner).
int RegisterTemporaryFile(const char* path);
// The file of SLOT no longer needs removing (it has been renamed into place or removed).
// -1 is accepted and ignored.
void ForgetTemporaryFile(int slot);

// A name in the table for as long as this object holds it.
class TemporaryName {
 public:
  TemporaryName() = default;
  explicit TemporaryName(const std::string& path) : slot_(RegisterTemporaryFile(path.c_str())) {}
  ~TemporaryName() { ForgetTemporaryFile(slot_); }
  TemporaryName(TemporaryName&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
  TemporaryName& operator=(TemporaryName&& other) noexcept {
    if (this != &other) {
      ForgetTemporaryFile(slot_);
      slot_ = other.slot_;
      other.slot_ = -1;
    }
    return *this;
  }
  TemporaryName(const TemporaryName&) = delete;
  TemporaryName& operator=(const TemporaryName&) = delete;

 private:
  int slot_ = -1;
};

// Removes every file in the table, then every folder in it (which must be empty by then).
// Async-signal-safe: it only reads the table, unlinks and removes folders.
void RemoveTemporaryFiles();

// For programs without a signal handler of their own: SIGINT, SIGTERM and SIGHUP remove the
// temporary files, then end the program as the signal would have (the handler is installed
// only where the signal's action is still the default one).
void InstallTemporaryFileCleanup();

}  // namespace jx
