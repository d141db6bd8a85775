/*
 * Turns a debugger state into display values without touching a window. DisplayForState fills one
 * StateDisplay for the state; StateText takes its text from there except for dsReady, whose text
 * needs the clock. The pane functions format register values as upper-case hex.
 */
#include "ide/debugger/jxw_dbg_state.h"

#include <cstdio>

namespace jx::ide {

StateDisplay DisplayForState(TDebuggerState state) {
  StateDisplay d;
  // Leaves out kActHalt, which dsRunning alone enables.
  constexpr uint32_t kHalted = kActRun | kActStep | kActStepOver | kActRunToCursor | kActReset | kActSnapshot;
  switch (state) {
    case dsOff:
      d.change_text = false;
      d.change_registers = false;
      break;
    case dsNotReady:
      // The values are positional and follow the field order of StateDisplay, so a field added or
      // moved there must be matched in each of these lists.
      d = {true, "Not Ready", PaneColour::kRed, true, true, false, false, kActReset, true};
      break;
    case dsLoading:
      d = {true, "Loading", PaneColour::kAqua, false, true, false, false, 0, false};
      break;
    case dsReady:
      d = {true, "Ready", PaneColour::kButtonFace, false, true, true, false, kHalted, true};
      break;
    case dsRunning:
      d = {true, "Running", PaneColour::kYellow, false, true, false, true, kActHalt, false};
      break;
    case dsAttaching:
      d = {true, "Attaching", PaneColour::kAqua, false, true, false, false, 0, false};
      break;
    case dsNoCommunication:
      d = {true, "No Communication", PaneColour::kRed, true, true, false, false, kActReset, true};
      break;
    case dsBusy:
      d = {true, "Busy", PaneColour::kAqua, false, true, true, false, 0, false};
      break;
    case dsReadingRAM:
      d = {true, "Reading RAM", PaneColour::kYellow, false, true, false, false, 0, false};
      break;
    case dsResetting:
      d = {true, "Busy", PaneColour::kAqua, false, true, true, false, 0, false};
      break;
  }
  return d;
}

std::string StateText(TDebuggerState state, double clock_mhz) {
  if (state != dsReady) return DisplayForState(state).text;
  char text[64];
  std::snprintf(text, sizeof text, "Ready MCU at %.2f MHz", clock_mhz);
  return text;
}

std::string PcPaneText(int32_t pc) {
  char text[24];
  // Four digits are the minimum: 0x1A4 gives "PC=01A4", while -1 becomes unsigned and gives
  // "PC=FFFFFFFF", which still fits the buffer.
  std::snprintf(text, sizeof text, "PC=%04X", static_cast<unsigned>(pc));
  return text;
}

std::string WPaneText(uint8_t w) {
  char text[8];
  std::snprintf(text, sizeof text, "W=%02X", w);
  return text;
}

}  // namespace jx::ide
