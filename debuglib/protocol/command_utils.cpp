/*
 * Derives voltages, clock rates and the hardware revision from raw unit replies, and turns
 * programming choices into commands. The functions keep no state: each works through the command
 * object it is given, or on plain numbers. The supply reading feeds the choice of programming
 * voltage, and the erase helpers split a flag byte into single erase commands.
 */
#include "debuglib/protocol/command_utils.h"

#include "debuglib/protocol/icd_exceptions.h"

namespace jx::dbg {

// A report byte of 193 gives 193 x 0.026195 = 5.056 V.
double ReadTargetVdd(TIcdCommands& commands) { return commands.CmdReportSignalStates()[3] * 0.026195; }

// The limit falls between report bytes 152 (3.98 V, low) and 153 (4.01 V, not low).
bool IsTargetVddLow(TIcdCommands& commands) { return ReadTargetVdd(commands) < 4.0; }

namespace {

double ClockFactor(uint8_t hardware_revision) {
  switch (hardware_revision >> 5) {
    case 1:
    case 2: return 20.0;
    case 3:
    case 5: return 40.0;
    default: return 3.68;
  }
}

void RequireCount(uint16_t count) {
  if (count == 0) {
    throw EICDException("Invalid clock value from the debugger. Debugging may not have been enabled.");
  }
}

}  // namespace

double ClockFromCount(uint8_t hardware_revision, uint16_t count) {
  RequireCount(count);
  // Revision 0x41 has top bits 2, so the factor is 20; a count of 64 then gives 32 / 64 x 20 = 10
  // MHz.
  return (32.0 / count) * ClockFactor(hardware_revision);
}

double ClockFromCount40(uint16_t count) {
  RequireCount(count);
  return (32.0 / count) * 40.0;
}

uint8_t GetHardwareRevision(TIcdCommands& commands) {
  TCommHolder& holder = commands.Link().Holder();
  if (holder.IsKorvo || holder.StartedFromBootloader) return holder.BootloaderRevision;
  const memdata block = commands.CmdReadICDData(0, 1);
  if (block.Data.empty()) throw EICDException("Invalid packet length returned from the ICD");
  return block.Data[0];
}

void SelectProgrammingVoltage(TIcdCommands& commands, uint8_t hardware_revision, bool check_vdd) {
  const bool family_011 = (hardware_revision >> 5) == 3;
  bool low = false;
  // Without check_vdd the short circuit skips the measurement, so no signal report is requested.
  if (!family_011) low = !check_vdd || IsTargetVddLow(commands);
  commands.CmdProgrammingVoltageOn(low);
}

void EraseByMemoryFlags(TIcdCommands& commands, uint8_t flags, bool is_dspic) {
  // Flags 0x07 on a non-dsPIC send erase 2, then 0, then 1; 0x04 alone sends nothing.
  if ((flags & 0x07) == 0x07) commands.CmdEraseTarget(2);
  if (flags & 0x01) EraseProgramSpace(commands, is_dspic);
  if (flags & 0x02) EraseDataEEPROM(commands, is_dspic);
}

void EraseProgramSpace(TIcdCommands& commands, bool is_dspic) {
  if (!is_dspic) commands.CmdEraseTarget(0);
}

void EraseDataEEPROM(TIcdCommands& commands, bool is_dspic) {
  if (!is_dspic) commands.CmdEraseTarget(1);
}

}  // namespace jx::dbg
