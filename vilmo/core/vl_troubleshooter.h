// The serial troubleshooter ("ICD Serial Tests"): tests the serial link to a unit step by step
// through the library's low-level command interpreter: can the port be opened, does the unit
// answer a link reset, does it accept each baud rate. What goes wrong is listed in the results.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vilmo/core/vl_debugger.h"
#include "vilmo/core/vl_ui.h"

namespace jx::vilmo {

// The unit's code of a baud rate (255 for a rate it has none for).
int BaudRateCode(int rate);

class Troubleshooter {
 public:
  Troubleshooter(Debugger& api, VilmoUi& ui) : api_(api), ui_(ui) {}

  int port = 1;                     // SpinEdit1, 1 to 99
  std::vector<std::string> lines;   // Memo1
  bool busy = false;
  bool controls_enabled = true;
  bool red = false;                 // the results flash red when a test ends
  std::function<void()> changed;

  void Shown();   // the window comes up: the library's own port is set aside
  void Hidden();  // the window goes: the port is given back
  void PortTest();
  void ResetTest();
  void BaudRateTest();
  // "Save Results": the lines into a text file.
  bool SaveResults();
  bool CanClose() const { return !busy; }

 private:
  void Begin();
  void Finish(const std::string& text);
  // One low-level command; a failure adds LINE_PREFIX + the error as a line.
  bool Send(int sub, const std::string& command, std::string& reply, const std::string& line_prefix = {});
  std::string PortText(int rate) const;
  void BaudStep(int rate);
  void Changed() {
    if (changed) changed();
  }

  Debugger& api_;
  VilmoUi& ui_;
};

}  // namespace jx::vilmo
