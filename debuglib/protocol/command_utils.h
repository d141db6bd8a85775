// Utilities built on the command set: target supply voltage, clock from a count, the unit's
// hardware revision, the programming-voltage choice and erasing by memory flags.
#pragma once

#include <cstdint>

#include "debuglib/protocol/icd_commands.h"

namespace jx::dbg {

// Analog input 0 of the signal states (report byte 3) times 0.026195.
double ReadTargetVdd(TIcdCommands& commands);
bool IsTargetVddLow(TIcdCommands& commands);
// (32 / COUNT) x F MHz, F chosen by the top three bits of HARDWARE_REVISION. A count of 0
// raises EICDException.
double ClockFromCount(uint8_t hardware_revision, uint16_t count);
double ClockFromCount40(uint16_t count);
// The revision the bootloader announced (KORVO, or an ICD started from its bootloader), else the
// first byte of the unit's data EEPROM.
uint8_t GetHardwareRevision(TIcdCommands& commands);
// Turns on the programming voltage: 3 V when (not CHECK_VDD, or the target supply is low) and
// the unit is not of revision family 011 (0x60-0x7F); 5 V otherwise.
void SelectProgrammingVoltage(TIcdCommands& commands, uint8_t hardware_revision, bool check_vdd);
// FLAGS bit 0x01 program memory, 0x02 data EEPROM, 0x04 configuration.
void EraseByMemoryFlags(TIcdCommands& commands, uint8_t flags, bool is_dspic);
void EraseProgramSpace(TIcdCommands& commands, bool is_dspic);
void EraseDataEEPROM(TIcdCommands& commands, bool is_dspic);

}  // namespace jx::dbg
