// The device list window's content and what a double-click on it opens: the lines
// "<device>\t<family>" of every part of the installed compilers, and the device header of a
// line, started in the user's editor.
#pragma once

#include <string>
#include <vector>

namespace jx::tavc {

// The device header a line names: PATH when the devices folder holds it, else ERROR says which
// file is missing where.
struct DeviceHeader {
  std::string path;
  std::string error;
};

class DeviceList {
 public:
  // TEXT: the list as DeviceListText gives it (one line per part); DEVICES_DIR: the folder of
  // the device headers.
  DeviceList(const std::string& text, std::string devices_dir);

  const std::vector<std::string>& Lines() const { return lines_; }
  const std::string& DevicesDir() const { return devices_dir_; }

  // The TAB-separated columns of LINE ("PIC18F452\tJXH" gives "PIC18F452" and "JXH").
  static std::vector<std::string> Columns(const std::string& line);
  // The header file name of LINE: the text before its first TAB, without a leading "PIC" (in
  // any case), followed by ".h": "PIC18F452\tJXH" gives "18F452.h", "SX28AC\t\tSQT" "SX28AC.h".
  static std::string HeaderName(const std::string& line);

  // The header that a double-click on line INDEX opens, looked up in the devices folder with
  // the letter case the file has there. An index without a line gives neither path nor error.
  DeviceHeader HeaderOf(int index) const;

  // The argument vector that opens line INDEX's header in the user's editor (EditorCommand),
  // never a shell command; empty, with ERROR set, when the header is missing (and nothing for
  // an index without a line).
  std::vector<std::string> OpenCommand(int index, std::string& error) const;

 private:
  std::vector<std::string> lines_;
  std::string devices_dir_;
};

// Starts the editors a double-click asks for and reaps them once they end, so none is left as
// a zombie while the window stays open; those still running when the launcher goes are left to
// run.
class EditorLauncher {
 public:
  EditorLauncher() = default;
  EditorLauncher(const EditorLauncher&) = delete;
  EditorLauncher& operator=(const EditorLauncher&) = delete;

  // Starts ARGV without waiting; false (ERROR says why) when it could not be started.
  bool Start(const std::vector<std::string>& argv, std::string& error);
  // Reaps the editors that have ended; the number still running.
  size_t Reap();

 private:
  std::vector<long> running_;
};

}  // namespace jx::tavc
