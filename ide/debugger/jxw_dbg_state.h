// The debugger's states and what each shows: the status text and colours of the Debug form,
// whether the PC and W panes show values, whether the tool bar offers Run or Halt, which debug
// actions of the main window are enabled and whether the Configure window's ICD Program and
// Reload buttons are.
#pragma once

#include <cstdint>
#include <string>

namespace jx::ide {

enum TDebuggerState : uint8_t {
  dsOff = 0,
  dsNotReady = 1,
  dsLoading = 2,
  dsReady = 3,
  dsRunning = 4,
  dsAttaching = 5,
  dsNoCommunication = 6,
  dsBusy = 7,
  dsReadingRAM = 8,
  dsResetting = 9,
};

// The main window's debug actions the state decides.
enum DebugAction : uint32_t {
  kActRun = 1u << 0,
  kActHalt = 1u << 1,
  kActStep = 1u << 2,
  kActStepOver = 1u << 3,
  kActRunToCursor = 1u << 4,
  kActReset = 1u << 5,
  kActSnapshot = 1u << 6,
};

enum class PaneColour { kUnchanged, kRed, kAqua, kButtonFace, kYellow };

struct StateDisplay {
  bool change_text = true;     // dsOff leaves the pane as it is
  std::string text;            // without the clock for dsReady (see StateText)
  PaneColour fill = PaneColour::kUnchanged;
  bool white_text = false;
  bool change_registers = true;
  bool show_registers = false;  // PC and W shown (else cleared)
  bool halt_button = false;     // the tool bar offers Halt instead of Run
  uint32_t actions = 0;
  bool buttons = false;         // ICD Program and Reload target firmware
};

StateDisplay DisplayForState(TDebuggerState state);
// The status text of STATE; dsReady names the clock: "Ready MCU at 20.00 MHz".
std::string StateText(TDebuggerState state, double clock_mhz);
// "PC=01A4" and "W=3F".
std::string PcPaneText(int32_t pc);
std::string WPaneText(uint8_t w);

}  // namespace jx::ide
